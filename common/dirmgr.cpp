// CDirMgr: path splitting and normalisation, directory creation and walks, file saving
// and copying, on the platform layer and the streams.
#include "common/dirmgr.h"

#include "common/file.h"
#include "platform/crt_linux.h"
#include "platform/syslog.h"
#include "common/filebase_internal.h"
#include "common/filebase_span_internal.h"
#include "common/mem_internal.h"
#include "common/text_traits_internal.h"

// Split set of CreateDirSuper; a stream borrows its split set, so it lives in static storage.
static const char kDirSplitChars[] = ":\\/";

// Slash and backslash both separate path components, in narrow and wide text alike.
static bool IsSeparator(wchar_t c) { return c == '/' || c == '\\'; }

template <class T>
static void WriteRange(CFileBase *out, CMem *path, int64_t start, int64_t len) {
  if (len > 0) out->WriteFile(path, start * T::kUnit, len * T::kUnit);
}

// The units of a path text: read in place from the block of a CMem the library sees into
// (exactly a CMem or the scratch string), else one CharAt (CharAtW) each, through the
// stream's own calls.
template <class T>
class PathUnits {
 public:
  explicit PathUnits(CMem *path) : path_(path) {
    FileSpan span;
    block_ = filebase_span_block(path, &span) ? span.lo : nullptr;
  }
  wchar_t At(int64_t i) {
    if (!block_) return T::At(path_, i);
    UnitOf<T> u;
    StreamCursor<UnitOf<T>>::Load(&u, block_ + i * T::kUnit);
    return u;
  }

 private:
  CMem *path_;
  const char *block_;
};

template <class T>
static int SplitFileName(CMem *path, CFileBase *out, uint32_t parts) {
  ASSERT_RET(path, 0);
  ASSERT_RET(out, 0);
  out->SetSize(0);
  int64_t n = T::Len(path);
  if (n == 0 || n > FILEBASE_LINE_BUF_SIZE) return 0;
  if (parts == DIRMGR_PART_ALL) {
    WriteRange<T>(out, path, 0, n);
    return 1;
  }
  // One walk back from the end: the extension follows the last dot after the last
  // separator; the directory lies before that separator, which also rejoins the name.
  bool has_ext = false;
  int64_t name_end = n, ext_start = n;
  int64_t dir_len = 0, name_start = 0;
  wchar_t sep = crt_get_path_splitor();
  PathUnits<T> units(path);
  for (int64_t i = n - 1; i >= 0; i--) {
    wchar_t c = units.At(i);
    if (IsSeparator(c)) {
      dir_len = i;
      name_start = i + 1;
      sep = c;
      break;
    }
    if (c == '.' && !has_ext) {
      has_ext = true;
      name_end = i;
      ext_start = i + 1;
    }
  }
  if (parts & DIRMGR_PART_DIR) WriteRange<T>(out, path, 0, dir_len);
  if (parts & DIRMGR_PART_NAME) {
    if (out->GetOffset() > 0) T::Put(out, static_cast<UnitOf<T>>(sep));
    WriteRange<T>(out, path, name_start, name_end - name_start);
  }
  if (parts & DIRMGR_PART_EXT) {
    if (out->GetOffset() > 0 && has_ext) T::Put(out, '.');
    WriteRange<T>(out, path, ext_start, n - ext_start);
  }
  return 1;
}

int CDirMgr::GetFileName(CMem *path, CFileBase *out, uint32_t parts) {
  return SplitFileName<NarrowText>(path, out, parts);
}

int CDirMgr::GetFileName(const char *path, CFileBase *out, uint32_t parts) {
  ASSERT_RET(path, 0);
  CMem tmp(path);
  return GetFileName(&tmp, out, parts);
}

int CDirMgr::GetFileNameW(CMem *path, CFileBase *out, uint32_t parts) {
  return SplitFileName<WideText>(path, out, parts);
}

// dir, the platform separator and path, joined into a buffer that cuts what does not fit.
template <class T>
static void JoinPath(CMem *joined, CMem *dir, CFileBase *path) {
  T::PutAll(joined, dir);
  T::Put(joined, static_cast<UnitOf<T>>(crt_get_path_splitor()));
  T::PutAll(joined, path);
}

// Most components a joined path can hold: each takes a unit and a separator.
#define DIRMGR_MAX_COMPONENTS (FILEBASE_LINE_BUF_SIZE / 2)

// The components of a joined path are what ReadString reads with the split set of slash and
// backslash: a run that starts with a unit other than an empty one (NUL, tab, line feed,
// CR, space) or a separator, and ends before NUL, line feed or a separator.
template <class U>
static bool EndsComponent(U u) {
  return u == 0 || u == '\n' || IsSeparator(static_cast<wchar_t>(u));
}

template <class U>
static bool StartsComponent(U u) {
  return !EndsComponent(u) && u != '\t' && u != '\r' && u != ' ';
}

template <class U>
static int ComponentLength(const U *part, const U *end) {
  const U *p = part;
  while (p < end && !EndsComponent(*p)) p++;
  return static_cast<int>(p - part);
}

// 1 for a component of exactly n dots.
template <class U>
static bool IsDots(const U *part, int len, int n) {
  if (len != n) return false;
  for (int i = 0; i < len; i++) {
    if (part[i] != '.') return false;
  }
  return true;
}

// Rewrites path from the components of text that starts[] marks, each after the platform
// separator unless it is a drive (the first component, its second unit a colon). They are
// written as Putc and Puts write them: the separator in one Write, a component offered
// again after a short write. A path that refuses the first write (a read-only text, which
// reports it) stores nothing: its size and offset are put back and the result is 0.
template <class T>
static int WriteComponents(const UnitOf<T> *text, int n, const uint16_t *starts, int depth,
                           CFileBase *path) {
  const int64_t old_size = path->GetSize();
  const int64_t old_offset = path->GetOffset();
  const UnitOf<T> sep = static_cast<UnitOf<T>>(crt_get_path_splitor());
  path->SetSize(0);
  for (int k = 0; k < depth; k++) {
    const UnitOf<T> *part = text + starts[k];
    const int len = ComponentLength(part, text + n);
    const bool drive = k == 0 && len > 1 && part[1] == ':';
    const int first = drive ? filebase_write_full(path, part, len * T::kUnit)
                            : path->Write(&sep, T::kUnit);
    if (first <= 0 && k == 0) {
      path->SetSize(old_size);
      path->Seek(old_offset);
      return 0;
    }
    // A path too small for the result keeps what fit; a cut text is no success.
    const int bytes = len * T::kUnit;
    if (drive ? first < bytes
              : first < T::kUnit || filebase_write_full(path, part, bytes) < bytes)
      return 0;
  }
  return 1;
}

// dir joined with path, resolved into components and written back into path. The joined
// text stays where it was joined: the components kept are marked by where they start, ".."
// drops the last one (none on an empty list) and "." is passed over.
template <class T>
static int AbsPath(CMem *dir, CFileBase *path) {
  ASSERT_TEXT_RET(path, "file", 0);
  ASSERT_RET(dir, 0);
  CMemScratch joined;
  JoinPath<T>(&joined, dir, path);
  const UnitOf<T> *text = reinterpret_cast<const UnitOf<T> *>(joined.GetRawBuf());
  const int n = static_cast<int>(joined.GetSize() / T::kUnit);
  uint16_t starts[DIRMGR_MAX_COMPONENTS];
  int depth = 0;
  for (int i = 0; i < n;) {
    if (!StartsComponent(text[i])) {
      i++;
      continue;
    }
    const int len = ComponentLength(text + i, text + n);
    if (IsDots(text + i, len, 2)) {
      if (depth > 0) depth--;
    } else if (!IsDots(text + i, len, 1)) {
      starts[depth++] = static_cast<uint16_t>(i);
    }
    i += len;
  }
  return WriteComponents<T>(text, n, starts, depth, path);
}

int CDirMgr::ToAbsPath(CMem *dir, CFileBase *path) { return AbsPath<NarrowText>(dir, path); }

int CDirMgr::ToAbsPath(const char *dir, CFileBase *path) {
  ASSERT_RET(dir, 0);
  CMem tmp(dir);
  return ToAbsPath(&tmp, path);
}

int CDirMgr::ToAbsPath(CFileBase *path) {
  ASSERT_TEXT_RET(path, "file", 0);
  CMemScratch cwd;
  // A failed query leaves cwd empty: the path is then taken from the root.
  if (!IsAbsPath(path)) GetCurDir(&cwd);
  return ToAbsPath(&cwd, path);
}

int CDirMgr::ToAbsPathW(CMem *dir, CFileBase *path) { return AbsPath<WideText>(dir, path); }

int CDirMgr::ToAbsPathW(CFileBase *path) {
  ASSERT_TEXT_RET(path, "file", 0);
  wchar_t first = path->CharAtW(0);
  if (path->CharAtW(1) == L':' || IsSeparator(first)) return 1;
  CMemScratch cwd;
  GetCurDirW(&cwd);
  return ToAbsPathW(&cwd, path);
}

int CDirMgr::IsAbsPath(CFileBase *path) {
  ASSERT_TEXT_RET(path, "dir", 0);
  return path->CharAt(1) == ':' || IsPathSplitor(path->CharAt(0));
}

int CDirMgr::IsAbsPath(const char *path) {
  ASSERT_TEXT_RET(path, "dir", 0);
  if (!path[0]) return 0;
  return path[1] == ':' || IsPathSplitor(path[0]);
}

bool CDirMgr::IsPathSplitor(char ch) { return IsSeparator(ch); }

char CDirMgr::GetPathSplitor() { return crt_get_path_splitor(); }

wchar_t CDirMgr::GetPathSplitorW() { return static_cast<wchar_t>(crt_get_path_splitor()); }

int CDirMgr::StdPathSplitor(CMem *path) {
  ASSERT_TEXT_RET(path, "str", 0);
  char sep = crt_get_path_splitor();
  PathUnits<NarrowText> text(path);
  int64_t n = path->StrLen();
  // Only bytes that change are written, through the stream, so a read-only text is never
  // written behind its owner's back.
  for (int64_t i = 0; i < n; i++) {
    const char c = static_cast<char>(text.At(i));
    if (IsPathSplitor(c) && c != sep) path->SetChar(i, sep);
  }
  return 1;
}

int CDirMgr::GetCurDir(CMem *dir) {
  ASSERT_RET(dir, 0);
  ASSERT_RET(!dir->mIsConst, 0);
  int len = crt_get_cur_dir(dir->GetRawBuf(), static_cast<int>(dir->GetMaxSize()) - 1);
  if (len <= 0) return 0;
  dir->SetSize(len);
  return 1;
}

int CDirMgr::GetCurDirW(CMem *dir) {
  ASSERT_RET(dir, 0);
  ASSERT_RET(!dir->mIsConst, 0);
  int capacity = static_cast<int>(dir->GetMaxSize()) / FILEBASE_WCHAR_SIZE - 1;
  int n = crt_get_cur_dir_w(reinterpret_cast<wchar_t *>(dir->GetRawBuf()), capacity);
  if (n > 0) dir->SetSize(static_cast<int64_t>(FILEBASE_WCHAR_SIZE) * n);
  return 1;
}

// 1 when the directory text opens for listing (it is closed again).
template <class C>
static int DirOpens(int (*open_dir)(const C *, crt_dir_info *), const C *text) {
  char name[FILEBASE_LINE_BUF_SIZE];
  crt_dir_info info = {nullptr, name, 0, 0};
  if (!open_dir(text, &info)) return 0;
  crt_close_dir(&info);
  return 1;
}

int CDirMgr::IsDirExist(CMem *dir) {
  ASSERT_RET(dir, 0);
  return DirOpens(crt_open_dir, cmem_text(dir));
}

int CDirMgr::IsDirExistW(CMem *dir) {
  ASSERT_RET(dir, 0);
  return DirOpens(crt_open_dir_w, dir->GetRawBuf() ? dir->CStrW() : L"");
}

int CDirMgr::IsFileExist(CMem *file) {
  ASSERT_RET(file, 0);
  return CFile::FindFile(cmem_text(file));
}

int64_t CDirMgr::GetFileSize(CMem *filename) {
  ASSERT_RET(filename, 0);
  int fp = crt_fopen(cmem_text(filename), "rb");
  if (fp < 0) return 0;
  crt_fseek(fp, 0, 2);
  int64_t size = crt_ftell(fp);
  crt_fclose(fp);
  return size < 0 ? 0 : size;
}

int CDirMgr::CreateDir(CMem *dir) {
  ASSERT_RET(dir, 0);
  return crt_mkdir(cmem_text(dir));
}

int CDirMgr::CreateDirSuper(CMem *dir) {
  ASSERT_RET(dir, 0);
  CMemScratch prefix, part;
  char sep = crt_get_path_splitor();
  dir->SetSplitChars(kDirSplitChars);
  dir->Seek(0);
  if (dir->CharAt(1) == ':') {
    prefix.Putc(dir->Getc());
    prefix.Putc(dir->Getc());
  }
  while (dir->ReadString(&part)) {
    prefix.Putc(sep);
    prefix.Puts(&part);
    // A prefix that fills its buffer has been cut: it would name another directory.
    ASSERT_RET(prefix.GetSize() < FILEBASE_LINE_BUF_SIZE, 0);
    if (IsDirExist(&prefix)) continue;
    ASSERT_TEXT_RET(CreateDir(&prefix), "CreateDir(&path)", 0);
  }
  return 1;
}

int CDirMgr::CreateFilePath(CMem *fullname) {
  ASSERT_RET(fullname, 0);
  CMemScratch dir;
  GetFileName(fullname, &dir, DIRMGR_PART_DIR);
  return CreateDirSuper(&dir);
}

int CDirMgr::DeleteFile(CMem *filename) {
  ASSERT_RET(filename, 0);
  return crt_unlink(cmem_text(filename));
}

int CDirMgr::DeleteDir(CMem *dir) {
  ASSERT_RET(dir, 0);
  return crt_rmdir(cmem_text(dir));
}

int CDirMgr::DeleteDir(const char *dir) {
  ASSERT_RET(dir, 0);
  CMem tmp(dir);
  return DeleteDir(&tmp);
}

static bool IsDotName(const char *name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Slots 1 to 4 of a walk's event: name, full path, directory flag, size.
static void SetEntry(CClosure *closure, char *name, char *path, int is_dir, int64_t size) {
  closure->SetParamPointer(DIRMGR_SLOT_NAME, name);
  closure->SetParamPointer(DIRMGR_SLOT_PATH, path);
  closure->SetParamInt(DIRMGR_SLOT_IS_DIR, is_dir);
  closure->SetParamInt64(DIRMGR_SLOT_SIZE, size);
}

// Cuts the walk's path back to its first n bytes, ready for appending.
static void CutTo(CMem *path, int64_t n) {
  path->SetSize(n);
  path->Seek(n);
}

// The path becomes the directory's path (its first dir_len bytes), the separator unless
// that path ends with one, and the name. 0 when that does not fit: a cut path would name
// another entry (even the directory itself).
static int EnterEntry(CMem *path, int64_t dir_len, bool add_sep, const char *name) {
  CutTo(path, dir_len);
  if (add_sep) path->Putc(crt_get_path_splitor());
  path->Puts(name);
  return path->GetSize() < FILEBASE_LINE_BUF_SIZE;
}

// Makes a directory the working directory again: by its handle, which leads there even
// after a rename, else by its path.
static int ReturnTo(int handle, const char *path) {
  return crt_fchdir(handle) || crt_chdir(path);
}

// One directory of a walk. All levels share one path buffer: each appends its entries'
// names to its own path and cuts back to it, so a level keeps only its entry name on the
// stack and deep trees cost little stack. The directory is the working directory while
// its entries are read and reported, also after each walked subdirectory. 0 when it could
// not be entered or listed, or when its listing broke off.
static int WalkLevel(CMem *path, bool recursive, CClosure *closure) {
  const int64_t dir_len = path->GetSize();
  const bool add_sep = path->GetLastChar(true) != crt_get_path_splitor();
  const bool move = crt_need_chdir_before_open() != 0;
  char name[CRT_MAX_NAME_LEN + 1];
  crt_dir_info info = {nullptr, name, 0, 0};
  // Entries are queried by bare name: listing a directory that could not be entered
  // would describe other files.
  if ((move && !crt_chdir(path->CStr())) || !crt_open_dir(path->CStr(), &info)) {
    LOCATED_MSG("open dir '%s' fail.", path->CStr());
    return 0;
  }
  int ok = 1;
  while (ok && crt_read_dir(&info)) {
    if (IsDotName(name)) continue;
    if (!EnterEntry(path, dir_len, add_sep, name)) {
      LOCATED_MSG("path of '%s' too long, skipped.", name);
      continue;
    }
    const int is_dir = info.is_dir ? 1 : 0;
    const int64_t size = info.size;
    SetEntry(closure, name, path->CStr(), is_dir, size);
    if (!is_dir) {
      closure->Run(DIRMGR_EVENT_FILE);
      continue;
    }
    closure->Run(DIRMGR_EVENT_DIR_BEGIN);
    if (recursive) {
      WalkLevel(path, true, closure);
      CutTo(path, dir_len);
      if (move && !ReturnTo(crt_dir_handle(&info), path->CStr())) {
        LOCATED_MSG("back to dir '%s' fail.", path->CStr());
        ok = 0;
      }
      EnterEntry(path, dir_len, add_sep, name);
    }
    // The inner walk, or the closure itself, may have changed the slots.
    SetEntry(closure, name, path->CStr(), is_dir, size);
    closure->Run(DIRMGR_EVENT_DIR_END);
  }
  // The loop also ends when the listing cannot be read on: then not every entry was seen.
  const bool unread = ok && crt_get_error() != 0;
  crt_close_dir(&info);
  CutTo(path, dir_len);
  if (unread) {
    LOCATED_MSG("read dir '%s' fail.", path->CStr());
    return 0;
  }
  return ok;
}

int CDirMgr::SearchDir(CMem *dir, bool recursive, CClosure *closure) {
  ASSERT_RET(dir, 0);
  int64_t len = dir->StrLen();
  ASSERT_RET(len > 0, 0);
  ASSERT_RET(closure, 0);
  char saved[FILEBASE_LINE_BUF_SIZE];
  // Without the present working directory's path there is nothing to fall back on when its
  // handle cannot be had or entered: do not move.
  const int saved_len = crt_get_cur_dir(saved, sizeof saved);
  if (saved_len <= 0) return 0;
  // The walk enters each directory before it opens it by path, so a relative directory is
  // resolved once, against the working directory at the call; an absolute one is kept as
  // it is written. A path cut by a buffer (the joined one included) would name another
  // directory.
  CMemScratch path;
  path.Puts(dir);
  const bool whole =
      path.GetSize() < FILEBASE_LINE_BUF_SIZE &&
      (IsAbsPath(&path) ||
       (saved_len + 1 + path.GetSize() < FILEBASE_LINE_BUF_SIZE && ToAbsPath(saved, &path)));
  if (!whole) {
    LOCATED_MSG("open dir '%s' fail.", cmem_text(dir));
    return 0;
  }
  int start = crt_open_cur_dir();
  int result = WalkLevel(&path, recursive, closure);
  if (crt_need_chdir_before_open()) ReturnTo(start, saved);
  if (crt_is_file_handle(start)) crt_fclose(start);
  return result;
}

int CDirMgr::SearchDir(const char *dir, bool recursive, CClosure *closure) {
  ASSERT_RET(dir, 0);
  CMem tmp(dir);
  return SearchDir(&tmp, recursive, closure);
}

int CDirMgr::SaveFileSuper(CMem *fullname, CFileBase *data) {
  ASSERT_TEXT_RET(fullname && data, "fullname && data", 0);
  if (!CreateFilePath(fullname)) return 0;
  // A short count is a failure too: a full disk stores only part of the stream.
  return data->WriteToFile(cmem_text(fullname)) == data->GetSize();
}

int CDirMgr::CopyFileSuper(CMem *from, CMem *to) {
  ASSERT_TEXT_RET(from && to, "from && to", 0);
  ASSERT_TEXT_RET(CreateFilePath(to), "CreateFilePath(to)", 0);
  CFile file;
  ASSERT_TEXT_RET(file.OpenFile(cmem_text(from), "rb"), "file.OpenFile(from->CStr(),\"rb\")", 0);
  // Opening the destination empties it: the source under another name or through a link
  // would be lost, so the two files are compared, not their names.
  const int dest = crt_fopen(cmem_text(to), "rb");
  const bool same = crt_is_file_handle(dest) && crt_is_same_file(file.fp, dest);
  if (crt_is_file_handle(dest)) crt_fclose(dest);
  ASSERT_TEXT_RET(!same, "from != to", 0);
  return file.WriteToFile(cmem_text(to)) == file.GetSize();
}
