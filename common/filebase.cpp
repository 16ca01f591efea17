// CFileBase: the stream's attributes, its character and string primitives, and the
// transfers and editing operations, all written on the eight virtual operations.
// The text tools (tokenizer, comparison, search, encodings, settings) live in units of
// their own.
#include "common/filebase.h"

#include <stdarg.h>
#include <stdint.h>

#include "common/mem.h"
#include "platform/crt_linux.h"
#include "platform/syslog.h"
#include "common/filebase_internal.h"

// Seeking here reaches the end of any stream (Seek clamps).
#define FILEBASE_SEEK_END_POS INT64_MAX
// One indentation step of Log and CMem::Print.
#define FILEBASE_INDENT "    "

const char CFileBase::kDefaultSplitChars[] = " \t\r\n!@#$%^=&*()|+-\\*/{}[];.\":',?/<>~";
const wchar_t CFileBase::kDefaultSplitCharsW[] = L" \t\r\n!@#$%^=&*()|+-\\*/{}[];.\":',?/<>~";

namespace {

// The byte offset of wide unit i, saturated so that a huge index only seeks to an end.
int64_t UnitOffset(int64_t i) {
  if (i > INT64_MAX / FILEBASE_WCHAR_SIZE) return INT64_MAX;
  if (i < INT64_MIN / FILEBASE_WCHAR_SIZE) return INT64_MIN;
  return i * FILEBASE_WCHAR_SIZE;
}

int64_t Min64(int64_t a, int64_t b) { return a < b ? a : b; }

// The text of a format, cut to fit buf (FILEBASE_PRINTF_BUF_SIZE bytes); terminated even
// when the formatter fails. A null format is a soft assertion and gives the empty text.
void FormatText(char *buf, const char *format, va_list ap) {
  buf[0] = 0;
  if (!ASSERT(format)) return;
  crt_vsnprintf(buf, FILEBASE_PRINTF_BUF_SIZE, format, ap);
}

// The copy loop of WriteFile and WriteToFile: up to size bytes from src's offset through
// buf to put(bytes, count), a write that may take fewer bytes than offered. The rest of a
// chunk is offered again until a write takes nothing: then the copy ends, so that no
// bytes are left out in the middle. The bytes taken.
template <class Put>
int64_t CopyChunks(CFileBase *src, int64_t size, char *buf, int buf_size, Put put) {
  int64_t done = 0;
  while (done < size) {
    int got = src->Read(buf, static_cast<int>(Min64(size - done, buf_size)));
    if (got <= 0) break;
    const int taken = filebase_move_full(static_cast<const char *>(buf), got, put);
    done += taken;
    if (taken < got) break;  // a full stream or disk, or a handle not open for writing
  }
  return done;
}

// CopyChunks into a stream at its offset.
int64_t CopyChunks(CFileBase *src, CFileBase *dst, int64_t size, void *buf, int buf_size) {
  return CopyChunks(src, size, static_cast<char *>(buf), buf_size,
                    [dst](const char *p, int n) { return dst->Write(p, n); });
}

}  // namespace

// ======== lifecycle and attributes ==================================================

CFileBase::CFileBase() { Init(); }

CFileBase::~CFileBase() { CFileBase::Destroy(); }

int CFileBase::Init() {
  sp_chars_w = kDefaultSplitCharsW;
  file_name = nullptr;
  sp_chars = kDefaultSplitChars;
  user_data = nullptr;
  log_level = 0;
  return 1;
}

int CFileBase::Destroy() {
  TRACED_FREE(file_name);
  return 1;
}

int CFileBase::SetFileName(const char *name) {
  if (!name) return CFileBase::Destroy();
  // The copy is made before the old name goes, so a name taken from this stream is safe.
  int len = static_cast<int>(crt_strlen(name));
  char *copy = static_cast<char *>(crt_malloc(static_cast<size_t>(len) + 1));
  dax_trace_request(copy, DAX_FILE_NAME, __LINE__, "char", "this->file_name");
  if (!copy) return 0;  // the present name is kept
  crt_memcpy(copy, name, len + 1);
  CFileBase::Destroy();
  file_name = copy;
  return 1;
}

const char *CFileBase::GetFileName() { return file_name; }

int CFileBase::SetUserData(void *p) {
  user_data = p;
  return 1;
}

void *CFileBase::GetUserData() { return user_data; }

int CFileBase::SetLogLevel(int level) {
  log_level = level < 0 ? 0 : level;
  return 1;
}

int CFileBase::GetLogLevel() { return log_level; }

int CFileBase::IncLogLevel(int delta) {
  int64_t sum = static_cast<int64_t>(log_level) + delta;
  log_level = sum < 0 ? 0 : static_cast<int>(Min64(sum, INT32_MAX));
  return 1;
}

// ======== characters ================================================================

char CFileBase::Getc() {
  char c = 0;
  Read(&c, 1);
  return c;
}

int64_t CFileBase::Putc(char c) { return Write(&c, 1); }

char CFileBase::UnGetc() {
  int64_t off = GetOffset();
  if (off <= 0) return 0;
  Seek(off - 1);
  char c = Getc();
  Seek(off - 1);
  return c;
}

char CFileBase::CharAt(int64_t i) {
  int64_t old = GetOffset();
  Seek(i);
  char c = Getc();
  Seek(old);
  return c;
}

int CFileBase::SetChar(int64_t i, char c) {
  int64_t old = GetOffset();
  Seek(i);
  Putc(c);
  Seek(old);
  return 1;
}

char CFileBase::GetLastChar(bool include_empty) {
  int64_t old = GetOffset();
  Seek(GetSize() - 1);
  char c = Getc();
  if (!include_empty) {
    while (filebase_is_empty_unit(c)) {
      c = UnGetc();
      if (GetOffset() <= 0) break;
    }
  }
  Seek(old);
  return c;
}

int64_t CFileBase::SeekEnd() { return Seek(FILEBASE_SEEK_END_POS); }

int64_t CFileBase::SeekBack(int64_t n) {
  int64_t off = GetOffset();
  if (n < 0 && off > INT64_MAX + n) return Seek(INT64_MAX);
  return Seek(off - n < 0 ? 0 : off - n);
}

bool CFileBase::IsEnd() { return GetOffset() >= GetSize(); }

int64_t CFileBase::StrLen() { return GetSize(); }

wchar_t CFileBase::GetcW() {
  wchar_t c = 0;
  filebase_read_full(this, &c, FILEBASE_WCHAR_SIZE);
  return c;
}

int64_t CFileBase::PutcW(wchar_t c) { return Write(&c, FILEBASE_WCHAR_SIZE); }

wchar_t CFileBase::UnGetcW() {
  int64_t off = GetOffset();
  if (off <= 0) return 0;
  int64_t reached = Seek(off - FILEBASE_WCHAR_SIZE);
  wchar_t c = GetcW();
  Seek(reached);
  return c;
}

wchar_t CFileBase::CharAtW(int64_t i) {
  int64_t old = GetOffset();
  Seek(UnitOffset(i));
  wchar_t c = GetcW();
  Seek(old);
  return c;
}

int CFileBase::SetCharW(int64_t i, wchar_t c) {
  int64_t old = GetOffset();
  Seek(UnitOffset(i));
  PutcW(c);
  Seek(old);
  return 1;
}

wchar_t CFileBase::GetLastCharW(bool include_empty) {
  int64_t old = GetOffset();
  Seek(GetSize() - FILEBASE_WCHAR_SIZE);
  wchar_t c = GetcW();
  if (!include_empty) {
    while (filebase_is_empty_unit(c)) {
      c = UnGetcW();
      if (GetOffset() <= 0) break;
    }
  }
  Seek(old);
  return c;
}

int64_t CFileBase::StrLenW() { return GetSize() / FILEBASE_WCHAR_SIZE; }

// ======== strings ===================================================================

int64_t CFileBase::Puts(const char *str) {
  if (!str) return 0;
  return Write(str, static_cast<int>(crt_strlen(str)));
}

int CFileBase::StrCat(const char *str) {
  SeekEnd();
  Puts(str);
  return 1;
}

int CFileBase::StrCpy(const char *str) {
  CMem view(str);
  return StrCpy(&view);
}

int64_t CFileBase::Printf(const char *format, ...) {
  char buf[FILEBASE_PRINTF_BUF_SIZE];
  va_list ap;
  va_start(ap, format);
  FormatText(buf, format, ap);
  va_end(ap);
  return Puts(buf);
}

int64_t CFileBase::Log(const char *format, ...) {
  char buf[FILEBASE_PRINTF_BUF_SIZE];
  va_list ap;
  va_start(ap, format);
  FormatText(buf, format, ap);
  va_end(ap);
  for (int i = 0; i < log_level; i++) Write(FILEBASE_INDENT, FILEBASE_INDENT_WIDTH);
  Puts(buf);
  Puts("\r\n");
  return 1;
}

int64_t CFileBase::PutsW(const wchar_t *str) {
  ASSERT_RET(str, 0);
  return Write(str, crt_strlen_w(str) * FILEBASE_WCHAR_SIZE);
}

int CFileBase::StrCatW(const wchar_t *str) {
  SeekEnd();
  PutsW(str);
  return 1;
}

int CFileBase::StrCpyW(const wchar_t *str) {
  CMem view(str);
  return StrCpyW(&view);
}

int64_t CFileBase::PrintfW(const wchar_t *format, ...) {
  wchar_t buf[FILEBASE_PRINTF_BUF_SIZE];
  // The platform's wide formatter produces no text; the buffer is terminated whatever it
  // leaves, so PutsW never reads past it.
  buf[0] = 0;
  va_list ap;
  va_start(ap, format);
  crt_wvsprintf(buf, format, ap);
  va_end(ap);
  buf[FILEBASE_PRINTF_BUF_SIZE - 1] = 0;
  return PutsW(buf);
}

// ======== transfers and editing =====================================================

int64_t CFileBase::WriteFile(CFileBase *file, int64_t start, int64_t size, void *buf,
                             int buf_size) {
  ASSERT_RET(file, 0);
  ASSERT_RET(buf && buf_size > 0, 0);
  int64_t old = file->GetOffset();
  file->Seek(start);
  int64_t done = CopyChunks(file, this, size, buf, buf_size);
  file->Seek(old);
  return done;
}

int64_t CFileBase::WriteFile(CFileBase *file, int64_t start, int64_t size) {
  char buf[FILEBASE_CHUNK_SIZE];
  return WriteFile(file, start, size, buf, FILEBASE_CHUNK_SIZE);
}

int64_t CFileBase::WriteFile(CFileBase *file) {
  ASSERT_RET(file, 0);
  return WriteFile(file, 0, file->GetSize());
}

int64_t CFileBase::WriteToFile(CFileBase *file, int64_t start, int64_t size, void *buf,
                               int buf_size) {
  ASSERT_RET(file, 0);
  ASSERT_RET(buf && buf_size > 0, 0);
  Seek(start);
  return CopyChunks(this, file, size, buf, buf_size);
}

int64_t CFileBase::WriteToFile(CFileBase *file, int64_t start, int64_t size) {
  char buf[FILEBASE_CHUNK_SIZE];
  return WriteToFile(file, start, size, buf, FILEBASE_CHUNK_SIZE);
}

int64_t CFileBase::WriteToFile(CFileBase *file, int64_t size) {
  return WriteToFile(file, 0, size);
}

int64_t CFileBase::WriteToFile(CFileBase *file) { return WriteToFile(file, 0, GetSize()); }

int64_t CFileBase::WriteToFile(int fp, int64_t start, int64_t size) {
  ASSERT_RET(fp, 0);
  char buf[FILEBASE_CHUNK_SIZE];
  Seek(start);
  return CopyChunks(this, size, buf, FILEBASE_CHUNK_SIZE,
                    [fp](const char *p, int n) { return crt_fwrite(fp, p, n); });
}

int64_t CFileBase::WriteToFile(const char *path, int64_t start, int64_t size) {
  int fp = crt_fopen(path, "wb+");
  if (!crt_is_file_handle(fp)) return -1;
  int64_t done = WriteToFile(fp, start, size);
  crt_fclose(fp);
  return done;
}

int64_t CFileBase::WriteToFile(const char *path) { return WriteToFile(path, 0, GetSize()); }

int CFileBase::LoadFile(int fp) {
  ASSERT_RET(fp, 0);
  // A directory opens like a file, but its length is no count of bytes to read.
  if (crt_is_dir_handle(fp)) return 0;
  crt_fseek(fp, 0, 2);
  int64_t length = crt_ftell(fp);
  crt_fseek(fp, 0, 0);
  if (length < 0) return 0;  // not a seekable file
  // The file replaces the content: no byte of a longer earlier content stays behind it.
  SetSize(0);
  AddBlock(length);
  Seek(0);
  char buf[FILEBASE_CHUNK_SIZE];
  int64_t loaded = 0;
  int ok = 1;
  for (;;) {
    int got = crt_fread(fp, buf, FILEBASE_CHUNK_SIZE);
    if (got <= 0) break;
    // A stream that cannot take the whole file (a refused allocation, a full buffer) does
    // not report it as loaded.
    if (Write(buf, got) != got) {
      ok = 0;
      break;
    }
    loaded += got;
  }
  Seek(0);
  // Neither does one that kept other bytes (a combined stream cannot be emptied), nor one
  // whose file ended before its length.
  return ok && GetSize() == loaded ? 1 : 0;
}

int CFileBase::LoadFile(const char *path) {
  int fp = crt_fopen(path, "rb");
  if (!crt_is_file_handle(fp)) return 0;
  int ok = LoadFile(fp);
  crt_fclose(fp);
  return ok;
}

int64_t CFileBase::Puts(CFileBase *file_str) {
  ASSERT_RET(file_str, 0);
  return WriteFile(file_str, 0, file_str->GetSize());
}

int CFileBase::StrCat(CFileBase *file) {
  SeekEnd();
  Puts(file);
  return 1;
}

int CFileBase::StrCpy(CFileBase *file) {
  SetSize(0);
  Puts(file);
  return 1;
}

int64_t CFileBase::PutsW(CFileBase *file_str) {
  ASSERT_RET(file_str, 0);
  int64_t units = file_str->GetSize() / FILEBASE_WCHAR_SIZE;
  return WriteFile(file_str, 0, units * FILEBASE_WCHAR_SIZE);
}

int CFileBase::StrCatW(CFileBase *file) {
  SeekEnd();
  PutsW(file);
  return 1;
}

int CFileBase::StrCpyW(CFileBase *file) {
  SetSize(0);
  PutsW(file);
  return 1;
}

int CFileBase::Insert(CFileBase *file, int64_t start, int64_t len) {
  if (len < 1) return 0;
  ASSERT_RET(file, 0);
  // Only the bytes the source holds from start are inserted, so no gap is left unfilled.
  int64_t from = start < 0 ? 0 : start;
  len = Min64(len, file->GetSize() - from);
  if (len < 1) return 0;
  int64_t size = GetSize();
  int64_t pos = GetOffset();
  if (len > INT64_MAX - size) return 0;
  // An Empty CMem only allocates on its first AddBlock, so the shortfall is asked for
  // once more. A stream that still cannot hold the tail moved up by len is left as it was.
  AddBlock(len);
  if (GetSize() < size + len) AddBlock(size + len - GetSize());
  if (GetSize() < size + len) {
    if (GetSize() != size) SetSize(size);
    Seek(pos);
    return 0;
  }
  char buf[FILEBASE_CHUNK_SIZE];
  int64_t tail = size - pos;
  int64_t end = size;
  while (tail >= 1) {
    int chunk = static_cast<int>(Min64(tail, FILEBASE_CHUNK_SIZE));
    end -= chunk;
    Seek(end);
    int got = filebase_read_full(this, buf, chunk);
    if (got <= 0) break;
    Seek(end + len);
    int put = Write(buf, got);
    tail -= got;
    if (put <= 0) break;
  }
  Seek(pos);
  WriteFile(file, start, len);
  Seek(pos + len);
  return 1;
}

int CFileBase::Insert(CFileBase *file) {
  ASSERT_RET(file, 0);
  return Insert(file, 0, file->GetSize());
}

int CFileBase::Delete(int64_t n) {
  int64_t pos = GetOffset();
  int64_t size = GetSize();
  if (n > size - pos) n = size - pos;
  if (n < 1) return 0;
  char buf[FILEBASE_CHUNK_SIZE];
  int64_t tail = size - pos - n;
  for (int64_t to = pos; tail >= 1;) {
    Seek(to + n);
    int got = Read(buf, static_cast<int>(Min64(tail, FILEBASE_CHUNK_SIZE)));
    if (got <= 0) break;
    Seek(to);
    // A stream that refuses writes refuses the first one, and is left as it was.
    if (Write(buf, got) != got) {
      Seek(pos);
      return 0;
    }
    to += got;
    tail -= got;
  }
  // A stream that keeps its size (a combined stream ignores SetSize) has removed nothing.
  SetSize(GetSize() - n);
  if (GetSize() != size - n) {
    Seek(pos);
    return 0;
  }
  return 1;
}

int CFileBase::DeleteLast(int64_t n) {
  SetSize(GetSize() - n);
  return 1;
}

int CFileBase::ExpandFromOff(int64_t n) {
  int64_t size = GetSize();
  SetSize(GetOffset());
  AddBlock(n);
  if (GetSize() < size) SetSize(size);
  return 1;
}

int CFileBase::FillBlock(int64_t count, char ch) {
  for (int64_t i = 0; i < count; i++) Write(&ch, 1);
  return 1;
}

// Swaps the units start..end pairwise from both ends through the given unit reader and
// writer, which keep the offset.
template <class U>
static int ReverseUnits(CFileBase *s, int64_t start, int64_t end, U (CFileBase::*at)(int64_t),
                        int (CFileBase::*set)(int64_t, U)) {
  int64_t pairs = (end - start + 1) / 2;
  for (int64_t k = 0; k < pairs; k++) {
    U a = (s->*at)(start + k);
    U b = (s->*at)(end - k);
    (s->*set)(start + k, b);
    (s->*set)(end - k, a);
  }
  return 1;
}

int CFileBase::Reverse(int64_t start, int64_t end) {
  return ReverseUnits(this, start, end, &CFileBase::CharAt, &CFileBase::SetChar);
}

int CFileBase::ReverseW(int64_t start, int64_t end) {
  return ReverseUnits(this, start, end, &CFileBase::CharAtW, &CFileBase::SetCharW);
}
