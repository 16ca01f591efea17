// The text tools of CFileBase: tokenizer, comparison, search and replace, key-value
// settings. Each tool is written once over its unit (a byte, or a 4-byte wide unit) and
// reaches the data only through the virtual operations and the character primitives, so
// it behaves the same on every stream. Character encodings live in their own unit.
#include "common/filebase.h"
#include "common/filebase_span_internal.h"
#include "common/mem.h"
#include "common/text_traits_internal.h"
#include "common/mem_internal.h"

namespace {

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
void Emit(UnitSink &out, UnitOf<T> u) {
  out.PutUnit(&u, T::kUnit);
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
  return filebase_is_empty_unit(u);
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

template <class T>
using Cursor = StreamCursor<UnitOf<T>>;

// Runs tool on a cursor over s: one that sees the spans of a library stream, or, for any
// other stream, one with the span handling compiled out (the same tool code both ways).
template <class T, class Tool>
auto OnCursor(CFileBase *s, Tool tool) {
  const FileSpanKind kind = filebase_span_kind(s);
  if (kind != kSpanNone) {
    StreamCursor<UnitOf<T>> in(s, kind);
    return tool(in);
  }
  StreamCursor<UnitOf<T>, false> in(s);
  return tool(in);
}

template <class T>
UnitOf<T> UnitIn(const char *run, int64_t i) {
  UnitOf<T> u;
  Cursor<T>::Load(&u, run + i * T::kUnit);
  return u;
}

// Index of the first unit u among the n units at run, or n.
template <class T>
int64_t FindUnit(const char *run, int64_t n, UnitOf<T> u) {
  if (T::kUnit == 1) {
    const void *hit = n > 0 ? crt_memchr(run, u, static_cast<size_t>(n)) : nullptr;
    return hit ? static_cast<const char *>(hit) - run : n;
  }
  for (int64_t i = 0; i < n; i++) {
    if (UnitIn<T>(run, i) == u) return i;
  }
  return n;
}

// The index of the first byte of w (eight bytes as they lie in memory) that is not zero; w
// is not zero.
inline int64_t FirstByteSet(uint64_t w) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return __builtin_ctzll(w) / 8;
#else
  return __builtin_clzll(w) / 8;
#endif
}

typedef char SixteenBytes __attribute__((vector_size(16)));

// The sixteen bytes at p, each all ones where it is a line feed or a carriage return.
inline SixteenBytes LineBreakBytes(const char *p) {
  SixteenBytes v;
  __builtin_memcpy(&v, p, 16);
  return (v == '\n') | (v == '\r');
}

// Index of the first line feed or carriage return among the n units at run, or n: one pass
// where a line feed and then a carriage return in the line would take two. Bytes are
// looked at thirty-two a step on x86, where one instruction gathers sixteen results into
// bits, sixteen a step elsewhere.
template <class T>
int64_t FindLineBreak(const char *run, int64_t n) {
  int64_t i = 0;
  if (T::kUnit == 1) {
#if defined(__SSE2__)
    for (; i + 32 <= n; i += 32) {
      const unsigned bits =
          static_cast<unsigned>(__builtin_ia32_pmovmskb128(LineBreakBytes(run + i))) |
          static_cast<unsigned>(__builtin_ia32_pmovmskb128(LineBreakBytes(run + i + 16))) << 16;
      if (bits) return i + __builtin_ctz(bits);
    }
#else
    for (; i + 16 <= n; i += 16) {
      const SixteenBytes hit = LineBreakBytes(run + i);
      uint64_t half[2];
      __builtin_memcpy(half, &hit, 16);
      if (half[0]) return i + FirstByteSet(half[0]);
      if (half[1]) return i + 8 + FirstByteSet(half[1]);
    }
#endif
  }
  for (; i < n; i++) {
    const UnitOf<T> u = UnitIn<T>(run, i);
    if (u == '\n' || u == '\r') return i;
  }
  return n;
}

// Units the test accepts at the start (forward) or the end (backward) of the n at run.
template <class T, class Test>
int64_t CountWhile(const char *run, int64_t n, bool backward, Test test) {
  int64_t k = 0;
  while (k < n && test(UnitIn<T>(run, backward ? n - 1 - k : k))) k++;
  return k;
}

// The split test of one stream's set: a table of the units below 256, the set itself for
// the rest of the wide units. The table is copied from the one this thread last filled
// when its set held the same units: a stream reads word after word with one set, and
// comparing the set costs less than filling the table again. A test keeps its own copy, so
// that a tool run from inside another (an output's Write, a log printer) cannot change it,
// unless shared: for a tool that calls no code but the library's own while it holds it.
template <class T>
class SplitTest {
 public:
  explicit SplitTest(CFileBase *s, bool shared = false) : SplitTest(T::SplitSet(s), shared) {}
  explicit SplitTest(const UnitOf<T> *set, bool shared = false) : set_(set) {
    // The default set is constant text: its table is filled once and never compared.
    static thread_local Table last, fixed;
    Table *held = &last;
    if (set_ == T::DefaultSplitSet()) {
      held = &fixed;
      if (!fixed.kept) fixed.Fill(set_);
    } else if (!last.Holds(set_)) {
      last.Fill(set_);
    }
    table_ = held->small;
    if (!shared) {
      crt_memcpy(small_, held->small, sizeof small_);
      table_ = small_;
    }
    has_large_ = held->has_large;
  }
  bool operator()(UnitOf<T> u) const {
    if (InTable(u)) return table_[Index(u)] != 0;
    if (!has_large_) return false;
    for (const UnitOf<T> *p = set_; *p; ++p) {
      if (*p == u) return true;
    }
    return false;
  }

 private:
  // A filled table with the set it was filled from; a set longer than the copy is never
  // matched.
  struct Table {
    static const int64_t kMaxSet = 64;
    bool kept;
    bool has_large;
    unsigned char small[256];
    UnitOf<T> set[kMaxSet + 1];

    bool Holds(const UnitOf<T> *s) const { return kept && T::TextCmp(s, set, 1) == 0; }
    void Fill(const UnitOf<T> *s) {
      crt_memset(small, 0, sizeof small);
      small[0] = small[static_cast<unsigned char>('\n')] = 1;
      has_large = false;
      for (const UnitOf<T> *p = s; *p; ++p) {
        if (InTable(*p)) {
          small[Index(*p)] = 1;
        } else {
          has_large = true;
        }
      }
      const int64_t n = T::TextLength(s);
      kept = n <= kMaxSet;
      if (kept) crt_memcpy(set, s, static_cast<int>((n + 1) * T::kUnit));
    }
  };
  static bool InTable(UnitOf<T> u) { return T::kUnit == 1 || (u >= 0 && u < 256); }
  static size_t Index(UnitOf<T> u) {
    return T::kUnit == 1 ? static_cast<unsigned char>(u) : static_cast<size_t>(u);
  }
  const UnitOf<T> *set_;
  const unsigned char *table_;
  bool has_large_ = false;
  unsigned char small_[256];
};

// Units by index, as CharAt and SetChar (or their wide twins) reach them, without moving
// the offset: from memory where the stream holds the unit (and, for a change, where writing
// it in place is what a Write would do), through the stream otherwise.
template <class T>
class UnitsAt {
 public:
  explicit UnitsAt(CFileBase *s) : s_(s), visible_(filebase_span_visible(s)) {}
  UnitOf<T> Get(int64_t i) {
    const char *p = Find(i);
    if (!p) return T::At(s_, i);
    return UnitIn<T>(p, 0);
  }
  void Set(int64_t i, UnitOf<T> u) {
    char *p = Find(i);
    if (p && span_.writable) {
      crt_memcpy(p, &u, T::kUnit);
    } else {
      T::SetAt(s_, i, u);
    }
  }
  // Set(to + i, Get(from + i)) for i from 0 up to count - 1, with to <= from: one move in
  // memory when a writable span holds both ranges.
  void Move(int64_t to, int64_t from, int64_t count) {
    if (count <= 0) return;
    char *last = Find(from + count - 1);
    char *dst = last && span_.writable ? last - (from + count - 1 - to) * T::kUnit : nullptr;
    if (dst && dst >= span_.lo) {
      crt_memmove(dst, last - (count - 1) * T::kUnit, static_cast<int>(count * T::kUnit));
      return;
    }
    for (int64_t i = 0; i < count; i++) Set(to + i, Get(from + i));
  }

 private:
  char *Find(int64_t i) {
    if (!visible_ || i < 0 || i > INT64_MAX / T::kUnit - 1) return nullptr;
    const int64_t pos = i * T::kUnit;
    if (!has_span_ || pos < span_.off - (span_.at - span_.lo) ||
        pos + T::kUnit > span_.off + (span_.hi - span_.at)) {
      has_span_ = filebase_span_at(s_, pos, T::kUnit, &span_);
      if (!has_span_ || span_.hi - span_.at < T::kUnit) return nullptr;
    }
    return span_.at + (pos - span_.off);
  }
  CFileBase *s_;
  bool visible_;
  bool has_span_ = false;
  FileSpan span_ = {nullptr, nullptr, nullptr, 0, false, false};
};

// ======== tokenizer ==================================================================

template <class T, class C>
int SkipEmpty(C &in) {
  for (;;) {
    int64_t n;
    const char *run = in.Run(&n);
    const int64_t k = CountWhile<T>(run, n, false, IsEmpty<T>);
    in.Skip(k);
    if (k < n) return 1;
    if (k > 0) continue;
    UnitOf<T> u;
    if (in.AtEnd() || !in.Next(&u)) return 1;
    if (!IsEmpty<T>(u)) {
      in.Back();
      return 1;
    }
  }
}

template <class T, class C>
int SkipEmptyBack(C &in) {
  for (;;) {
    int64_t n;
    const char *run = in.RunBack(&n);
    const int64_t k = CountWhile<T>(run, n, true, IsEmpty<T>);
    in.SkipBack(k);
    if (k < n) return 1;
    if (k > 0) continue;
    if (in.Offset() <= 0) return 1;
    if (!IsEmpty<T>(in.Back())) {
      UnitOf<T> u;
      in.Next(&u);
      return 1;
    }
  }
}

// The units of a word held in memory at the offset go out as one piece; a unit at a time
// through the stream where nothing is held.
template <class T, class C>
int64_t WordAt(C &in, CFileBase *file) {
  ASSERT_RET(file, 0);
  UnitSink out(file);
  out.Clear();
  if (in.AtEnd()) return 0;
  const SplitTest<T> split(in.Stream(), in.OnBlock() && out.OnBlock());
  auto word = [&split](UnitOf<T> u) { return !split(u); };
  int64_t count = 0;
  for (;;) {
    int64_t n;
    const char *run = in.Run(&n);
    const int64_t k = CountWhile<T>(run, n, false, word);
    if (k > 0) {
      out.Put(run, k * T::kUnit, T::kUnit);
      in.Skip(k);
      count += k;
      if (k < n || in.AtEnd()) return count;
      continue;
    }
    UnitOf<T> u;
    if (!in.Next(&u)) return count;
    if (count == 0) {
      if (u == 0) return 0;
      if (split(u)) {
        Emit<T>(out, u);
        return 1;
      }
    } else if (split(u)) {
      in.Back();
      return count;
    }
    Emit<T>(out, u);
    count++;
    if (in.AtEnd()) return count;
  }
}

// Walks back over the word ending at the offset, writing it last unit first, then puts the
// output into reading order.
template <class T, class C>
int64_t WordBack(C &in, CFileBase *file) {
  ASSERT_RET(file, 0);
  UnitSink out(file);
  out.Clear();
  if (in.Offset() <= 0) return 0;
  const SplitTest<T> split(in.Stream());
  auto word = [&split](UnitOf<T> u) { return !split(u); };
  UnitOf<T> u = in.Back();
  if (u == 0) return 0;
  if (split(u)) {
    Emit<T>(out, u);
    return 1;
  }
  int64_t count = 0;
  for (;;) {
    Emit<T>(out, u);
    count++;
    int64_t n;
    const char *run = in.RunBack(&n);
    const int64_t k = CountWhile<T>(run, n, true, word);
    for (int64_t i = 1; i <= k; i++) Emit<T>(out, UnitIn<T>(run, n - i));
    in.SkipBack(k);
    count += k;
    if (k < n || in.Offset() <= 0) break;
    u = in.Back();
    if (split(u)) {
      in.Next(&u);
      break;
    }
  }
  T::ReverseUnits(file, 0, file->GetOffset() / UnitSize<T>() - 1);
  return count;
}

template <class T, class C>
int64_t SkippedWord(C &in, CFileBase *file, bool backward) {
  if (backward) {
    SkipEmptyBack<T>(in);
    return WordBack<T>(in, file);
  }
  SkipEmpty<T>(in);
  return WordAt<T>(in, file);
}

// The nearest word of word characters, passing over lone split characters.
template <class T, class C>
int StringNear(C &in, CFileBase *file, bool backward) {
  for (;;) {
    if (SkippedWord<T>(in, file, backward) == 0) return 0;
    file->Seek(0);
    UnitOf<T> first;
    Take<T>(file, &first);
    if (!IsSplit<T>(in.Stream(), first)) return 1;
  }
}

template <class T, class C>
int LineAt(C &in, CFileBase *file) {
  ASSERT_RET(file, 0);
  if (in.AtEnd()) return 0;
  UnitSink out(file);
  out.Clear();
  const bool seen = in.Visible();
  for (;;) {
    // The units held in memory up to the line feed go out between carriage returns as
    // whole pieces.
    int64_t n;
    if (const char *run = seen ? in.Run(&n) : nullptr) {
      int64_t k = 0, b;
      for (;; k = b + 1) {
        b = k + FindLineBreak<T>(run + k * T::kUnit, n - k);
        if (b > k) out.Put(run + k * T::kUnit, (b - k) * T::kUnit, T::kUnit);
        if (b == n || UnitIn<T>(run, b) == '\n') break;
      }
      if (b < n) {
        in.Skip(b + 1);
        return 1;
      }
      in.Skip(n);
      if (in.AtEnd()) return 1;
      continue;
    }
    // Unit by unit where nothing is held in memory; on a stream that shows nothing, to the
    // end of the line.
    UnitOf<T> u;
    do {
      if (!in.Next(&u)) return 0;
      if (u == '\n') return 1;
      if (u != '\r') Emit<T>(out, u);
      if (in.AtEnd()) return 1;
    } while (!seen);
  }
}

// Moves to the start of the line that ends at the offset; only the offset changes.
template <class T, class C>
int LineStart(C &in) {
  UnitOf<T> u;
  if (in.Offset() > 0 && in.Back() != '\n') in.Next(&u);
  for (;;) {
    int64_t n;
    const char *run = in.RunBack(&n);
    const int64_t k = CountWhile<T>(run, n, true, [](UnitOf<T> v) { return v != '\n'; });
    in.SkipBack(k);
    if (k < n) return 1;
    if (k > 0) continue;
    if (in.Offset() <= 0) return 1;
    if (in.Back() == '\n') {
      in.Next(&u);
      return 1;
    }
  }
}

template <class T, class C>
int LineBefore(C &in, CFileBase *file) {
  LineStart<T>(in);
  const int64_t start = in.Offset();
  const int ret = LineAt<T>(in, file);
  in.Sync();
  in.Stream()->Seek(start);
  return ret;
}

template <class T, class C>
int64_t LeftStr(C &in, CFileBase *file, int skip_empty) {
  ASSERT_RET(file, 0);
  file->SetSize(0);
  if (skip_empty) SkipEmpty<T>(in);
  in.Sync();
  CFileBase *s = in.Stream();
  const int64_t start = s->GetOffset();
  return s->WriteToFile(file, start, s->GetSize() - start);
}

template <class T, class C>
int64_t SplitInto(C &in, CFileBase *file) {
  ASSERT_RET(file, 0);
  UnitSink out(file);
  out.Clear();
  in.Stream()->Seek(0);
  const SplitTest<T> split(in.Stream());
  auto word = [&split](UnitOf<T> u) { return !split(u); };
  int64_t count = 0;
  for (;;) {
    int64_t n;
    const char *run = in.Run(&n);
    const int64_t k = CountWhile<T>(run, n, false, word);
    out.Put(run, k * T::kUnit, T::kUnit);
    in.Skip(k);
    if (k > 0 && k == n) continue;
    UnitOf<T> u;
    if (in.AtEnd() || !in.Next(&u)) return count;
    if (split(u)) {
      u = '\n';
      count++;
    }
    Emit<T>(out, u);
  }
}

// Up to the first unescaped end unit (consumed, not stored); escapes are copied.
template <class T, class C>
int QuoteStr(C &in, UnitOf<T> escape, UnitOf<T> end, CFileBase *file) {
  ASSERT_RET(file, 0);
  UnitSink out(file);
  out.Clear();
  auto plain = [escape, end](UnitOf<T> u) { return u != escape && u != end; };
  for (;;) {
    int64_t n;
    const char *run = in.Run(&n);
    const int64_t k = CountWhile<T>(run, n, false, plain);
    out.Put(run, k * T::kUnit, T::kUnit);
    in.Skip(k);
    if (k > 0 && k == n) continue;
    UnitOf<T> u;
    if (in.AtEnd() || !in.Next(&u)) return 1;
    if (u == escape) {
      // The escape and whatever follows it are copied as they are.
      Emit<T>(out, u);
      if (!in.Next(&u)) return 1;
    } else if (u == end) {
      return 1;
    }
    Emit<T>(out, u);
  }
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
int CFileBase::SkipEmptyChars() {
  return OnCursor<NarrowText>(this, [&](auto &in) { return SkipEmpty<NarrowText>(in); });
}
int CFileBase::SkipEmptyChars_Reverse() {
  return OnCursor<NarrowText>(this, [&](auto &in) { return SkipEmptyBack<NarrowText>(in); });
}

int64_t CFileBase::ReadWordWithEmptyChar(CFileBase *file) {
  return OnCursor<NarrowText>(this, [&](auto &in) { return WordAt<NarrowText>(in, file); });
}
int64_t CFileBase::ReadWord(CFileBase *file) {
  return OnCursor<NarrowText>(this,
                           [&](auto &in) { return SkippedWord<NarrowText>(in, file, false); });
}
int64_t CFileBase::ReadWordWithEmptyChar_Reverse(CFileBase *file) {
  return OnCursor<NarrowText>(this, [&](auto &in) { return WordBack<NarrowText>(in, file); });
}
int64_t CFileBase::ReadWord_Reverse(CFileBase *file) {
  return OnCursor<NarrowText>(this,
                           [&](auto &in) { return SkippedWord<NarrowText>(in, file, true); });
}
int CFileBase::ReadString(CFileBase *file) {
  return OnCursor<NarrowText>(this,
                           [&](auto &in) { return StringNear<NarrowText>(in, file, false); });
}
int CFileBase::ReadString_Reverse(CFileBase *file) {
  return OnCursor<NarrowText>(this,
                           [&](auto &in) { return StringNear<NarrowText>(in, file, true); });
}

int CFileBase::ReadLine(CFileBase *file) {
  return OnCursor<NarrowText>(this, [&](auto &in) { return LineAt<NarrowText>(in, file); });
}
int CFileBase::ReadLine_Reverse() {
  return OnCursor<NarrowText>(this, [&](auto &in) { return LineStart<NarrowText>(in); });
}
int CFileBase::ReadLine_Reverse(CFileBase *file) {
  return OnCursor<NarrowText>(this, [&](auto &in) { return LineBefore<NarrowText>(in, file); });
}

int CFileBase::Dump() {
  CMemScratch line;
  const int64_t saved = GetOffset();
  Seek(0);
  while (ReadLine(&line)) LOCATED_MSG("%s", line.CStr());
  Seek(saved);
  return 1;
}

int CFileBase::ReadQuoteStr(char escape, char end, CFileBase *file) {
  return OnCursor<NarrowText>(this,
                           [&](auto &in) { return QuoteStr<NarrowText>(in, escape, end, file); });
}

int CFileBase::ReadCStr(CFileBase *file) { return ReadQuoteStr('\\', '"', file); }

int64_t CFileBase::ReadLeftStr(CFileBase *file, int skip_empty) {
  return OnCursor<NarrowText>(this,
                           [&](auto &in) { return LeftStr<NarrowText>(in, file, skip_empty); });
}

int64_t CFileBase::Split(CFileBase *file) {
  return OnCursor<NarrowText>(this, [&](auto &in) { return SplitInto<NarrowText>(in, file); });
}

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
int CFileBase::SkipEmptyCharsW() {
  return OnCursor<WideText>(this, [&](auto &in) { return SkipEmpty<WideText>(in); });
}
int CFileBase::SkipEmptyCharsW_Reverse() {
  return OnCursor<WideText>(this, [&](auto &in) { return SkipEmptyBack<WideText>(in); });
}

int64_t CFileBase::ReadWordWithEmptyCharW(CFileBase *file) {
  return OnCursor<WideText>(this, [&](auto &in) { return WordAt<WideText>(in, file); });
}
int64_t CFileBase::ReadWordW(CFileBase *file) {
  return OnCursor<WideText>(this, [&](auto &in) { return SkippedWord<WideText>(in, file, false); });
}
int64_t CFileBase::ReadWordWithEmptyCharW_Reverse(CFileBase *file) {
  return OnCursor<WideText>(this, [&](auto &in) { return WordBack<WideText>(in, file); });
}
int64_t CFileBase::ReadWordW_Reverse(CFileBase *file) {
  return OnCursor<WideText>(this, [&](auto &in) { return SkippedWord<WideText>(in, file, true); });
}
int CFileBase::ReadStringW(CFileBase *file) {
  return OnCursor<WideText>(this, [&](auto &in) { return StringNear<WideText>(in, file, false); });
}
int CFileBase::ReadStringW_Reverse(CFileBase *file) {
  return OnCursor<WideText>(this, [&](auto &in) { return StringNear<WideText>(in, file, true); });
}

int CFileBase::ReadLineW(CFileBase *file) {
  return OnCursor<WideText>(this, [&](auto &in) { return LineAt<WideText>(in, file); });
}
int CFileBase::ReadLine_ReverseW() {
  return OnCursor<WideText>(this, [&](auto &in) { return LineStart<WideText>(in); });
}

int CFileBase::ReadLine_ReverseW(CFileBase *file) {
  OnCursor<WideText>(this, [&](auto &in) { return LineBefore<WideText>(in, file); });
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
  return OnCursor<WideText>(this,
                           [&](auto &in) { return LeftStr<WideText>(in, file, skip_empty); });
}

int64_t CFileBase::SplitW(CFileBase *file) {
  return OnCursor<WideText>(this, [&](auto &in) { return SplitInto<WideText>(in, file); });
}

// ======== comparison =================================================================

namespace {

// The index of the first of the n bytes at a and b that differ, or n: eight bytes a step.
// With padded, both hold 8 bytes readable from every step's start, so that the last step
// reads a whole word too (the bytes past n masked off).
[[gnu::always_inline]] inline int64_t FirstByteDifference(const char *a, const char *b, int64_t n, bool padded) {
  int64_t i = 0;
  for (; i + 8 <= n || (padded && i < n); i += 8) {
    uint64_t x, y;
    __builtin_memcpy(&x, a + i, 8);
    __builtin_memcpy(&y, b + i, 8);
    uint64_t diff = x ^ y;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (n - i < 8) diff &= (uint64_t{1} << (8 * (n - i))) - 1;
#else
    if (n - i < 8) diff &= ~(~uint64_t{0} >> (8 * (n - i)));
#endif
    if (diff) return i + FirstByteSet(diff);
  }
  if (padded) return n;
  while (i < n && a[i] == b[i]) i++;
  return i;
}

// The index of the first of the m units at ra and rb that differ (after folding), or m.
template <class T>
int64_t RunDifference(const char *ra, const char *rb, int64_t m, bool fold) {
  int64_t j = 0;
  if (T::kUnit == 1 && !fold && crt_memcmp(ra, rb, static_cast<int>(m)) == 0) j = m;
  // Equal units fold equal, so only differing ones are folded.
  for (; j < m; j++) {
    const UnitOf<T> x = UnitIn<T>(ra, j), y = UnitIn<T>(rb, j);
    if (x != y && Fold<T>(x, fold) != Fold<T>(y, fold)) break;
  }
  return j;
}

// Compares up to limit units of a and b from their offsets, both read alike (a unit that
// cannot be read counts as NUL); runs both hold in memory are compared there. The index of
// the first difference, with both cursors just after it and the two units in *ua and *ub,
// or limit.
template <class T, class A, class B>
int64_t FirstDifference(A &a, B &b, int64_t limit, bool fold, UnitOf<T> *ua,
                        UnitOf<T> *ub) {
  for (int64_t i = 0; i < limit;) {
    int64_t na, nb;
    const char *ra = a.Run(&na);
    const char *rb = b.Run(&nb);
    int64_t m = na < nb ? na : nb;
    if (m > limit - i) m = limit - i;
    if (m > 0) {
      const int64_t j = RunDifference<T>(ra, rb, m, fold);
      if (j < m) {
        *ua = Fold<T>(UnitIn<T>(ra, j), fold);
        *ub = Fold<T>(UnitIn<T>(rb, j), fold);
        a.Skip(j + 1);
        b.Skip(j + 1);
        return i + j;
      }
      a.Skip(m);
      b.Skip(m);
      i += m;
      continue;
    }
    a.Next(ua);
    b.Next(ub);
    *ua = Fold<T>(*ua, fold);
    *ub = Fold<T>(*ub, fold);
    if (*ua != *ub) return i;
    i++;
  }
  return limit;
}

template <class T>
int Compare(CFileBase *s, CFileBase *file, bool fold) {
  if (file == s) return 0;
  ASSERT_RET(file, 0);
  s->Seek(0);
  file->Seek(0);
  const int32_t mine = Length<T>(s);
  const int32_t theirs = Length<T>(file);
  // Two texts held whole in their blocks (the string type's usual case) are compared there,
  // without the cursors' span look-ups; both offsets end after the units compared.
  FileSpan ba, bb;
  if (filebase_span_block(s, &ba) && filebase_span_block(file, &bb)) {
    const int32_t n = mine < theirs ? mine : theirs;
    const int64_t j = n > 0 ? RunDifference<T>(ba.lo, bb.lo, n, fold) : 0;
    const int64_t end = (j < n ? j + 1 : j) * T::kUnit;
    s->Seek(end);
    file->Seek(end);
    if (j < n)
      return T::Diff(Fold<T>(UnitIn<T>(ba.lo, j), fold), Fold<T>(UnitIn<T>(bb.lo, j), fold));
    return static_cast<int>(static_cast<int64_t>(mine) - theirs);
  }
  Cursor<T> a(s), b(file);
  UnitOf<T> ua, ub;
  if (FirstDifference<T>(a, b, mine < theirs ? mine : theirs, fold, &ua, &ub) <
      (mine < theirs ? mine : theirs))
    return T::Diff(ua, ub);
  return static_cast<int>(static_cast<int64_t>(mine) - theirs);
}

template <class T>
int BeginsWith(CFileBase *s, CFileBase *file_str, int case_sensitive, int skip_empty) {
  ASSERT_RET(file_str, 0);
  s->Seek(0);
  Cursor<T> a(s);
  if (skip_empty) SkipEmpty<T>(a);
  const int32_t n = Length<T>(file_str);
  // The length test takes the size before any skipping.
  if (s->GetSize() / UnitSize<T>() < n) return 0;
  file_str->Seek(0);
  Cursor<T> b(file_str);
  UnitOf<T> ua, ub;
  return FirstDifference<T>(a, b, n, !case_sensitive, &ua, &ub) == n ? 1 : 0;
}

template <class T>
int EndsWith(CFileBase *s, CFileBase *file_str, int case_sensitive, int skip_empty) {
  ASSERT_RET(file_str, 0);
  int64_t n = Length<T>(s);
  const int64_t m = Length<T>(file_str);
  s->Seek(n * UnitSize<T>());
  file_str->Seek(m * UnitSize<T>());
  Cursor<T> a(s), b(file_str);
  if (skip_empty) {
    // Stepping back at 0 yields NUL, an empty unit, so a stream of nothing but empty
    // units drives n below 0.
    while (IsEmpty<T>(a.Back())) {
      if (--n < 0) return 0;
    }
    UnitOf<T> u;
    a.Next(&u);
  }
  if (m < 1 || n < 1 || n < m) return 0;
  for (int64_t i = 0; i < m; i++) {
    if (Fold<T>(a.Back(), !case_sensitive) != Fold<T>(b.Back(), !case_sensitive)) return 0;
  }
  return 1;
}

template <class T>
int TrimUnits(CFileBase *s) {
  UnitsAt<T> units(s);
  int64_t last = Length<T>(s) - 1;
  while (last >= 0 && IsEmpty<T>(units.Get(last))) last--;
  if (last < 0) {
    s->SetSize(0);
    return 1;
  }
  int64_t first = 0;
  while (IsEmpty<T>(units.Get(first))) first++;
  units.Move(0, first, last - first + 1);
  s->SetSize((last - first + 1) * UnitSize<T>());
  return 1;
}

template <class T>
int MapUnits(CFileBase *s, UnitOf<T> (*map)(UnitOf<T>)) {
  UnitsAt<T> units(s);
  const int32_t n = Length<T>(s);
  for (int32_t i = 0; i < n; i++) units.Set(i, map(units.Get(i)));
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

// Index of the first of the n candidates at run (each with len units after it held) where
// the len units of str match, or n.
template <class T>
int64_t FirstMatch(const char *run, int64_t n, const UnitOf<T> *str, int64_t len, bool fold) {
  if (T::kUnit == 1 && !fold) {
    const void *hit =
        crt_memmem(run, static_cast<size_t>(n - 1 + len), str, static_cast<size_t>(len));
    return hit ? static_cast<const char *>(hit) - run : n;
  }
  const UnitOf<T> first = Fold<T>(str[0], fold);
  // Over many narrow candidates, the bytes that fold to the first unit are found once with
  // the folding itself, then looked up.
  unsigned char starts[256];
  const bool table = T::kUnit == 1 && n >= 256;
  if (table) {
    for (int b = 0; b < 256; b++)
      starts[b] = Fold<T>(static_cast<UnitOf<T>>(b), fold) == first ? 1 : 0;
  }
  for (int64_t c = 0; c < n; c++) {
    const UnitOf<T> u = UnitIn<T>(run, c);
    if (table ? !starts[static_cast<unsigned char>(u)] : Fold<T>(u, fold) != first) continue;
    if (RunDifference<T>(run + (c + 1) * T::kUnit, reinterpret_cast<const char *>(str + 1),
                         len - 1, fold) == len - 1)
      return c;
  }
  return n;
}

// Byte position of the first match at or after the offset (moved up to a unit boundary).
// Candidates whose match and the unit after it are held in memory are tried there; the
// others, and whole-word tests, through the stream.
template <class T>
int64_t Search(CFileBase *s, const UnitOf<T> *str, int case_sensitive, int whole_word) {
  if (!str) return -1;
  const int64_t len = T::TextLength(str);
  if (const int64_t partial = s->GetOffset() % UnitSize<T>())
    s->Seek(s->GetOffset() + UnitSize<T>() - partial);
  if (AtEnd<T>(s)) return -1;
  Cursor<T> in(s);
  for (;;) {
    int64_t n;
    const char *run = in.Run(&n);
    if (n > len) {
      const int64_t candidates = n - len;
      const int64_t c =
          len > 0 ? FirstMatch<T>(run, candidates, str, len, !case_sensitive) : 0;
      if (c == candidates) {
        in.Skip(candidates);
        continue;
      }
      // Matched: the offset goes one unit past it, as the comparison reads that far.
      const int64_t p = in.Offset() + c * UnitSize<T>();
      in.Skip(c + len + 1);
      in.Sync();
      if (!whole_word || WholeWord<T>(s, p / UnitSize<T>(), len)) return p;
      s->Seek(p + UnitSize<T>());
      if (AtEnd<T>(s)) return -1;
      continue;
    }
    in.Sync();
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

// Bytes the comparison at a candidate reads of the len pattern bytes at pat: up to the
// first difference, or all of them.
int64_t BytesCompared(const char *here, const char *pat, int64_t len) {
  const int64_t k = RunDifference<NarrowText>(here, pat, len, false);
  return k < len ? k + 1 : len;
}

}  // namespace

int64_t CFileBase::SearchBin(CFileBase *file_bin) {
  ASSERT_RET(file_bin, 0);
  file_bin->Seek(0);
  // A pattern held whole in one run of memory is looked for with crt_memmem over the runs
  // of this stream that hold the candidate and all its bytes; the rest byte by byte.
  const int64_t len = file_bin->GetSize();
  const char *pat = nullptr;
  if (len > 0) {
    Cursor<NarrowText> at_start(file_bin);  // only looks: the pattern's offset stays 0
    int64_t held;
    const char *run = at_start.Run(&held);
    if (held == len) pat = run;
  }
  Cursor<NarrowText> in(this);
  for (;;) {
    int64_t n;
    const char *run = pat ? in.Run(&n) : nullptr;
    if (pat && n >= len) {
      const void *hit = crt_memmem(run, static_cast<size_t>(n), pat, static_cast<size_t>(len));
      const int64_t c = hit ? static_cast<const char *>(hit) - run : n - len + 1;
      const int64_t candidate = in.Offset() + c;
      // The pattern is left where the last comparison stopped reading it.
      file_bin->Seek(hit ? len : BytesCompared(run + c - 1, pat, len));
      in.Skip(hit ? c + len : c);
      if (hit) return candidate;
      continue;
    }
    in.Sync();
    if (IsEnd()) return -1;
    int64_t candidate = GetOffset();
    file_bin->Seek(0);
    // The comparison at a candidate stops at its first differing byte, so the first
    // candidate that matches is the leftmost match.
    bool matched = true;
    while (matched && !file_bin->IsEnd()) {
      if (IsEnd()) {
        matched = false;
      } else {
        unsigned char want = static_cast<unsigned char>(file_bin->Getc());
        matched = static_cast<unsigned char>(Getc()) == want;
      }
    }
    if (matched) return candidate;
    Seek(candidate + 1);
  }
}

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

// Units that fit in a scratch string (a line, a word, a list item), and the units the
// terminated view of one that took n of them shows (a full one loses its last unit).
template <class T>
constexpr int64_t ScratchUnits() {
  return FILEBASE_LINE_BUF_SIZE / T::kUnit;
}

template <class T>
int64_t ViewedUnits(int64_t n) {
  return n < ScratchUnits<T>() ? n : ScratchUnits<T>() - 1;
}

// 1 when the len units at str equal an item of the comma list, read in place as the word
// reader takes items into a scratch string: the runs between commas, a line feed standing
// alone, each compared as far as the scratch string's view shows it.
template <class T>
int InItems(const char *str, int64_t len, const UnitOf<T> *list, int case_sensitive) {
  for (const UnitOf<T> *p = list; *p;) {
    if (*p == ',') {
      p++;
      continue;
    }
    const UnitOf<T> *q = p + 1;
    if (*p != '\n') {
      while (*q && *q != ',' && *q != '\n') q++;
    }
    if (ViewedUnits<T>(q - p) == len &&
        RunDifference<T>(reinterpret_cast<const char *>(p), str, len, !case_sensitive) == len)
      return 1;
    p = q;
  }
  return 0;
}

template <class T>
int InList(const UnitOf<T> *str, const UnitOf<T> *list, int case_sensitive) {
  ASSERT_RET(str, 0);
  ASSERT_RET(list, 0);
  return InItems<T>(reinterpret_cast<const char *>(str), T::TextLength(str), list,
                    case_sensitive);
}

// The separator test of the tokenizing reader below: the list read with the word reader.
template <class T>
int InListByWords(const UnitOf<T> *str, const UnitOf<T> *list) {
  CMem items(list);
  T::SetSplitSet(&items, T::Comma());
  CMemScratch item;
  Cursor<T> in(&items);
  // Nothing is skipped: spaces belong to the items.
  while (WordAt<T>(in, &item)) {
    const UnitOf<T> *word = T::View(&item);
    if (word[0] != ',' && T::TextCmp(word, str, 0) == 0) return 1;
  }
  return 0;
}

// A stream the library cannot see into: each line read into the line buffer and tokenized
// there (the key read as a string, trimmed and compared, the separator read as a word and
// looked up, the rest of the line copied).
template <class T, class C>
int KeyValueByTokens(C &in, CFileBase *file_key, const UnitOf<T> *split_chars,
                     CFileBase *file_value) {
  CMemScratch line, word;
  while (LineAt<T>(in, &line)) {
    // The first unit is read, not viewed: a terminated view would overwrite the last unit
    // of a full line buffer.
    if (T::At(&line, 0) == 0) continue;
    line.Seek(0);
    // split_chars ends the key here and names the accepted separators below.
    T::SetSplitSet(&line, split_chars);
    Cursor<T> words(&line);
    StringNear<T>(words, &word, false);
    TrimUnits<T>(&word);
    if (Compare<T>(&word, file_key, true) != 0) continue;
    SkippedWord<T>(words, &word, false);
    if (InListByWords<T>(T::View(&word), split_chars)) {
      LeftStr<T>(words, file_value, 1);
      return 1;
    }
  }
  return 0;
}

// What one line says, read by WantedKey::Read.
struct KeyLine {
  bool compared;     // the line's key was compared (the line has a first unit, not NUL)
  int64_t key_read;  // units of the wanted key that comparison read
  int64_t value;     // the first unit of the value when the line gives it, else -1
};

// The key a settings look-up wants, with what reading a line against it takes: the key's
// units folded (as far as the key of a line can reach), the split test of the separator
// set, and the folding of the units below 256 kept as they are met (a call each otherwise).
template <class T>
class WantedKey {
 public:
  WantedKey(CFileBase *file_key, const UnitOf<T> *separators)
      : separators_(separators), split_(separators), m_(Length<T>(file_key)) {
    const int64_t kept = m_ < ScratchUnits<T>() ? m_ : ScratchUnits<T>();
    UnitsAt<T> key(file_key);
    for (int64_t i = 0; i < kept; i++) {
      const UnitOf<T> w = Fold<T>(key.Get(i), true);
      crt_memcpy(want_ + i * T::kUnit, &w, T::kUnit);
      if (w == '\r' || split_(w)) plain_ = false;
    }
    crt_memset(want_ + kept * T::kUnit, 0, 8);
    crt_memset(folded_known_, 0, sizeof folded_known_);
  }

  // Leaves file_key as comparing the first key_read units of this key with it leaves it.
  void LeaveAfter(CFileBase *file_key, int64_t key_read) {
    CMem read;
    read.SetRawBuf(want_, static_cast<int>(key_read * T::kUnit), true);
    Compare<T>(&read, file_key, true);
  }

  // Reads one line of n units at u (its carriage returns dropped, cut to the line buffer;
  // held bytes readable from u) as the tokenizing reader does, in one pass: the key starts
  // at the first unit that is neither empty nor a split unit and ends at the next split
  // unit; trimmed, it is compared with the wanted key as far as StrICmp would read; on a
  // match the separator (past empty units: one split unit, or a run of word units) is
  // looked up in the separator list, and the value starts past the empty units after it.
  // False, with nothing decided, when a carriage return is among the units looked at:
  // that line goes through the line buffer.
  bool Read(const char *u, int64_t n, int64_t held, KeyLine *line) {
    return DiffersEarly(u, n, held, line) || ReadWhole(u, n, held, line);
  }
  // The line of n units at u (cut to the line buffer; held bytes readable from u), its
  // carriage returns not yet dropped, cannot give the value: its key starts at its first
  // unit, and a unit before the wanted key's length, not a carriage return, differs from
  // the wanted one, whatever the key's end turns out to be. Read decides what comparing it
  // leaves.
  bool Rejects(const char *u, int64_t n, int64_t held) { return DiffersAt(u, n, held) >= 0; }

 private:
  bool Word(UnitOf<T> x) const { return !IsEmpty<T>(x) && !split_(x); }
  UnitOf<T> Folded(UnitOf<T> x) {
    if (T::kUnit != 1 && (x < 0 || x >= 256)) return Fold<T>(x, true);
    const size_t i = static_cast<unsigned char>(x);
    if (!folded_known_[i]) {
      folded_known_[i] = 1;
      folded_[i] = Fold<T>(x, true);
    }
    return folded_[i];
  }
  UnitOf<T> Want(int64_t i) const { return UnitIn<T>(want_, i); }
  // Units at the start of both equal, as far as bytes of the n first units go: eight
  // bytes a step where the line holds them past the compared units.
  int64_t Equal(const char *u, int64_t s, int64_t n, int64_t held) const {
    const int64_t bytes = (n - s < m_ ? n - s : m_) * T::kUnit;
    return FirstByteDifference(u + s * T::kUnit, want_, bytes, s * T::kUnit + bytes + 8 <= held) /
           T::kUnit;
  }

  // Where the key of a line that starts at its first unit differs from the wanted key, at
  // a unit that is not a carriage return, before either ends; -1 for any other line.
  int64_t DiffersAt(const char *u, int64_t n, int64_t held) {
    if (!plain_ || n == 0 || !Word(UnitIn<T>(u, 0))) return -1;
    const int64_t d = Equal(u, 0, n, held);
    if (d == (n < m_ ? n : m_)) return -1;
    const UnitOf<T> x = UnitIn<T>(u, d);
    return x == '\r' || Folded(x) == Want(d) ? -1 : d;
  }
  // The usual line that does not match, decided at its first units: its key starts at its
  // first unit and a unit the trim keeps differs from the wanted key. False for any other.
  bool DiffersEarly(const char *u, int64_t n, int64_t held, KeyLine *line) {
    const int64_t d = DiffersAt(u, n, held);
    if (d < 0 || !Word(UnitIn<T>(u, d))) return false;
    line->compared = true;
    line->key_read = d + 1;
    line->value = -1;
    return true;
  }

  bool ReadWhole(const char *u, int64_t n, int64_t held, KeyLine *line) {
    auto at = [u](int64_t i) { return UnitIn<T>(u, i); };
    line->compared = false;
    line->value = -1;
    if (n == 0) return true;
    if (at(0) == '\r') return false;
    if (at(0) == 0) return true;
    int64_t s = 0;
    for (; s < n; s++) {
      const UnitOf<T> x = at(s);
      if (x == '\r') return false;
      if (Word(x)) break;
    }
    // Units equal to the wanted ones are no split units when the wanted key holds none.
    int64_t i = plain_ ? Equal(u, s, n, held) : 0;
    for (; s + i < n && i < m_; i++) {
      const UnitOf<T> x = at(s + i), w = Want(i);
      if (x == '\r') return false;
      if (split_(x) || (x != w && Folded(x) != w)) break;
    }
    // A unit after the matched ones that the trim keeps makes the key longer.
    int64_t j = s + i;
    for (; j < n; j++) {
      const UnitOf<T> x = at(j);
      if (x == '\r') return false;
      if (split_(x)) break;
      if (!IsEmpty<T>(x)) {
        line->compared = true;
        line->key_read = i + 1 < m_ ? i + 1 : m_;
        return true;
      }
    }
    int64_t tail = 0;
    while (tail < i && IsEmpty<T>(at(s + i - 1 - tail))) tail++;
    line->compared = true;
    line->key_read = i - tail;
    if (i < m_ || tail > 0) return true;
    auto skip_empty = [&](int64_t k) {
      while (k < n && IsEmpty<T>(at(k)) && at(k) != '\r') k++;
      return k;
    };
    const int64_t sep = j = skip_empty(j);
    if (j < n && at(j) == '\r') return false;
    if (j < n && split_(at(j))) {
      j++;
    } else {
      while (j < n && !split_(at(j)) && at(j) != '\r') j++;
      if (j < n && at(j) == '\r') return false;
    }
    if (!InItems<T>(u + sep * T::kUnit, ViewedUnits<T>(j - sep), separators_, 0)) return true;
    j = skip_empty(j);
    if (FindUnit<T>(u + j * T::kUnit, n - j, '\r') < n - j) return false;
    line->value = j;
    return true;
  }

  const UnitOf<T> *separators_;
  const SplitTest<T> split_;
  const int32_t m_;
  bool plain_ = true;
  // Eight bytes more, for the byte compare's last step (zeros past the key).
  alignas(wchar_t) char want_[FILEBASE_LINE_BUF_SIZE + 8];
  unsigned char folded_known_[256];
  UnitOf<T> folded_[256];
};

// A stream the library sees into: each line read in place where it lies whole in one run
// (else through the line buffer), the lines of a run one after another with the offset
// moved once past them. The key stream is left as the last comparison would leave it,
// before the value is written.
template <class T, class C>
int KeyValueInMemory(C &in, CFileBase *file_key, const UnitOf<T> *split_chars,
                     CFileBase *file_value) {
  WantedKey<T> want(file_key, split_chars);
  CMemScratch line;
  int64_t key_read = -1;
  // The line of n units at units, read: true when it gives the value (written then).
  auto found = [&](const KeyLine &kl, const char *units, int64_t n) {
    if (kl.compared) key_read = kl.key_read;
    if (kl.value < 0) return false;
    want.LeaveAfter(file_key, key_read);
    // As ReadLeftStr copies the rest of the line buffer.
    file_value->SetSize(0);
    filebase_write_full(file_value, units + kl.value * T::kUnit,
                        static_cast<int>((n - kl.value) * T::kUnit));
    return true;
  };
  // Units of a line that the line buffer holds.
  auto cut = [](int64_t units) { return units < ScratchUnits<T>() ? units : ScratchUnits<T>(); };
  // A line of the run, lf units before its line feed at units, read in place (false when it
  // must go through the line buffer), its units *n.
  auto read = [&](const char *units, int64_t lf, int64_t held, KeyLine *kl, int64_t *n) {
    int64_t end = lf;
    while (end > 0 && UnitIn<T>(units, end - 1) == '\r') end--;
    *n = cut(end);
    return want.Read(units, *n, held, kl);
  };
  for (;;) {
    KeyLine kl;
    int64_t held;
    if (const char *run = in.Run(&held)) {
      int64_t at = 0, rejected = -1;
      for (;;) {
        const char *units = run + at * T::kUnit;
        const int64_t lf = FindUnit<T>(units, held - at, '\n');
        if (lf == held - at) break;
        // The usual line is passed over at once; only the last one's comparison counts.
        if (want.Rejects(units, cut(lf), (held - at) * T::kUnit)) {
          rejected = at;
          at += lf + 1;
          continue;
        }
        int64_t n;
        if (!read(units, lf, (held - at) * T::kUnit, &kl, &n)) break;
        if (kl.compared) rejected = -1;
        at += lf + 1;
        if (kl.value >= 0) in.Skip(at);
        if (found(kl, units, n)) return 1;
      }
      if (rejected >= 0) {
        // What comparing the last line passed over left, read as it would have been: in
        // place, or through the line buffer as the line reader takes it.
        const char *units = run + rejected * T::kUnit;
        const int64_t lf = FindUnit<T>(units, held - rejected, '\n');
        int64_t n;
        if (!read(units, lf, (held - rejected) * T::kUnit, &kl, &n)) {
          CMem view;
          view.SetRawBuf(const_cast<char *>(units), static_cast<int>(lf * T::kUnit), true);
          Cursor<T> whole(&view);
          LineAt<T>(whole, &line);
          want.Read(line.GetRawBuf(), line.GetSize() / T::kUnit, FILEBASE_LINE_BUF_SIZE, &kl);
        }
        key_read = kl.key_read;
      }
      in.Skip(at);
    }
    if (!LineAt<T>(in, &line)) break;
    const char *units = line.GetRawBuf();
    const int64_t n = line.GetSize() / T::kUnit;
    want.Read(units, n, FILEBASE_LINE_BUF_SIZE, &kl);
    if (found(kl, units, n)) return 1;
  }
  if (key_read >= 0) want.LeaveAfter(file_key, key_read);
  return 0;
}

template <class T>
int KeyValue(CFileBase *s, CFileBase *file_key, const UnitOf<T> *split_chars,
             CFileBase *file_value) {
  ASSERT_RET(file_key && file_value && split_chars, 0);
  file_value->SetSize(0);
  // A byte-order mark an editor wrote before the first key is not part of it.
  CMem mark(T::ByteOrderMark());
  if (!BeginsWith<T>(s, &mark, 1, 0)) s->Seek(0);
  return OnCursor<T>(s, [&](auto &in) {
    return in.Visible() ? KeyValueInMemory<T>(in, file_key, split_chars, file_value)
                        : KeyValueByTokens<T>(in, file_key, split_chars, file_value);
  });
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
