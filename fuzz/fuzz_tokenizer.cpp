// The tokenizer, narrow and wide, forwards and backwards, on every kind of stream. A model
// cuts the same text into its tokens (a NUL; a line feed or split character alone; a run
// of word characters) and every reader must give exactly its share of them: the word
// readers the tokens, ReadWord and ReadString the tokens without their empty ends, the
// line readers the lines, in reverse order when reading backwards; the quoted-text and
// rest-of-stream readers what a plain scan gives.
#include "fuzz_support.h"

namespace {

// Narrow or wide text as a sequence of units.
template <class U>
using Units = std::vector<U>;

template <class U>
struct Model {
  Units<U> split;  // the split set
  bool IsEmpty(U c) const { return c == 0 || c == 9 || c == 10 || c == 13 || c == 32; }
  bool Ends(U c) const {  // NUL, line feed or a split character
    if (c == 0 || c == 10) return true;
    for (U s : split)
      if (s == c) return true;
    return false;
  }
  // The tokens in reading order; a NUL is a token of its own.
  std::vector<Units<U>> Tokens(const Units<U> &t) const {
    std::vector<Units<U>> out;
    for (size_t i = 0; i < t.size();) {
      size_t j = i + 1;
      if (!Ends(t[i]))
        while (j < t.size() && !Ends(t[j])) j++;
      out.emplace_back(t.begin() + static_cast<long>(i), t.begin() + static_cast<long>(j));
      i = j;
    }
    return out;
  }
  // The words ReadWord (front) or ReadWord_Reverse (back) give: tokens with their empty
  // units stripped at that end; NULs and tokens of empty units only vanish. Only runs of
  // word characters remain when strings_only.
  std::vector<Units<U>> Words(const Units<U> &t, bool front, bool strings_only) const {
    std::vector<Units<U>> out;
    auto empty = [this](U c) { return IsEmpty(c); };
    for (Units<U> w : Tokens(t)) {
      if (front)
        w.erase(w.begin(), std::find_if_not(w.begin(), w.end(), empty));
      else
        w.erase(std::find_if_not(w.rbegin(), w.rend(), empty).base(), w.end());
      if (w.empty() || (strings_only && Ends(w[0]))) continue;
      out.push_back(w);
    }
    return out;
  }
  std::vector<Units<U>> Lines(const Units<U> &t) const {
    std::vector<Units<U>> out;
    Units<U> line;
    for (size_t i = 0; i < t.size(); i++) {
      if (t[i] == 10) {
        out.push_back(line);
        line.clear();
      } else if (t[i] != 13) {
        line.push_back(t[i]);
      }
    }
    if (!t.empty() && t.back() != 10) out.push_back(line);
    return out;
  }
};

template <class U>
Units<U> UnitsOf(const std::string &bytes) {
  Units<U> u(bytes.size() / sizeof(U));
  if (!u.empty()) memcpy(u.data(), bytes.data(), u.size() * sizeof(U));
  return u;
}

template <class U>
Units<U> Out(CMem *out) {
  return UnitsOf<U>(fuzz_content(out));
}

// The narrow and wide readers under one name.
struct Narrow {
  using U = char;
  static int64_t Word(CFileBase *s, CFileBase *f) { return s->ReadWordWithEmptyChar(f); }
  static int64_t WordBack(CFileBase *s, CFileBase *f) {
    return s->ReadWordWithEmptyChar_Reverse(f);
  }
  static int64_t Skipped(CFileBase *s, CFileBase *f) { return s->ReadWord(f); }
  static int64_t SkippedBack(CFileBase *s, CFileBase *f) { return s->ReadWord_Reverse(f); }
  static int64_t String(CFileBase *s, CFileBase *f) { return s->ReadString(f); }
  static int64_t StringBack(CFileBase *s, CFileBase *f) { return s->ReadString_Reverse(f); }
  static int Line(CFileBase *s, CFileBase *f) { return s->ReadLine(f); }
  static int LineBack(CFileBase *s, CFileBase *f) { return s->ReadLine_Reverse(f); }
  static int64_t Split(CFileBase *s, CFileBase *f) { return s->Split(f); }
};
struct Wide {
  using U = wchar_t;
  static int64_t Word(CFileBase *s, CFileBase *f) { return s->ReadWordWithEmptyCharW(f); }
  static int64_t WordBack(CFileBase *s, CFileBase *f) {
    return s->ReadWordWithEmptyCharW_Reverse(f);
  }
  static int64_t Skipped(CFileBase *s, CFileBase *f) { return s->ReadWordW(f); }
  static int64_t SkippedBack(CFileBase *s, CFileBase *f) { return s->ReadWordW_Reverse(f); }
  static int64_t String(CFileBase *s, CFileBase *f) { return s->ReadStringW(f); }
  static int64_t StringBack(CFileBase *s, CFileBase *f) { return s->ReadStringW_Reverse(f); }
  static int Line(CFileBase *s, CFileBase *f) { return s->ReadLineW(f); }
  static int LineBack(CFileBase *s, CFileBase *f) { return s->ReadLine_ReverseW(f); }
  static int64_t Split(CFileBase *s, CFileBase *f) { return s->SplitW(f); }
};

template <class R>
void Check(CFileBase *s, const std::string &bytes, const Model<typename R::U> &model) {
  using U = typename R::U;
  const int64_t w = sizeof(U);
  const int64_t end = s->GetSize();
  Units<U> text = UnitsOf<U>(bytes);
  CMem out;
  fuzz_output(&out, bytes.size());

  // Every token forwards: a word's units, or 0 for a NUL that is consumed.
  std::vector<Units<U>> tokens = model.Tokens(text);
  s->Seek(0);
  for (const Units<U> &t : tokens) {
    int64_t from = s->GetOffset();
    int64_t n = R::Word(s, &out);
    bool nul = t.size() == 1 && t[0] == 0;
    FUZZ_CHECK(n == (nul ? 0 : static_cast<int64_t>(t.size())));
    FUZZ_CHECK(s->GetOffset() == from + w * static_cast<int64_t>(t.size()));
    if (!nul) FUZZ_CHECK(Out<U>(&out) == t);
  }
  FUZZ_CHECK(R::Word(s, &out) == 0 && out.GetSize() == 0);

  // And backwards from the end of the whole units, the same tokens last first.
  s->Seek(w * static_cast<int64_t>(text.size()));
  for (size_t i = tokens.size(); i-- > 0;) {
    const Units<U> &t = tokens[i];
    int64_t from = s->GetOffset();
    int64_t n = R::WordBack(s, &out);
    bool nul = t.size() == 1 && t[0] == 0;
    FUZZ_CHECK(n == (nul ? 0 : static_cast<int64_t>(t.size())));
    FUZZ_CHECK(s->GetOffset() == from - w * static_cast<int64_t>(t.size()));
    if (!nul) FUZZ_CHECK(Out<U>(&out) == t);
  }
  FUZZ_CHECK(s->GetOffset() == 0 && R::WordBack(s, &out) == 0);

  // The skipping readers, each direction against its own stripping of the tokens.
  struct Pass {
    int64_t (*read)(CFileBase *, CFileBase *);
    bool front, strings_only;
  } passes[] = {{R::Skipped, true, false},
                {R::SkippedBack, false, false},
                {R::String, true, true},
                {R::StringBack, false, true}};
  for (const Pass &p : passes) {
    std::vector<Units<U>> want = model.Words(text, p.front, p.strings_only);
    if (!p.front) std::reverse(want.begin(), want.end());
    s->Seek(p.front ? 0 : w * static_cast<int64_t>(text.size()));
    for (const Units<U> &word : want) {
      int64_t n = p.read(s, &out);
      FUZZ_CHECK(n == (p.strings_only ? 1 : static_cast<int64_t>(word.size())));
      FUZZ_CHECK(Out<U>(&out) == word);
    }
    FUZZ_CHECK(p.read(s, &out) == 0);
  }

  // Lines forwards, then backwards from the end: the same lines, last first.
  std::vector<Units<U>> lines = model.Lines(text);
  s->Seek(0);
  for (const Units<U> &line : lines) {
    FUZZ_CHECK(R::Line(s, &out) == 1);
    FUZZ_CHECK(Out<U>(&out) == line);
  }
  FUZZ_CHECK(R::Line(s, &out) == 0);
  s->Seek(w * static_cast<int64_t>(text.size()));
  for (size_t i = lines.size(); i-- > 0;) {
    int64_t from = s->GetOffset();
    FUZZ_CHECK(from > 0);
    R::LineBack(s, &out);
    FUZZ_CHECK(s->GetOffset() < from);
    FUZZ_CHECK(Out<U>(&out) == lines[i]);
  }
  FUZZ_CHECK(s->GetOffset() == 0);

  // Split: the same length, each ending unit a line feed, and their count.
  int64_t count = 0;
  Units<U> split = text;
  for (U &c : split)
    if (model.Ends(c)) {
      c = 10;
      count++;
    }
  FUZZ_CHECK(R::Split(s, &out) == count);
  FUZZ_CHECK(Out<U>(&out) == split);
  if (end % w == 0) FUZZ_CHECK(s->GetOffset() == end);
}

// The readers without a wide twin: ReadQuoteStr up to its unescaped end (escapes copied,
// the end consumed) from a position, and ReadLeftStr from there, with or without skipping.
void CheckNarrowOnly(CFileBase *s, const std::string &bytes, char escape, char end, size_t from) {
  if (from > bytes.size()) from = bytes.size();
  std::string quoted;
  size_t i = from;
  while (i < bytes.size()) {
    char c = bytes[i++];
    if (c == escape) {
      quoted += c;
      if (i < bytes.size()) quoted += bytes[i++];
    } else if (c == end) {
      break;
    } else {
      quoted += c;
    }
  }
  CMem out;
  fuzz_output(&out, bytes.size());
  s->Seek(static_cast<int64_t>(from));
  FUZZ_CHECK(s->ReadQuoteStr(escape, end, &out) == 1);
  FUZZ_CHECK(fuzz_content(&out) == quoted);
  FUZZ_CHECK(s->GetOffset() == static_cast<int64_t>(i));

  for (int skip : {0, 1}) {
    size_t start = from;
    if (skip)
      while (start < bytes.size() && Model<char>().IsEmpty(bytes[start])) start++;
    s->Seek(static_cast<int64_t>(from));
    FUZZ_CHECK(s->ReadLeftStr(&out, skip) == static_cast<int64_t>(bytes.size() - start));
    FUZZ_CHECK(fuzz_content(&out) == bytes.substr(start));
    FUZZ_CHECK(s->GetOffset() == static_cast<int64_t>(bytes.size()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_quiet_log();
  FuzzInput in(data, size);
  // The split set: the default one, or a few bytes of the input (also used widened, with
  // one unit above the byte range).
  bool default_set = in.Byte() & 1;
  std::string split = fuzz_c_text(in.Bytes(6));
  std::vector<wchar_t> split_w(split.begin(), split.end());
  for (wchar_t &c : split_w) c = static_cast<wchar_t>(static_cast<unsigned char>(c));
  split_w.push_back(static_cast<wchar_t>(0x10000 + in.Byte()));
  split_w.push_back(0);
  if (default_set) {
    split = CFileBase::kDefaultSplitChars;
    split_w.assign(CFileBase::kDefaultSplitCharsW,
                   CFileBase::kDefaultSplitCharsW + wcslen(CFileBase::kDefaultSplitCharsW) + 1);
  }
  char escape = static_cast<char>(in.Byte()), end = static_cast<char>(in.Byte());
  size_t from = in.Byte();
  FuzzSource source(in, 1024);
  CFileBase *s = source.Stream();
  s->SetSplitChars(split.c_str());
  s->SetSplitCharsW(split_w.data());

  Model<char> narrow;
  narrow.split.assign(split.begin(), split.end());
  Check<Narrow>(s, source.Bytes(), narrow);

  CheckNarrowOnly(s, source.Bytes(), escape, end, from);

  Model<wchar_t> wide;
  wide.split.assign(split_w.begin(), split_w.end() - 1);
  Check<Wide>(s, source.Bytes(), wide);
  return 0;
}
