// Search and replace on every kind of stream, narrow and widened, with the plain search
// checked against std::string::find over random texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "common/filebase.h"
#include "common/mem.h"
#include "stream_factories.h"
#include "testutil.h"
#include "text_corpus.h"

namespace {

// Picks the byte or the wide call by unit size and returns its result unscaled, since both report
// positions in units. The temporary from WideText lives until the call returns, so its pointer
// stays valid for the search.
int64_t Search(CFileBase *s, const Width &w, const std::string &pattern, int case_sensitive,
               int whole_word) {
  if (w.unit == 1) return s->SearchStr(pattern.c_str(), case_sensitive, whole_word);
  return s->SearchStrW(WideText(pattern).c_str(), case_sensitive, whole_word);
}

// One row serves both widths: start and offset are multiplied by the unit size where they meet
// Seek and GetOffset, which count bytes, while found is compared as it stands.
struct SearchCase {
  std::string text;
  int64_t start;
  std::string pattern;
  int case_sensitive, whole_word;
  int64_t found;   // position in units, or -1
  // A hit leaves the stream one unit past the match, but not beyond the end: "lo" at 3 gives 3 + 2
  // + 1 = 6, while "WORLD" at 6 would give 12 and stops at 11. A miss leaves it at the end.
  int64_t offset;  // afterwards, in units
};

// The "aaab" row catches a search that resumes too far on after a partial match: "aa" fits at 0,
// the third letter fails, and the match starts at 1, inside the part already compared. An empty
// pattern needs a unit to stand on, so in "abc" it is found at 2 but not at 3.
const SearchCase kSearchCases[] = {
    {"hello world", 0, "lo", 1, 0, 3, 6},
    {"hello world", 4, "lo", 1, 0, -1, 11},
    {"hello world", 0, "WORLD", 0, 0, 6, 11},
    {"hello world", 0, "WORLD", 1, 0, -1, 11},
    {"concat cat.", 0, "cat", 1, 1, 7, 11},
    {"concat cat.", 0, "cat", 1, 0, 3, 7},
    {"a.x", 0, ".x", 1, 1, 1, 3},
    {"the end", 0, "end", 1, 1, 4, 7},
    {"cat concat", 0, "cat", 1, 1, 0, 4},
    {"cats", 0, "cat", 1, 1, -1, 4},
    {std::string("a\0cat", 5), 0, "cat", 1, 1, 2, 5},
    {"xaby", 0, "ab", 1, 0, 1, 4},
    {"xab", 0, "ab", 1, 0, 1, 3},
    {"aaab", 0, "aab", 1, 0, 1, 4},
    {"", 0, "a", 1, 0, -1, 0},
    {"abc", 2, "", 1, 0, 2, 3},
    {"abc", 3, "", 1, 0, -1, 3},
    {"ab", 0, "abc", 1, 0, -1, 2},
    {"a.xb", 0, ".x", 1, 1, 1, 4},  // no boundary needed on either side
    {"xcat", 0, "cat", 1, 1, -1, 4},
    {"A CAT", 0, "cat", 0, 1, 2, 5},
    // The whole-word test applies to an empty text too: it stands only on a non-word byte.
    {"ab", 0, "", 1, 1, -1, 2},
    {"a b", 0, "", 1, 1, 1, 2},
};

TEST(Search, SearchStrOnEveryStream) {
  for (const Width &w : Widths()) {
    for (const StreamFactory &f : AllStreams()) {
      for (const SearchCase &c : kSearchCases) {
        SCOPED_TRACE(std::string(w.name) + " " + f.name + " '" + c.pattern + "' in '" + c.text +
                     "' from " + std::to_string(c.start) + " cs=" +
                     std::to_string(c.case_sensitive) + " ww=" + std::to_string(c.whole_word));
        MadeStream s = f.make(w.encode(c.text));
        s->Seek(c.start * w.unit);
        EXPECT_EQ(Search(s.get(), w, c.pattern, c.case_sensitive, c.whole_word), c.found);
        EXPECT_EQ(s->GetOffset(), c.offset * w.unit);
      }
    }
  }
}

// A null pattern is an ordinary miss here, with nothing logged, whereas ReplaceStr given a null
// text logs an assertion and returns 0.
TEST(Search, NullPatternFindsNothing) {
  std::unique_ptr<CFileBase> s = MemWith("abc");
  LogCapture log;
  EXPECT_EQ(s->SearchStr(nullptr, 1, 0), -1);
  EXPECT_EQ(s->SearchStrW(nullptr, 1, 0), -1);
  EXPECT_EQ(log.str(), "");
}

// The split set decides what bounds a word. With "-" the dashes around "cat" do; with an empty set
// the spaces no longer do, so nothing is found; a null entry leaves the stream's default set, in
// which a space separates.
TEST(Search, WholeWordUsesTheStreamsSplitSet) {
  struct Case {
    const char *split;
    std::string text;
    int64_t found;
  } cases[] = {{"-", "a-cat-b", 2}, {"", "a cat b", -1}, {nullptr, "a cat b", 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::unique_ptr<CFileBase> s = MemWith(c.text);
    std::unique_ptr<CFileBase> w = MemWith(Widen(c.text));
    // Declared outside the if so that the characters last until the search below. A null split
    // becomes "" only to build this string and is not set on the stream.
    const std::wstring wide_split = WideText(c.split ? c.split : "");  // borrowed by w
    if (c.split) {
      s->SetSplitChars(c.split);
      w->SetSplitCharsW(wide_split.c_str());
    }
    EXPECT_EQ(s->SearchStr("cat", 1, 1), c.found);
    EXPECT_EQ(w->SearchStrW(L"cat", 1, 1), c.found);
  }
}

// From an offset inside a unit the wide search starts at the next whole unit, so positions
// and replacements stay on unit boundaries.
TEST(Search, WideSearchFromInsideAUnit) {
  // Units take four bytes, so offset 2 lies inside the first "a" and the search begins at byte 4.
  // That "a" is passed over and the one at unit 2 is found.
  std::unique_ptr<CFileBase> s = MemWith(Widen("aba"));
  s->Seek(2);
  EXPECT_EQ(s->SearchStrW(L"a", 1, 0), 2);
  // Each search moves the offset, so it is put back before the next one.
  s->Seek(2);
  EXPECT_EQ(s->SearchStrW(L"b", 1, 0), 1);
  s->Seek(2);
  OutBuf out;
  // The skipped first unit still reaches the output unchanged, so only the last "a" becomes "x".
  EXPECT_EQ(s->ReplaceStrW(L"a", L"x", 1, 0, &out.mem), 1);
  EXPECT_EQ(out.str(), Widen("abx"));
}

// Lengths run from 0 to max_len inclusive. The alphabet must not be empty, or size() - 1 would
// wrap round. The generator is taken by reference so that successive calls give different texts.
std::string RandomText(std::mt19937 &rng, const std::string &alphabet, size_t max_len) {
  std::uniform_int_distribution<size_t> len(0, max_len), pick(0, alphabet.size() - 1);
  std::string s(len(rng), ' ');
  for (char &c : s) c = alphabet[pick(rng)];
  return s;
}

// The case-sensitive search equals std::string::find from the same offset, and the
// case-insensitive one equals find over lower-cased texts.
TEST(Search, MatchesStdFindOverRandomTexts) {
  struct Mode {
    int case_sensitive;
    const char *alphabet;
  } modes[] = {{1, "ab"}, {1, "abc"}, {0, "aAbB"}};
  std::mt19937 rng(20261222);
  for (const Width &w : Widths()) {
    for (const StreamFactory &f : AllStreams()) {
      const int texts = f.writable ? 120 : 30;  // file-backed streams cost a file each
      for (const Mode &m : modes) {
        for (int t = 0; t < texts; t++) {
          const std::string text = RandomText(rng, m.alphabet, 40);
          MadeStream s = f.make(w.encode(text));
          for (int k = 0; k < 4; k++) {
            std::string pattern = RandomText(rng, m.alphabet, 4);
            if (pattern.empty()) pattern = "a";
            for (size_t from = 0; from <= text.size(); from++) {
              SCOPED_TRACE(std::string(w.name) + " " + f.name + " '" + pattern + "' in '" + text +
                           "' from " + std::to_string(from));
              const size_t at = m.case_sensitive ? text.find(pattern, from)
                                                 : Lower(text).find(Lower(pattern), from);
              s->Seek(static_cast<int64_t>(from) * w.unit);
              const int64_t got = Search(s.get(), w, pattern, m.case_sensitive, 0);
              if (at == std::string::npos) {
                ASSERT_EQ(got, -1);
                ASSERT_EQ(s->GetOffset(), static_cast<int64_t>(text.size()) * w.unit);
              } else {
                ASSERT_EQ(got, static_cast<int64_t>(at));
                const size_t after = std::min(at + pattern.size() + 1, text.size());
                ASSERT_EQ(s->GetOffset(), static_cast<int64_t>(after) * w.unit);
              }
            }
          }
        }
      }
    }
  }
}

// Text before start is not searched but is still copied, so "banana" from 3 keeps its first "a"
// and gives "banxynxy".
struct ReplaceCase {
  std::string text;
  int64_t start;
  std::string str;
  const char *new_str;  // null removes the matches
  int case_sensitive, whole_word;
  std::string expected;
};

// Matches are taken left to right without overlap, so "aa" in "aaa" is replaced once, giving "ba".
// Replacement text is not searched again, so "a" to "aa" ends. An empty search text changes
// nothing.
const ReplaceCase kReplaceCases[] = {
    {"banana", 0, "a", "xy", 1, 0, "bxynxynxy"},
    {"banana", 3, "a", "xy", 1, 0, "banxynxy"},
    {"aaa", 0, "aa", "b", 1, 0, "ba"},
    {"aa", 0, "a", "aa", 1, 0, "aaaa"},
    {"hello", 0, "zz", "Q", 1, 0, "hello"},
    {"abc", 1, "", "X", 1, 0, "abc"},
    {"", 0, "", "X", 1, 0, ""},
    {"cat concat cat", 0, "cat", "dog", 1, 1, "dog concat dog"},
    {"Cat cAT", 0, "cat", "x", 0, 0, "x x"},
    {"banana", 0, "a", nullptr, 1, 0, "bnn"},
    {"abc", 0, "abc", "", 1, 0, ""},
    {std::string("a\0a", 3), 0, "a", "b", 1, 0, std::string("b\0b", 3)},
};

TEST(Search, ReplaceStrOnEveryStream) {
  for (const Width &w : Widths()) {
    for (const StreamFactory &f : AllStreams()) {
      for (const ReplaceCase &c : kReplaceCases) {
        SCOPED_TRACE(std::string(w.name) + " " + f.name + " '" + c.str + "' in '" + c.text +
                     "' from " + std::to_string(c.start));
        MadeStream s = f.make(w.encode(c.text));
        s->Seek(c.start * w.unit);
        OutBuf out;
        out.mem.Puts("stale");
        int result;
        LogCapture log;
        if (w.unit == 1) {
          result =
              s->ReplaceStr(c.str.c_str(), c.new_str, c.case_sensitive, c.whole_word, &out.mem);
        } else {
          const std::wstring str = WideText(c.str), repl = WideText(c.new_str ? c.new_str : "");
          result = s->ReplaceStrW(str.c_str(), c.new_str ? repl.c_str() : nullptr, c.case_sensitive,
                                  c.whole_word, &out.mem);
        }
        EXPECT_EQ(result, 1);
        // Only writing a null wide replacement is reported (by PutsW).
        if (w.unit == 4 && !c.new_str) {
          EXPECT_TRUE(log.HasAssertion("str")) << log.str();
        } else {
          EXPECT_EQ(log.str(), "");
        }
        EXPECT_EQ(out.str(), w.encode(c.expected));
        EXPECT_EQ(StreamBytes(s.get()), w.encode(c.text));
        EXPECT_EQ(s->GetOffset(), s->GetSize());
      }
    }
  }
}

// An output that cannot take everything keeps what fits; the replacement still succeeds.
TEST(Search, ReplaceStrIntoFullBuffer) {
  for (const Width &w : Widths()) {
    SCOPED_TRACE(w.name);
    std::unique_ptr<CFileBase> s = MemWith(w.encode("banana"));
    // Room for four units at either width, so "bxynxynxy" is cut after "bxyn" in both. Declared
    // before out, the buffer is destroyed after the stream that uses it.
    std::vector<char> room(4 * w.unit);
    CMem out;
    out.SetRawBuf(room.data(), static_cast<int>(room.size()), false);
    const int result = w.unit == 1 ? s->ReplaceStr("a", "xy", 1, 0, &out)
                                   : s->ReplaceStrW(L"a", L"xy", 1, 0, &out);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(StreamBytes(&out), w.encode("bxyn"));
  }
}

// Each call must fail before it touches either stream: the source and the "keep" in the output
// both survive, whereas an accepted call discards the output's old content.
TEST(Search, ReplaceStrRefusals) {
  struct Case {
    // The condition is the assertion text expected in the log, so each row also checks which
    // argument was refused.
    const char *name, *condition;
    int (*call)(CFileBase *s, CFileBase *out);
  } cases[] = {
      {"null output", "new_file",
       [](CFileBase *s, CFileBase *) { return s->ReplaceStr("a", "b", 1, 0, nullptr); }},
      {"output is the stream", "new_file != this",
       [](CFileBase *s, CFileBase *) { return s->ReplaceStr("a", "b", 1, 0, s); }},
      {"null text", "str",
       [](CFileBase *s, CFileBase *out) { return s->ReplaceStr(nullptr, "b", 1, 0, out); }},
      {"wide null output", "new_file",
       [](CFileBase *s, CFileBase *) { return s->ReplaceStrW(L"a", L"b", 1, 0, nullptr); }},
      {"wide output is the stream", "new_file != this",
       [](CFileBase *s, CFileBase *) { return s->ReplaceStrW(L"a", L"b", 1, 0, s); }},
      {"wide null text", "str",
       [](CFileBase *s, CFileBase *out) { return s->ReplaceStrW(nullptr, L"b", 1, 0, out); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CFileBase> s = MemWith("banana");
    OutBuf out;
    out.mem.Puts("keep");
    LogCapture log;
    EXPECT_EQ(c.call(s.get(), &out.mem), 0);
    EXPECT_TRUE(log.HasAssertion(c.condition)) << log.str();
    EXPECT_EQ(StreamBytes(s.get()), "banana");
    EXPECT_EQ(out.str(), "keep");
  }
}

}  // namespace
