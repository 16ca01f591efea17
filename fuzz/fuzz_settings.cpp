// Key-value lookup and comma lists against a model of their definitions, narrow and wide:
// the first line whose key (the first word before a character of the separator set,
// blanks trimmed) equals the key ignoring case and whose separator is an item of the same
// set read as a comma list gives the rest of the line, leading blanks skipped.
#include "fuzz_support.h"

namespace {

using Text = std::string;

bool IsEmpty(char c) { return c == 0 || c == 9 || c == 10 || c == 13 || c == 32; }
char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
bool SameFolded(const Text &a, const Text &b, bool case_sensitive) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (case_sensitive ? a[i] != b[i] : Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

// The items are the list's words with the comma as the split set: a line feed ends an
// item and is one of its own.
bool InList(const Text &str, const Text &list, bool case_sensitive) {
  for (size_t i = 0; i < list.size();) {
    size_t j = i + 1;
    if (list[i] != '\n' && list[i] != ',')
      while (j < list.size() && list[j] != ',' && list[j] != '\n') j++;
    if (list[i] != ',' && SameFolded(list.substr(i, j - i), str, case_sensitive)) return true;
    i = j;
  }
  return false;
}

// The tokenizer steps the lookup is made of, over one line.
struct Line {
  const Text &t;
  const Text &split;
  size_t pos = 0;
  bool Ends(char c) const { return c == 0 || c == 10 || split.find(c) != Text::npos; }
  void SkipEmpty() {
    while (pos < t.size() && IsEmpty(t[pos])) pos++;
  }
  Text Word() {  // ReadWord
    SkipEmpty();
    if (pos >= t.size()) return "";
    size_t from = pos++;
    if (!Ends(t[from]))
      while (pos < t.size() && !Ends(t[pos])) pos++;
    return t.substr(from, pos - from);
  }
  Text String() {  // ReadString: the next word that is not a lone split character
    for (;;) {
      Text w = Word();
      if (w.empty() || !Ends(w[0])) return w;
    }
  }
};

int KeyValue(Text content, const Text &key, const Text &split, Text *value) {
  value->clear();
  if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) content.erase(0, 3);
  size_t from = 0;
  while (from < content.size()) {
    size_t lf = content.find('\n', from);
    Text line;
    for (size_t i = from; i < (lf == Text::npos ? content.size() : lf); i++)
      if (content[i] != '\r') line += content[i];
    from = lf == Text::npos ? content.size() : lf + 1;
    if (line.empty() || line[0] == 0) continue;
    Line l{line, split};
    Text k = l.String();
    size_t a = 0, b = k.size();
    while (a < b && IsEmpty(k[a])) a++;
    while (b > a && IsEmpty(k[b - 1])) b--;
    if (!SameFolded(k.substr(a, b - a), key, false)) continue;
    if (!InList(l.Word(), split, false)) continue;
    l.SkipEmpty();
    *value = line.substr(l.pos);
    return 1;
  }
  return 0;
}

std::vector<wchar_t> Widen(const Text &t) {
  std::vector<wchar_t> w;
  for (char c : t) w.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return w;
}
std::string WideBytes(const Text &t) {
  std::vector<wchar_t> w = Widen(t);
  return std::string(reinterpret_cast<const char *>(w.data()), w.size() * sizeof(wchar_t));
}
// A zero-terminated wide copy.
std::vector<wchar_t> WideZ(const Text &t) {
  std::vector<wchar_t> w = Widen(t);
  w.push_back(0);
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_quiet_log();
  FuzzInput in(data, size);
  bool case_sensitive = in.Byte() & 1;
  Text split = fuzz_c_text(in.Bytes(4));
  Text key = in.Bytes(16);
  FuzzSource source(in, 3000);
  const Text &content = source.Bytes();

  // Comma lists: the key sought in the separator set and in the content's first bytes.
  for (const Text &list : {split, fuzz_c_text(content.substr(0, 64))}) {
    Text str = fuzz_c_text(key);
    FUZZ_CHECK(CFileBase::InStrList(str.c_str(), list.c_str(), case_sensitive) ==
               InList(str, list, case_sensitive));
    FUZZ_CHECK(CFileBase::InStrListW(WideZ(str).data(), WideZ(list).data(), case_sensitive) ==
               InList(str, list, case_sensitive));
  }

  // The three-argument lookup on any kind of stream.
  Text want;
  int found = KeyValue(content, key, split, &want);
  CMem k;
  k.SetRawBuf(&key[0], static_cast<int>(key.size()), true);
  CMem out;
  fuzz_output(&out, content.size());
  FUZZ_CHECK(source.Stream()->ReadKeyValue(&k, split.c_str(), &out) == found);
  FUZZ_CHECK(fuzz_content(&out) == want);

  // The two-argument form, with its separators and the key as a text.
  Text key_text = fuzz_c_text(key);
  found = KeyValue(content, key_text, ":,=", &want);
  FUZZ_CHECK(source.Stream()->ReadKeyValue(key_text.c_str(), &out) == found);
  FUZZ_CHECK(fuzz_content(&out) == want);

  // The wide form over the same text widened, its byte-order mark the unit U+FEFF.
  bool bom = content.compare(0, 3, "\xEF\xBB\xBF") == 0;
  std::string wide_content = (bom ? std::string("\xFF\xFE\0\0", 4) : std::string()) +
                             WideBytes(bom ? content.substr(3) : content);
  CMem wide;
  wide.SetRawBuf(&wide_content[0], static_cast<int>(wide_content.size()), true);
  std::string wide_key = WideBytes(key);
  CMem wk;
  wk.SetRawBuf(&wide_key[0], static_cast<int>(wide_key.size()), true);
  CMem wide_out;
  fuzz_output(&wide_out, wide_content.size());
  found = KeyValue(content, key, split, &want);
  FUZZ_CHECK(wide.ReadKeyValueW(&wk, WideZ(split).data(), &wide_out) == found);
  FUZZ_CHECK(fuzz_content(&wide_out) == WideBytes(want));
  return 0;
}
