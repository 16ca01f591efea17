// Path splitting and normalising against models of their definitions: CMemStk::LoadPath
// gives the components ("." dropped, ".." pops) and SavePath reads back to the same stack;
// ToAbsPath (one- and two-argument forms) writes those components, is idempotent, and its
// wide twin agrees with it on byte-valued units; GetFileName picks directory, name and
// extension as the selector asks, in the narrow, string and wide forms alike.
#include <unistd.h>

#include "fuzz_support.h"

namespace {

using Text = std::string;

bool IsSep(char c) { return c == '/' || c == '\\'; }
bool IsEmpty(char c) { return c == 0 || c == 9 || c == 10 || c == 13 || c == 32; }

// The resolved components of a path text: words between separators, NULs and line feeds,
// without leading empty characters; "." dropped, ".." removing the last one.
std::vector<Text> Components(const Text &path) {
  std::vector<Text> out;
  for (size_t i = 0; i < path.size();) {
    if (IsSep(path[i]) || path[i] == 0 || path[i] == 10) {
      i++;
      continue;
    }
    size_t j = i;
    while (j < path.size() && !IsSep(path[j]) && path[j] != 0 && path[j] != 10) j++;
    while (i < j && IsEmpty(path[i])) i++;
    Text c = path.substr(i, j - i);
    i = j;
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(c);
  }
  return out;
}

// Each component after a separator, but a drive (a first component with a colon second).
Text Absolute(const Text &dir, const Text &path) {
  Text out;
  for (const Text &c : Components(dir + "/" + path))
    out += (out.empty() && c.size() > 1 && c[1] == ':' ? "" : "/") + c;
  return out;
}

Text FileName(const Text &path, uint32_t parts, int *result) {
  size_t n = path.size();
  *result = n > 0 && n <= FILEBASE_LINE_BUF_SIZE;
  if (!*result) return "";
  if (parts == DIRMGR_PART_ALL) return path;
  bool has_ext = false;
  size_t name_end = n;
  Text ext;
  for (size_t k = n; k-- > 0;) {
    if (path[k] == '.') {
      has_ext = true;
      ext = path.substr(k + 1);
      name_end = k;
      break;
    }
    if (IsSep(path[k])) break;
  }
  size_t j = path.find_last_of("/\\");
  Text dir = j == Text::npos ? "" : path.substr(0, j);
  size_t name_start = j == Text::npos ? 0 : j + 1;
  char sep = j == Text::npos ? '/' : path[j];
  Text name = name_start < name_end ? path.substr(name_start, name_end - name_start) : "";
  Text out;
  if (parts & DIRMGR_PART_DIR) out += dir;
  if (parts & DIRMGR_PART_NAME) out += (out.empty() ? "" : Text(1, sep)) + name;
  if (parts & DIRMGR_PART_EXT) out += (!out.empty() && has_ext ? "." : "") + ext;
  return out;
}

std::string Widen(const Text &t) {
  std::vector<wchar_t> units;
  for (char c : t) units.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return std::string(reinterpret_cast<const char *>(units.data()), units.size() * sizeof(wchar_t));
}

// A writable CMem holding t, with room to spare.
struct Buf : CMem {
  explicit Buf(const std::string &t) {
    Malloc(static_cast<int>(t.size()) + 4 * FILEBASE_LINE_BUF_SIZE);
    Write(t.data(), static_cast<int>(t.size()));
    Seek(0);
  }
};

std::vector<Text> Elements(CMemStk *stk) {
  std::vector<Text> out;
  for (int i = 0; i < stk->GetLen(); i++) out.push_back(fuzz_content(stk->GetElem(i)));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_quiet_log();
  FuzzInput in(data, size);
  uint32_t parts = in.Byte();
  Text dir = in.Bytes(64);
  FuzzSource source(in, 5000);
  const Text &all = source.Bytes();
  Text path = all.substr(0, 900);

  // LoadPath from any kind of stream, and back through SavePath.
  std::vector<Text> want = Components(path);
  CMemStk stk;
  stk.Init(4);
  if (all.size() <= path.size()) {
    FUZZ_CHECK(stk.LoadPath(source.Stream()) == 1);
    FUZZ_CHECK(Elements(&stk) == want);
    Buf saved("");
    FUZZ_CHECK(stk.SavePath(&saved) == 1);
    CMemStk again;
    again.Init(4);
    FUZZ_CHECK(again.LoadPath(&saved) == 1);
    FUZZ_CHECK(Elements(&again) == want);
  }

  // ToAbsPath, two-argument and one-argument forms, and the normal form is kept.
  Text dir_text = fuzz_c_text(dir);
  Text abs = Absolute(dir_text, path);
  CMem d(dir_text.c_str());
  Buf p(path);
  FUZZ_CHECK(CDirMgr::ToAbsPath(&d, &p) == 1);
  FUZZ_CHECK(fuzz_content(&p) == abs);
  FUZZ_CHECK(CDirMgr::ToAbsPath("", &p) == 1);
  FUZZ_CHECK(fuzz_content(&p) == abs);
  char cwd[FILEBASE_LINE_BUF_SIZE];
  FUZZ_CHECK(getcwd(cwd, sizeof cwd));
  bool absolute = (path.size() > 1 && path[1] == ':') || (!path.empty() && IsSep(path[0]));
  Buf r(path);
  FUZZ_CHECK(CDirMgr::ToAbsPath(&r) == 1);
  FUZZ_CHECK(fuzz_content(&r) == Absolute(absolute ? "" : cwd, path));

  // The wide twins on the same text widened; the one-argument form leaves an absolute
  // path as it is and takes a relative one from the root (no wide working directory here).
  Buf wdir(Widen(dir_text));
  Buf wp(Widen(path));
  FUZZ_CHECK(CDirMgr::ToAbsPathW(&wdir, &wp) == 1);
  FUZZ_CHECK(fuzz_content(&wp) == Widen(abs));
  Buf wr(Widen(path));
  FUZZ_CHECK(CDirMgr::ToAbsPathW(&wr) == 1);
  FUZZ_CHECK(fuzz_content(&wr) == Widen(absolute ? path : Absolute("", path)));

  // GetFileName over the whole text up to its first NUL, which may pass the length limit.
  Text whole = fuzz_c_text(all);
  int result = 0;
  Text name = FileName(whole, parts, &result);
  Buf out("");
  Buf np(whole);
  FUZZ_CHECK(CDirMgr::GetFileName(&np, &out, parts) == result);
  FUZZ_CHECK(fuzz_content(&out) == name);
  FUZZ_CHECK(CDirMgr::GetFileName(whole.c_str(), &out, parts) == result);
  FUZZ_CHECK(fuzz_content(&out) == name);
  Buf wide(Widen(whole));
  FUZZ_CHECK(CDirMgr::GetFileNameW(&wide, &out, parts) == result);
  FUZZ_CHECK(fuzz_content(&out) == Widen(name));
  return 0;
}
