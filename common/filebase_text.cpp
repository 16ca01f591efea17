// The text tools of CFileBase: tokenizer, comparison, search and replace, key-value
// settings. Each tool is written once over its unit (a byte, or a 4-byte wide unit) and
// reaches the data only through the virtual operations and the character primitives, so
// it behaves the same on every stream. Character encodings live in their own unit.
#include "common/filebase.h"
#include "common/mem.h"
#include "common/mem_internal.h"

namespace {

// ---- units -------------------------------------------------------------------------
// What differs between the narrow tools (bytes, compared unsigned) and the wide tools
// (4-byte units, compared as signed 32-bit values).
struct NarrowText {
  typedef char Unit;
  static const char *SplitSet(CFileBase *s) { return s->sp_chars; }
  static void SetSplitSet(CFileBase *s, const char *set) { s->SetSplitChars(set); }
  static char StepBack(CFileBase *s) { return s->UnGetc(); }
  static char At(CFileBase *s, int64_t i) { return s->CharAt(i); }
  static void SetAt(CFileBase *s, int64_t i, char c) { s->SetChar(i, c); }
  static char Lower(char c) {
    return static_cast<char>(crt_tolower(static_cast<unsigned char>(c)));
  }
  static char Upper(char c) {
    return static_cast<char>(crt_toupper(static_cast<unsigned char>(c)));
  }
  static int Diff(char a, char b) {
    return static_cast<unsigned char>(a) - static_cast<unsigned char>(b);
  }
  static int64_t TextLength(const char *t) { return static_cast<int64_t>(crt_strlen(t)); }
  static int TextCmp(const char *a, const char *b, int case_sensitive) {
    return case_sensitive ? crt_strcmp(a, b) : crt_stricmp(a, b);
  }
  static int64_t PutText(CFileBase *s, const char *t) { return s->Puts(t); }
  static void ReverseUnits(CFileBase *s, int64_t first, int64_t last) { s->Reverse(first, last); }
  static const char *View(CMem *m) { return m->CStr(); }
  static const char *Comma() { return ","; }
  static const char *KeySeparators() { return ":,="; }
  static const char *ByteOrderMark() { return "\xEF\xBB\xBF"; }
};

struct WideText {
  typedef wchar_t Unit;
  static const wchar_t *SplitSet(CFileBase *s) { return s->sp_chars_w; }
  static void SetSplitSet(CFileBase *s, const wchar_t *set) { s->SetSplitCharsW(set); }
  static wchar_t StepBack(CFileBase *s) { return s->UnGetcW(); }
  static wchar_t At(CFileBase *s, int64_t i) { return s->CharAtW(i); }
  static void SetAt(CFileBase *s, int64_t i, wchar_t c) { s->SetCharW(i, c); }
  static wchar_t Lower(wchar_t c) { return crt_tolwr_w(c); }
  static int Diff(wchar_t a, wchar_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
  }
  static int64_t TextLength(const wchar_t *t) { return crt_strlen_w(t); }
  static int TextCmp(const wchar_t *a, const wchar_t *b, int case_sensitive) {
    return case_sensitive ? crt_strcmp_w(a, b) : crt_stricmp_w(a, b);
  }
  static int64_t PutText(CFileBase *s, const wchar_t *t) { return s->PutsW(t); }
  static void ReverseUnits(CFileBase *s, int64_t first, int64_t last) { s->ReverseW(first, last); }
  static const wchar_t *View(CMem *m) { return m->CStrW(); }
  static const wchar_t *Comma() { return L","; }
  static const wchar_t *KeySeparators() { return L":,="; }
  static const wchar_t *ByteOrderMark() { return L"\uFEFF"; }
};

template <class T>
using UnitOf = typename T::Unit;

template <class T>
constexpr int64_t UnitSize() {
  return static_cast<int64_t>(sizeof(UnitOf<T>));
}

// At the end when no whole unit is left after the offset.
template <class T>
bool AtEnd(CFileBase *s) {
  return s->GetSize() - s->GetOffset() < UnitSize<T>();
}

// Reads one whole unit, reading on while a stream hands over only part of it (a combined
// stream stops at each member boundary); false, with *u zero, when it could not be read whole.
template <class T>
bool Take(CFileBase *s, UnitOf<T> *u) {
  if (filebase_read_full(s, u, sizeof *u) == static_cast<int>(sizeof *u)) return true;
  *u = 0;
  return false;
}

template <class T>
void StepForward(CFileBase *s) {
  UnitOf<T> u;
  Take<T>(s, &u);
}

template <class T>
void Emit(CFileBase *file, UnitOf<T> u) {
  file->Write(&u, sizeof u);
}

// Length of a stream's content in units, as the signed 32-bit count the string tools use.
template <class T>
int32_t Length(CFileBase *s) {
  return static_cast<int32_t>(s->GetSize() / UnitSize<T>());
}

template <class T>
UnitOf<T> Fold(UnitOf<T> u, bool fold) {
  return fold ? T::Lower(u) : u;
}

template <class T>
bool IsEmpty(UnitOf<T> u) {
  return u == 0 || u == '\t' || u == '\n' || u == '\r' || u == ' ';
}

// NUL and line feed split whatever the set holds.
template <class T>
bool IsSplit(CFileBase *s, UnitOf<T> u) {
  if (u == 0 || u == '\n') return true;
  for (const UnitOf<T> *p = T::SplitSet(s); *p; ++p) {
    if (*p == u) return true;
  }
  return false;
}

// ======== tokenizer ==================================================================

template <class T>
int SkipEmpty(CFileBase *s) {
  UnitOf<T> u;
  while (!AtEnd<T>(s) && Take<T>(s, &u)) {
    if (!IsEmpty<T>(u)) {
      T::StepBack(s);
      break;
    }
  }
  return 1;
}

template <class T>
int SkipEmptyBack(CFileBase *s) {
  while (s->GetOffset() > 0) {
    if (!IsEmpty<T>(T::StepBack(s))) {
      StepForward<T>(s);
      break;
    }
  }
  return 1;
}

template <class T>
int64_t WordAt(CFileBase *s, CFileBase *file) {
  ASSERT_RET(file, 0);
  file->SetSize(0);
  UnitOf<T> u;
  if (AtEnd<T>(s) || !Take<T>(s, &u) || u == 0) return 0;
  if (IsSplit<T>(s, u)) {
    Emit<T>(file, u);
    return 1;
  }
  int64_t count = 0;
  for (;;) {
    Emit<T>(file, u);
    count++;
    if (AtEnd<T>(s) || !Take<T>(s, &u)) break;
    if (IsSplit<T>(s, u)) {
      T::StepBack(s);
      break;
    }
  }
  return count;
}

template <class T>
int64_t WordBack(CFileBase *s, CFileBase *file) {
  ASSERT_RET(file, 0);
  file->SetSize(0);
  if (s->GetOffset() <= 0) return 0;
  UnitOf<T> u = T::StepBack(s);
  if (u == 0) return 0;
  if (IsSplit<T>(s, u)) {
    Emit<T>(file, u);
    return 1;
  }
  int64_t count = 0;
  for (;;) {
    Emit<T>(file, u);
    count++;
    if (s->GetOffset() <= 0) break;
    u = T::StepBack(s);
    if (IsSplit<T>(s, u)) {
      StepForward<T>(s);
      break;
    }
  }
  // Written last unit first: put it into reading order.
  T::ReverseUnits(file, 0, file->GetOffset() / UnitSize<T>() - 1);
  return count;
}

template <class T>
int64_t SkippedWord(CFileBase *s, CFileBase *file, bool backward) {
  if (backward) {
    SkipEmptyBack<T>(s);
    return WordBack<T>(s, file);
  }
  SkipEmpty<T>(s);
  return WordAt<T>(s, file);
}

// The nearest word of word characters, passing over lone split characters.
template <class T>
int StringNear(CFileBase *s, CFileBase *file, bool backward) {
  for (;;) {
    if (SkippedWord<T>(s, file, backward) == 0) return 0;
    file->Seek(0);
    UnitOf<T> first;
    Take<T>(file, &first);
    if (!IsSplit<T>(s, first)) return 1;
  }
}

template <class T>
int LineAt(CFileBase *s, CFileBase *file) {
  ASSERT_RET(file, 0);
  if (AtEnd<T>(s)) return 0;
  file->SetSize(0);
  UnitOf<T> u;
  if (!Take<T>(s, &u)) return 0;
  for (;;) {
    if (u == '\n') return 1;
    if (u != '\r') Emit<T>(file, u);
    if (AtEnd<T>(s)) return 1;
    if (!Take<T>(s, &u)) return 0;
  }
}

// Moves to the start of the line that ends at the offset; only the offset changes.
template <class T>
int LineStart(CFileBase *s) {
  if (s->GetOffset() > 0 && T::StepBack(s) != '\n') StepForward<T>(s);
  while (s->GetOffset() > 0) {
    if (T::StepBack(s) == '\n') {
      StepForward<T>(s);
      break;
    }
  }
  return 1;
}

template <class T>
int LineBefore(CFileBase *s, CFileBase *file) {
  LineStart<T>(s);
  const int64_t start = s->GetOffset();
  const int ret = LineAt<T>(s, file);
  s->Seek(start);
  return ret;
}

template <class T>
int64_t LeftStr(CFileBase *s, CFileBase *file, int skip_empty) {
  ASSERT_RET(file, 0);
  file->SetSize(0);
  if (skip_empty) SkipEmpty<T>(s);
  const int64_t start = s->GetOffset();
  return s->WriteToFile(file, start, s->GetSize() - start);
}

template <class T>
int64_t SplitInto(CFileBase *s, CFileBase *file) {
  ASSERT_RET(file, 0);
  file->SetSize(0);
  s->Seek(0);
  int64_t count = 0;
  UnitOf<T> u;
  while (!AtEnd<T>(s) && Take<T>(s, &u)) {
    if (IsSplit<T>(s, u)) {
      u = '\n';
      count++;
    }
    Emit<T>(file, u);
  }
  return count;
}

}  // namespace

int CFileBase::SetSplitChars(const char *chars) {
  if (chars) sp_chars = chars;
  return 1;
}

int CFileBase::SetDefaultSpChars() {
  sp_chars = kDefaultSplitChars;
  return 1;
}

int CFileBase::IsSpChar(char ch) { return IsSplit<NarrowText>(this, ch); }
int CFileBase::IsEmptyChar(char ch) { return IsEmpty<NarrowText>(ch); }
int CFileBase::SkipEmptyChars() { return SkipEmpty<NarrowText>(this); }
int CFileBase::SkipEmptyChars_Reverse() { return SkipEmptyBack<NarrowText>(this); }

int64_t CFileBase::ReadWordWithEmptyChar(CFileBase *file) { return WordAt<NarrowText>(this, file); }
int64_t CFileBase::ReadWord(CFileBase *file) { return SkippedWord<NarrowText>(this, file, false); }
int64_t CFileBase::ReadWordWithEmptyChar_Reverse(CFileBase *file) {
  return WordBack<NarrowText>(this, file);
}
int64_t CFileBase::ReadWord_Reverse(CFileBase *file) {
  return SkippedWord<NarrowText>(this, file, true);
}
int CFileBase::ReadString(CFileBase *file) { return StringNear<NarrowText>(this, file, false); }
int CFileBase::ReadString_Reverse(CFileBase *file) {
  return StringNear<NarrowText>(this, file, true);
}

int CFileBase::ReadLine(CFileBase *file) { return LineAt<NarrowText>(this, file); }
int CFileBase::ReadLine_Reverse() { return LineStart<NarrowText>(this); }
int CFileBase::ReadLine_Reverse(CFileBase *file) { return LineBefore<NarrowText>(this, file); }

int CFileBase::Dump() {
  CMemScratch line;
  const int64_t saved = GetOffset();
  Seek(0);
  while (ReadLine(&line)) LOCATED_MSG("%s", line.CStr());
  Seek(saved);
  return 1;
}

int CFileBase::ReadQuoteStr(char escape, char end, CFileBase *file) {
  ASSERT_RET(file, 0);
  file->SetSize(0);
  char ch;
  while (!IsEnd() && Take<NarrowText>(this, &ch)) {
    if (ch == escape) {
      // The escape and whatever follows it are copied as they are.
      Emit<NarrowText>(file, ch);
      if (!Take<NarrowText>(this, &ch)) break;
    } else if (ch == end) {
      break;
    }
    Emit<NarrowText>(file, ch);
  }
  return 1;
}

int CFileBase::ReadCStr(CFileBase *file) { return ReadQuoteStr('\\', '"', file); }

int64_t CFileBase::ReadLeftStr(CFileBase *file, int skip_empty) {
  return LeftStr<NarrowText>(this, file, skip_empty);
}

int64_t CFileBase::Split(CFileBase *file) { return SplitInto<NarrowText>(this, file); }

int CFileBase::SetSplitCharsW(const wchar_t *chars) {
  if (chars) sp_chars_w = chars;
  return 1;
}

int CFileBase::SetDefaultSpCharsW() {
  sp_chars_w = kDefaultSplitCharsW;
  return 1;
}

int CFileBase::IsSpCharW(wchar_t ch) { return IsSplit<WideText>(this, ch); }
int CFileBase::IsEmptyCharW(wchar_t ch) { return IsEmpty<WideText>(ch); }
int CFileBase::SkipEmptyCharsW() { return SkipEmpty<WideText>(this); }
int CFileBase::SkipEmptyCharsW_Reverse() { return SkipEmptyBack<WideText>(this); }

int64_t CFileBase::ReadWordWithEmptyCharW(CFileBase *file) { return WordAt<WideText>(this, file); }
int64_t CFileBase::ReadWordW(CFileBase *file) { return SkippedWord<WideText>(this, file, false); }
int64_t CFileBase::ReadWordWithEmptyCharW_Reverse(CFileBase *file) {
  return WordBack<WideText>(this, file);
}
int64_t CFileBase::ReadWordW_Reverse(CFileBase *file) {
  return SkippedWord<WideText>(this, file, true);
}
int CFileBase::ReadStringW(CFileBase *file) { return StringNear<WideText>(this, file, false); }
int CFileBase::ReadStringW_Reverse(CFileBase *file) {
  return StringNear<WideText>(this, file, true);
}

int CFileBase::ReadLineW(CFileBase *file) { return LineAt<WideText>(this, file); }
int CFileBase::ReadLine_ReverseW() { return LineStart<WideText>(this); }

int CFileBase::ReadLine_ReverseW(CFileBase *file) {
  LineBefore<WideText>(this, file);
  // Walking back always succeeds; only a missing output is a failure.
  return file ? 1 : 0;
}

int CFileBase::ReadLineW(int64_t index, CFileBase *file) {
  ASSERT_RET(file, 0);
  Seek(0);
  for (int64_t n = 0;; n++) {
    if (!ReadLineW(file)) break;
    if (n == index) return 1;
  }
  file->SetSize(0);
  return 0;
}

int64_t CFileBase::ReadLeftStrW(CFileBase *file, int skip_empty) {
  return LeftStr<WideText>(this, file, skip_empty);
}

int64_t CFileBase::SplitW(CFileBase *file) { return SplitInto<WideText>(this, file); }

// ======== comparison =================================================================

namespace {

template <class T>
int Compare(CFileBase *s, CFileBase *file, bool fold) {
  if (file == s) return 0;
  ASSERT_RET(file, 0);
  s->Seek(0);
  file->Seek(0);
  const int32_t mine = Length<T>(s);
  const int32_t theirs = Length<T>(file);
  for (int32_t i = 0; i < mine && i < theirs; i++) {
    UnitOf<T> a, b;
    Take<T>(s, &a);
    Take<T>(file, &b);
    a = Fold<T>(a, fold);
    b = Fold<T>(b, fold);
    if (a != b) return T::Diff(a, b);
  }
  return static_cast<int>(static_cast<int64_t>(mine) - theirs);
}

template <class T>
int BeginsWith(CFileBase *s, CFileBase *file_str, int case_sensitive, int skip_empty) {
  ASSERT_RET(file_str, 0);
  s->Seek(0);
  if (skip_empty) SkipEmpty<T>(s);
  const int32_t n = Length<T>(file_str);
  // The length test takes the size before any skipping.
  if (s->GetSize() / UnitSize<T>() < n) return 0;
  file_str->Seek(0);
  for (int32_t i = 0; i < n; i++) {
    UnitOf<T> a, b;
    Take<T>(s, &a);
    Take<T>(file_str, &b);
    if (Fold<T>(a, !case_sensitive) != Fold<T>(b, !case_sensitive)) return 0;
  }
  return 1;
}

template <class T>
int EndsWith(CFileBase *s, CFileBase *file_str, int case_sensitive, int skip_empty) {
  ASSERT_RET(file_str, 0);
  int64_t n = Length<T>(s);
  const int64_t m = Length<T>(file_str);
  s->Seek(n * UnitSize<T>());
  file_str->Seek(m * UnitSize<T>());
  if (skip_empty) {
    // Stepping back at 0 yields NUL, an empty unit, so a stream of nothing but empty
    // units drives n below 0.
    while (IsEmpty<T>(T::StepBack(s))) {
      if (--n < 0) return 0;
    }
    StepForward<T>(s);
  }
  if (m < 1 || n < 1 || n < m) return 0;
  for (int64_t i = 0; i < m; i++) {
    if (Fold<T>(T::StepBack(s), !case_sensitive) != Fold<T>(T::StepBack(file_str), !case_sensitive))
      return 0;
  }
  return 1;
}

template <class T>
int TrimUnits(CFileBase *s) {
  int64_t last = Length<T>(s) - 1;
  while (last >= 0 && IsEmpty<T>(T::At(s, last))) last--;
  if (last < 0) {
    s->SetSize(0);
    return 1;
  }
  int64_t first = 0;
  while (IsEmpty<T>(T::At(s, first))) first++;
  for (int64_t i = 0; i <= last - first; i++) T::SetAt(s, i, T::At(s, first + i));
  s->SetSize((last - first + 1) * UnitSize<T>());
  return 1;
}

template <class T>
int MapUnits(CFileBase *s, UnitOf<T> (*map)(UnitOf<T>)) {
  const int32_t n = Length<T>(s);
  for (int32_t i = 0; i < n; i++) T::SetAt(s, i, map(T::At(s, i)));
  return 1;
}

// The string forms view the caller's text in place as a read-only CMem.
template <class T>
int CompareText(CFileBase *s, const UnitOf<T> *str, bool fold) {
  ASSERT_RET(str, 0);
  CMem text(str);
  return Compare<T>(s, &text, fold);
}

template <class T>
int TestText(CFileBase *s, const UnitOf<T> *str, int case_sensitive, int skip_empty,
             int (*test)(CFileBase *, CFileBase *, int, int)) {
  ASSERT_RET(str, 0);
  CMem text(str);
  return test(s, &text, case_sensitive, skip_empty);
}

}  // namespace

int CFileBase::StrCmp(CFileBase *file) { return Compare<NarrowText>(this, file, false); }
int CFileBase::StrCmp(const char *str) { return CompareText<NarrowText>(this, str, false); }
int CFileBase::StrICmp(CFileBase *file) { return Compare<NarrowText>(this, file, true); }
int CFileBase::StrICmp(const char *str) { return CompareText<NarrowText>(this, str, true); }

int CFileBase::StartWith(CFileBase *file_str, int case_sensitive, int skip_empty) {
  return BeginsWith<NarrowText>(this, file_str, case_sensitive, skip_empty);
}
int CFileBase::StartWith(const char *str, int case_sensitive, int skip_empty) {
  return TestText<NarrowText>(this, str, case_sensitive, skip_empty, BeginsWith<NarrowText>);
}
int CFileBase::EndWith(CFileBase *file_str, int case_sensitive, int skip_empty) {
  return EndsWith<NarrowText>(this, file_str, case_sensitive, skip_empty);
}
int CFileBase::EndWith(const char *str, int case_sensitive, int skip_empty) {
  return TestText<NarrowText>(this, str, case_sensitive, skip_empty, EndsWith<NarrowText>);
}

int CFileBase::Trim() { return TrimUnits<NarrowText>(this); }
int CFileBase::StrLwr() { return MapUnits<NarrowText>(this, NarrowText::Lower); }
int CFileBase::StrUpr() { return MapUnits<NarrowText>(this, NarrowText::Upper); }

int CFileBase::StrCmpW(CFileBase *file) { return Compare<WideText>(this, file, false); }
int CFileBase::StrCmpW(const wchar_t *str) { return CompareText<WideText>(this, str, false); }
int CFileBase::StrICmpW(CFileBase *file) { return Compare<WideText>(this, file, true); }
int CFileBase::StrICmpW(const wchar_t *str) { return CompareText<WideText>(this, str, true); }

int CFileBase::StartWithW(CFileBase *file_str, int case_sensitive, int skip_empty) {
  return BeginsWith<WideText>(this, file_str, case_sensitive, skip_empty);
}
int CFileBase::StartWithW(const wchar_t *str, int case_sensitive, int skip_empty) {
  return TestText<WideText>(this, str, case_sensitive, skip_empty, BeginsWith<WideText>);
}
int CFileBase::EndWithW(CFileBase *file_str, int case_sensitive, int skip_empty) {
  return EndsWith<WideText>(this, file_str, case_sensitive, skip_empty);
}
int CFileBase::EndWithW(const wchar_t *str, int case_sensitive, int skip_empty) {
  return TestText<WideText>(this, str, case_sensitive, skip_empty, EndsWith<WideText>);
}

int CFileBase::TrimW() { return TrimUnits<WideText>(this); }

int CFileBase::StrLwrW() {
  Seek(0);
  return MapUnits<WideText>(this, WideText::Lower);
}

// ======== search =====================================================================

namespace {

// Compares str with the stream from the offset; the offset ends one unit past the match
// (or at the end when the match reaches it).
template <class T>
bool MatchHere(CFileBase *s, const UnitOf<T> *str, bool fold) {
  UnitOf<T> u;
  Take<T>(s, &u);
  for (;; ++str) {
    if (*str == 0 || Fold<T>(*str, fold) != Fold<T>(u, fold)) return *str == 0;
    if (AtEnd<T>(s)) return str[1] == 0;
    Take<T>(s, &u);
  }
}

template <class T>
bool IsWordUnit(CFileBase *s, int64_t index) {
  return !IsSplit<T>(s, T::At(s, index));
}

// A match of len units at unit index i stands alone, unless it begins with a unit that is
// no word character. Positions outside the stream read as NUL, a boundary.
template <class T>
bool WholeWord(CFileBase *s, int64_t i, int64_t len) {
  if (!IsWordUnit<T>(s, i)) return true;
  if (i > 0 && IsWordUnit<T>(s, i - 1)) return false;
  return !IsWordUnit<T>(s, i + len);
}

// Byte position of the first match at or after the offset (moved up to a unit boundary).
template <class T>
int64_t Search(CFileBase *s, const UnitOf<T> *str, int case_sensitive, int whole_word) {
  if (!str) return -1;
  const int64_t len = T::TextLength(str);
  if (const int64_t partial = s->GetOffset() % UnitSize<T>())
    s->Seek(s->GetOffset() + UnitSize<T>() - partial);
  if (AtEnd<T>(s)) return -1;
  for (;;) {
    const int64_t p = s->GetOffset();
    if (MatchHere<T>(s, str, !case_sensitive) &&
        (!whole_word || WholeWord<T>(s, p / UnitSize<T>(), len)))
      return p;
    s->Seek(p + UnitSize<T>());
    if (AtEnd<T>(s)) return -1;
  }
}

template <class T>
int Replace(CFileBase *s, const UnitOf<T> *str, const UnitOf<T> *new_str, int case_sensitive,
            int whole_word, CFileBase *new_file) {
  ASSERT_RET(new_file, 0);
  ASSERT_TEXT_RET(new_file != s, "new_file != this", 0);
  ASSERT_RET(str, 0);
  const int64_t len = T::TextLength(str) * UnitSize<T>();
  new_file->SetSize(0);
  int64_t p = s->GetOffset();
  if (p > 0) s->WriteToFile(new_file, 0, p);
  // An empty str would match everywhere without moving on: it copies the stream unchanged.
  while (len > 0) {
    s->Seek(p);
    if (s->IsEnd()) return 1;
    const int64_t q = Search<T>(s, str, case_sensitive, whole_word);
    if (q < 0) break;
    s->WriteToFile(new_file, p, q - p);
    T::PutText(new_file, new_str);
    p = q + len;
  }
  s->WriteToFile(new_file, p, s->GetSize() - p);
  return 1;
}

}  // namespace

int64_t CFileBase::SearchStr(const char *str, int case_sensitive, int whole_word) {
  return Search<NarrowText>(this, str, case_sensitive, whole_word);
}

int CFileBase::ReplaceStr(const char *str, const char *new_str, int case_sensitive, int whole_word,
                          CFileBase *new_file) {
  return Replace<NarrowText>(this, str, new_str, case_sensitive, whole_word, new_file);
}

int64_t CFileBase::SearchStrW(const wchar_t *str, int case_sensitive, int whole_word) {
  const int64_t p = Search<WideText>(this, str, case_sensitive, whole_word);
  return p < 0 ? -1 : p / UnitSize<WideText>();
}

int CFileBase::ReplaceStrW(const wchar_t *str, const wchar_t *new_str, int case_sensitive,
                           int whole_word, CFileBase *new_file) {
  return Replace<WideText>(this, str, new_str, case_sensitive, whole_word, new_file);
}

// ======== settings ===================================================================

namespace {

template <class T>
int InList(const UnitOf<T> *str, const UnitOf<T> *list, int case_sensitive) {
  ASSERT_RET(str, 0);
  ASSERT_RET(list, 0);
  CMem items(list);
  T::SetSplitSet(&items, T::Comma());
  CMemScratch item;
  // Nothing is skipped: spaces belong to the items.
  while (WordAt<T>(&items, &item)) {
    const UnitOf<T> *word = T::View(&item);
    if (word[0] != ',' && T::TextCmp(word, str, case_sensitive) == 0) return 1;
  }
  return 0;
}

template <class T>
int KeyValue(CFileBase *s, CFileBase *file_key, const UnitOf<T> *split_chars,
             CFileBase *file_value) {
  ASSERT_RET(file_key && file_value && split_chars, 0);
  file_value->SetSize(0);
  CMemScratch line, word;
  // A byte-order mark an editor wrote before the first key is not part of it.
  CMem mark(T::ByteOrderMark());
  if (!BeginsWith<T>(s, &mark, 1, 0)) s->Seek(0);
  while (LineAt<T>(s, &line)) {
    // The first unit is read, not viewed: a terminated view would overwrite the last unit
    // of a full line buffer.
    if (T::At(&line, 0) == 0) continue;
    line.Seek(0);
    // split_chars ends the key here and names the accepted separators below.
    T::SetSplitSet(&line, split_chars);
    StringNear<T>(&line, &word, false);
    TrimUnits<T>(&word);
    if (Compare<T>(&word, file_key, true) != 0) continue;
    SkippedWord<T>(&line, &word, false);
    if (InList<T>(T::View(&word), split_chars, 0)) {
      LeftStr<T>(&line, file_value, 1);
      return 1;
    }
  }
  return 0;
}

}  // namespace

int CFileBase::ReadKeyValue(CFileBase *file_key, const char *split_chars, CFileBase *file_value) {
  return KeyValue<NarrowText>(this, file_key, split_chars, file_value);
}

int CFileBase::ReadKeyValue(const char *key, CFileBase *file_value) {
  ASSERT_RET(key && file_value, 0);
  CMem key_text(key);
  return KeyValue<NarrowText>(this, &key_text, NarrowText::KeySeparators(), file_value);
}

int CFileBase::InStrList(const char *str, const char *list, int case_sensitive) {
  return InList<NarrowText>(str, list, case_sensitive);
}

int CFileBase::ReadKeyValueW(CFileBase *file_key, const wchar_t *split_chars,
                             CFileBase *file_value) {
  return KeyValue<WideText>(this, file_key, split_chars, file_value);
}

int CFileBase::ReadKeyValueW(const wchar_t *key, CFileBase *file_value) {
  ASSERT_RET(key, 0);
  CMem key_text(key);
  return KeyValue<WideText>(this, &key_text, WideText::KeySeparators(), file_value);
}

int CFileBase::InStrListW(const wchar_t *str, const wchar_t *list, int case_sensitive) {
  return InList<WideText>(str, list, case_sensitive);
}
