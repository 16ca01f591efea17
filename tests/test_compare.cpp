// Comparison and in-place transformation of a stream's whole content, narrow and widened,
// on every kind of stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/filebase.h"
#include "common/mem.h"
#include "stream_factories.h"
#include "testutil.h"
#include "text_corpus.h"

namespace {

// Checks CFileBase's comparison, prefix and suffix, trimming and case-change methods, mostly
// against tables of cases written as narrow text. A typical test loops over widths, stream
// factories and cases: w.encode turns the text into bytes, f.make builds a stream from them, and
// w.unit == 1 selects the narrow method, any other unit its W twin. Both widths share one expected
// value per case, so the two families must agree. Factories whose streams are not writable run the
// same in-place calls and are expected to keep their bytes.
int Sign(int v) { return (v > 0) - (v < 0); }

// cmp and icmp are exact return values, not just signs. At the first differing unit the result is
// the difference of the two units; when one text is a prefix of the other it is the difference of
// the lengths, so "a" against "abcd" gives 1 - 4 = -3.
struct CmpCase {
  std::string a, b;
  int cmp, icmp;
  // Counts the unit that differs, and describes the case-sensitive comparison only: "hello"
  // against "HeLLo" stops after 1 although the folded comparison has to go through all five.
  int64_t compared;  // units read from each stream
};

// Folding can reverse an order: "B" against "a" is 66 - 97 = -31 as bytes, but 'b' - 'a' = 1 once
// folded. 0xE9 against 'e' is 233 - 101 = 132, which a signed char would turn negative.
const CmpCase kCmpCases[] = {
    {"abc", "abd", -1, -1, 3},
    {"ab", "abc", -1, -1, 2},
    {"abc", "ab", 1, 1, 2},
    {"a", "abcd", -3, -3, 1},
    {"abc", "abc", 0, 0, 3},
    {"\xE9", "e", 132, 132, 1},     // unsigned bytes
    {"\xC4", "\xE4", -32, -32, 1},  // only ASCII letters fold
    {"hello", "HeLLo", 32, 0, 1},
    {"hellp", "HeLLo", 32, 1, 1},
    {"B", "a", -31, 1, 1},
    {std::string("a\0b", 3), std::string("a\0c", 3), -1, -1, 3},
    {"", "", 0, 0, 0},
    {"", "x", -1, -1, 0},
};

TEST(Compare, StrCmpStreamsAndTexts) {
  for (const Width &w : Widths()) {
    for (const StreamFactory &f : AllStreams()) {
      for (const CmpCase &c : kCmpCases) {
        SCOPED_TRACE(std::string(w.name) + " " + f.name + " '" + c.a + "' vs '" + c.b + "'");
        MadeStream a = f.make(w.encode(c.a));
        MadeStream b = f.make(w.encode(c.b));
        // A starting offset other than 0 shows that the comparison covers the whole content
        // wherever the stream stands; in the wide run it even lies inside a unit.
        a->Seek(1);
        b->Seek(1);
        EXPECT_EQ(w.unit == 1 ? a->StrCmp(b.get()) : a->StrCmpW(b.get()), c.cmp);
        // Has to be checked before StrICmp runs, since compared holds the offset that StrCmp
        // leaves.
        EXPECT_EQ(a->GetOffset(), c.compared * w.unit);
        EXPECT_EQ(b->GetOffset(), c.compared * w.unit);
        EXPECT_EQ(w.unit == 1 ? a->StrICmp(b.get()) : a->StrICmpW(b.get()), c.icmp);
        // A C string ends at its first NUL, so "a\0c" would arrive as "a" and the expected values
        // would no longer apply. Such cases run against streams only.
        if (c.b.find('\0') != std::string::npos) continue;
        const std::wstring wide = WideText(c.b);
        EXPECT_EQ(w.unit == 1 ? a->StrCmp(c.b.c_str()) : a->StrCmpW(wide.c_str()), c.cmp);
        EXPECT_EQ(w.unit == 1 ? a->StrICmp(c.b.c_str()) : a->StrICmpW(wide.c_str()), c.icmp);
      }
    }
  }
}

// The lambdas capture nothing and so convert to plain function pointers, which lets one table hold
// all four methods.
TEST(Compare, StreamAgainstItselfReadsNothing) {
  struct Op {
    const char *name;
    int (*call)(CFileBase *);
  } ops[] = {
      {"StrCmp", [](CFileBase *s) { return s->StrCmp(s); }},
      {"StrICmp", [](CFileBase *s) { return s->StrICmp(s); }},
      {"StrCmpW", [](CFileBase *s) { return s->StrCmpW(s); }},
      {"StrICmpW", [](CFileBase *s) { return s->StrICmpW(s); }},
  };
  for (const StreamFactory &f : AllStreams()) {
    for (const Op &op : ops) {
      SCOPED_TRACE(std::string(f.name) + " " + op.name);
      MadeStream s = f.make(Widen("abc"));
      // 5 is neither the start, the end nor a unit boundary of the widened text, so a comparison
      // that read or rewound the stream would show in the offset.
      s->Seek(5);
      EXPECT_EQ(op.call(s.get()), 0);
      EXPECT_EQ(s->GetOffset(), 5);
    }
  }
}

// Orders agree with std::string's (which compares bytes unsigned) over the corpus.
TEST(Compare, CorpusOrderMatchesStdString) {
  for (const Width &w : Widths()) {
    for (const StreamFactory &f : AllStreams()) {
      SCOPED_TRACE(std::string(w.name) + " " + f.name);
      std::vector<MadeStream> streams;
      // Built once per factory and then compared with every text in turn. No Seek is needed in
      // between, because a comparison does not depend on the offset left by the previous one.
      for (const std::string &text : Corpus()) streams.push_back(f.make(w.encode(text)));
      for (size_t i = 0; i < Corpus().size(); i++) {
        for (size_t j = 0; j < Corpus().size(); j++) {
          SCOPED_TRACE(std::to_string(i) + " vs " + std::to_string(j));
          // A separate object even when i equals j, so equal texts are really compared and do not
          // take the path of a stream compared with itself.
          std::unique_ptr<CFileBase> other = MemWith(w.encode(Corpus()[j]));
          const int got =
              w.unit == 1 ? streams[i]->StrCmp(other.get()) : streams[i]->StrCmpW(other.get());
          // std::string::compare promises only a sign, while StrCmp returns a difference, so both
          // are reduced before they are matched.
          EXPECT_EQ(Sign(got), Sign(Corpus()[i].compare(Corpus()[j])));
        }
      }
    }
  }
}

// skip_empty passes over blanks at the end being tested: leading ones for StartWith, trailing ones
// for EndWith. The cases count space, tab, CR, LF and NUL as blanks.
struct AffixCase {
  std::string text, affix;
  int case_sensitive, skip_empty;
  int expected;
};

// An empty affix matches any start, even that of an empty stream. In "  h" against "he" the size 3
// passes the length test, but after the skip only 'h' is left and the NUL read next is not 'e', so
// the result is 0.
const AffixCase kStartCases[] = {
    {"Hello", "he", 0, 0, 1},   {"Hello", "he", 1, 0, 0},
    {"  hello", "he", 1, 1, 1}, {"  hello", "he", 1, 0, 0},
    {"x", "", 1, 0, 1},         {"", "", 1, 1, 1},
    {"he", "hello", 0, 0, 0},   {"  h", "he", 1, 1, 0},
    {"\tabc", "ABC", 0, 1, 1},  {std::string("\0ab", 3), "ab", 1, 1, 1},
    // The length test takes the size before skipping; reads past the end are NUL.
    {" a", std::string("a\0", 2), 1, 1, 1},
};

// Unlike StartWith, an empty affix gives 0 here, on an empty stream too. With skipping, "abc \r\n"
// loses its last three characters and then ends with "abc"; without it the same text fails.
const AffixCase kEndCases[] = {
    {"file.TXT", ".txt", 0, 0, 1}, {"file.TXT", ".txt", 1, 0, 0}, {"abc \r\n", "abc", 1, 1, 1},
    {"abc \r\n", "abc", 1, 0, 0},  {"abc", "", 1, 0, 0},          {"   ", "a", 1, 1, 0},
    {"abc", "abc", 1, 0, 1},       {"bc", "abc", 1, 0, 0},        {"", "", 0, 0, 0},
    {"xABC\t", "abc", 0, 1, 1},    {"a", "a", 1, 1, 1},
};

typedef int (*AffixStreamFn)(CFileBase *, CFileBase *, int, int);
typedef int (*AffixNarrowFn)(CFileBase *, const char *, int, int);
typedef int (*AffixWideFn)(CFileBase *, const wchar_t *, int, int);

struct AffixOp {
  const char *name;
  const AffixCase *cases;
  // Stored because cases is a bare pointer; the sizeof division works only in the table below,
  // where the array type is still known.
  size_t count;
  AffixStreamFn narrow, wide;
  AffixNarrowFn narrow_text;
  AffixWideFn wide_text;
};

// Each lambda's parameter type picks the stream or text overload.
const AffixOp kAffixOps[] = {
    {"StartWith", kStartCases, sizeof kStartCases / sizeof kStartCases[0],
     [](CFileBase *s, CFileBase *a, int cs, int sk) { return s->StartWith(a, cs, sk); },
     [](CFileBase *s, CFileBase *a, int cs, int sk) { return s->StartWithW(a, cs, sk); },
     [](CFileBase *s, const char *a, int cs, int sk) { return s->StartWith(a, cs, sk); },
     [](CFileBase *s, const wchar_t *a, int cs, int sk) { return s->StartWithW(a, cs, sk); }},
    {"EndWith", kEndCases, sizeof kEndCases / sizeof kEndCases[0],
     [](CFileBase *s, CFileBase *a, int cs, int sk) { return s->EndWith(a, cs, sk); },
     [](CFileBase *s, CFileBase *a, int cs, int sk) { return s->EndWithW(a, cs, sk); },
     [](CFileBase *s, const char *a, int cs, int sk) { return s->EndWith(a, cs, sk); },
     [](CFileBase *s, const wchar_t *a, int cs, int sk) { return s->EndWithW(a, cs, sk); }},
};

TEST(Compare, StartWithAndEndWith) {
  for (const AffixOp &op : kAffixOps) {
    for (const Width &w : Widths()) {
      for (const StreamFactory &f : AllStreams()) {
        for (size_t i = 0; i < op.count; i++) {
          const AffixCase &c = op.cases[i];
          SCOPED_TRACE(std::string(op.name) + " " + w.name + " " + f.name + " '" + c.text + "' '" +
                       c.affix + "' cs=" + std::to_string(c.case_sensitive) +
                       " skip=" + std::to_string(c.skip_empty));
          MadeStream s = f.make(w.encode(c.text));
          MadeStream affix = f.make(w.encode(c.affix));
          AffixStreamFn fn = w.unit == 1 ? op.narrow : op.wide;
          EXPECT_EQ(fn(s.get(), affix.get(), c.case_sensitive, c.skip_empty), c.expected);
          const std::wstring wide = WideText(c.affix);
          // Runs on the same stream without a Seek, so it also shows that the first call's final
          // offset does not matter. The affix "a\0" arrives here as just "a", which still matches.
          EXPECT_EQ(w.unit == 1
                        ? op.narrow_text(s.get(), c.affix.c_str(), c.case_sensitive, c.skip_empty)
                        : op.wide_text(s.get(), wide.c_str(), c.case_sensitive, c.skip_empty),
                    c.expected);
        }
      }
    }
  }
}

// Every stream of the corpus begins with its own prefixes and ends with its own suffixes,
// and not with them once a byte is changed.
TEST(Compare, CorpusAffixes) {
  for (const Width &w : Widths()) {
    for (const std::string &text : Corpus()) {
      std::unique_ptr<CFileBase> s = MemWith(w.encode(text));
      // Starts at 1 because StartWith and EndWith disagree on an empty affix. The bound by
      // text.size() skips empty texts and keeps text.size() - k from wrapping.
      for (size_t k = 1; k <= text.size() && k <= 6; k++) {
        SCOPED_TRACE(std::string(w.name) + " '" + text.substr(0, 20) + "' k=" + std::to_string(k));
        std::string prefix = text.substr(0, k), suffix = text.substr(text.size() - k);
        std::unique_ptr<CFileBase> p = MemWith(w.encode(prefix));
        std::unique_ptr<CFileBase> q = MemWith(w.encode(suffix));
        EXPECT_EQ(w.unit == 1 ? s->StartWith(p.get(), 1, 0) : s->StartWithW(p.get(), 1, 0), 1);
        EXPECT_EQ(w.unit == 1 ? s->EndWith(q.get(), 1, 0) : s->EndWithW(q.get(), 1, 0), 1);
        // Flipping one bit always gives a different byte, for example 'a' (0x61) becomes '!'
        // (0x21). The prefix changes in its last byte and the suffix in its first, so a comparison
        // that stops one short would miss it.
        prefix.back() ^= 0x40;
        suffix.front() ^= 0x40;
        p = MemWith(w.encode(prefix));
        q = MemWith(w.encode(suffix));
        EXPECT_EQ(w.unit == 1 ? s->StartWith(p.get(), 1, 0) : s->StartWithW(p.get(), 1, 0), 0);
        EXPECT_EQ(w.unit == 1 ? s->EndWith(q.get(), 1, 0) : s->EndWithW(q.get(), 1, 0), 0);
      }
    }
  }
}

TEST(Compare, WideUnitsCompareWhole) {
  std::unique_ptr<CFileBase> s = MemWith("");
  // The low bytes are 'A' and 'a'. Code that folded case byte by byte would take the two
  // characters for equal; folding whole units must keep them 0x20 apart.
  const wchar_t kHanA[] = {0x4E41, 0}, kHanB[] = {0x4E61, 0};
  s->StrCpyW(kHanA);
  EXPECT_EQ(s->StartWithW(kHanB, 0, 0), 0);
  EXPECT_EQ(s->StrICmpW(kHanB), 0x4E41 - 0x4E61);
  // A part unit at the end is not part of the wide text.
  std::unique_ptr<CFileBase> t = MemWith(Widen("abc") + "zz");
  // The suffix has to be measured back from the last whole unit. Measured from the stream's size,
  // it would be two bytes out of step because of "zz".
  EXPECT_EQ(t->EndWithW(L"bc", 1, 0), 1);
  EXPECT_EQ(t->StrCmpW(L"abc"), 0);
  // Trimming keeps whole units only.
  std::unique_ptr<CFileBase> u = MemWith(Widen(" ab ") + "zz");
  EXPECT_EQ(u->TrimW(), 1);
  EXPECT_EQ(StreamBytes(u.get()), Widen("ab"));
}

// condition is the assertion text expected in the log. The casts choose between the stream and
// text overloads, which a bare nullptr would leave ambiguous.
TEST(Compare, NullArgumentsAreRefused) {
  struct Case {
    const char *name, *condition;
    int (*call)(CFileBase *);
  } cases[] = {
      {"StrCmp(stream)", "file",
       [](CFileBase *s) { return s->StrCmp(static_cast<CFileBase *>(nullptr)); }},
      {"StrCmp(text)", "str",
       [](CFileBase *s) { return s->StrCmp(static_cast<const char *>(nullptr)); }},
      {"StrICmp(stream)", "file",
       [](CFileBase *s) { return s->StrICmp(static_cast<CFileBase *>(nullptr)); }},
      {"StrICmp(text)", "str",
       [](CFileBase *s) { return s->StrICmp(static_cast<const char *>(nullptr)); }},
      {"StrCmpW(stream)", "file",
       [](CFileBase *s) { return s->StrCmpW(static_cast<CFileBase *>(nullptr)); }},
      {"StrCmpW(text)", "str",
       [](CFileBase *s) { return s->StrCmpW(static_cast<const wchar_t *>(nullptr)); }},
      {"StrICmpW(stream)", "file",
       [](CFileBase *s) { return s->StrICmpW(static_cast<CFileBase *>(nullptr)); }},
      {"StrICmpW(text)", "str",
       [](CFileBase *s) { return s->StrICmpW(static_cast<const wchar_t *>(nullptr)); }},
      {"StartWith(stream)", "file_str",
       [](CFileBase *s) { return s->StartWith(static_cast<CFileBase *>(nullptr), 1, 0); }},
      {"StartWith(text)", "str",
       [](CFileBase *s) { return s->StartWith(static_cast<const char *>(nullptr), 1, 0); }},
      {"StartWithW(stream)", "file_str",
       [](CFileBase *s) { return s->StartWithW(static_cast<CFileBase *>(nullptr), 1, 0); }},
      {"StartWithW(text)", "str",
       [](CFileBase *s) { return s->StartWithW(static_cast<const wchar_t *>(nullptr), 1, 0); }},
      {"EndWith(stream)", "file_str",
       [](CFileBase *s) { return s->EndWith(static_cast<CFileBase *>(nullptr), 1, 0); }},
      {"EndWithW(stream)", "file_str",
       [](CFileBase *s) { return s->EndWithW(static_cast<CFileBase *>(nullptr), 1, 0); }},
      {"EndWith(text)", "str",
       [](CFileBase *s) { return s->EndWith(static_cast<const char *>(nullptr), 1, 0); }},
      {"EndWithW(text)", "str",
       [](CFileBase *s) { return s->EndWithW(static_cast<const wchar_t *>(nullptr), 1, 0); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CFileBase> s = MemWith("");
    // Created anew for each case, so an assertion logged by an earlier call cannot satisfy this
    // one.
    LogCapture log;
    EXPECT_EQ(c.call(s.get()), 0);
    // The return value alone proves little: 0 is also what StrCmp gives for equal texts.
    EXPECT_TRUE(log.HasAssertion(c.condition)) << log.str();
  }
}

TEST(Compare, TrimInPlace) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"  a b \r\n", "a b"},
      {"   ", ""},
      {"", ""},
      {"x", "x"},
      {std::string("\0\0x\0", 4), "x"},
      {"ab", "ab"},
      {" \tab", "ab"},
      {"ab\n", "ab"},
  };
  for (const Width &w : Widths()) {
    for (const StreamFactory &f : AllStreams()) {
      for (const Case &c : cases) {
        SCOPED_TRACE(std::string(w.name) + " " + f.name + " '" + c.in + "'");
        MadeStream s = f.make(w.encode(c.in));
        // Moves off 0 so that the offset check below means something.
        s->Seek(w.unit);
        // A stream that cannot change keeps its content; Trim still reports 1.
        EXPECT_EQ(w.unit == 1 ? s->Trim() : s->TrimW(), 1);
        EXPECT_EQ(StreamBytes(s.get()), w.encode(f.writable ? c.out : c.in));
        if (f.writable) {
          // Expected also for "x" and "ab", where there is nothing to trim.
          EXPECT_EQ(s->GetOffset(), 0);  // where a resize leaves it
        }
      }
    }
  }
}

TEST(Compare, CaseChangeInPlace) {
  // Holds both cases, a digit, a hyphen and a byte above ASCII; only the ASCII letters may change.
  const std::string text = "AbC-1\xC4z";
  for (const StreamFactory &f : AllStreams()) {
    SCOPED_TRACE(f.name);
    // A stream that cannot change keeps its content; the result is still 1.
    auto changed = [&](const std::string &to) { return f.writable ? to : text; };
    MadeStream s = f.make(text);
    s->Seek(2);
    EXPECT_EQ(s->StrLwr(), 1);
    EXPECT_EQ(StreamBytes(s.get()), changed("abc-1\xC4z"));
    EXPECT_EQ(s->GetOffset(), 2);
    // Works on the result of StrLwr, so a writable stream goes from "abc-1" to "ABC-1" and its
    // final 'z' changes for the first time.
    EXPECT_EQ(s->StrUpr(), 1);
    EXPECT_EQ(StreamBytes(s.get()), changed("ABC-1\xC4Z"));
    EXPECT_EQ(s->GetOffset(), 2);
    MadeStream w = f.make(Widen(text));
    w->Seek(8);
    EXPECT_EQ(w->StrLwrW(), 1);
    EXPECT_EQ(StreamBytes(w.get()), Widen(changed("abc-1\xC4z")));
    // The wide form leaves the stream at 0, on streams that cannot change as well, whereas the
    // narrow calls above keep the offset at 2.
    EXPECT_EQ(w->GetOffset(), 0);
  }
}

}  // namespace
