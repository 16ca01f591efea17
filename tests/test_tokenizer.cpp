// The tokenizer on every kind of stream, narrow and widened: words, strings, lines, quoted
// texts, the rest of a stream, splitting, the split set and the log dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "common/filebase.h"
#include "common/mem.h"
#include "stream_factories.h"
#include "testutil.h"
#include "text_corpus.h"

namespace {

// Drives the tokenizer through a table of readers, each a pair of narrow and wide calls brought to
// one signature, so the same cases serve both widths. Cases count in units; the tests encode the
// text, scale offsets to bytes and run the calls in sequence on one stream and one output, because
// each call goes on from the offset the last one left. Plain reference splits and walks in both
// directions check whole texts. The remaining tests cover the split set, which a stream borrows
// from its caller, and the edges: full outputs, null outputs, part units and the log dump.
typedef int64_t (*ReaderFn)(CFileBase *s, CFileBase *out);

// The flags record where a reader departs from the usual pattern, so that the shared test loop can
// adjust its expectations instead of needing a test per reader.
struct Reader {
  const char *name;
  ReaderFn narrow;
  ReaderFn wide;    // null when there is no wide form
  bool wide_bytes;  // the wide form counts bytes, not units
  // The output's offset is left just after its first unit (the string readers look at it
  // again), not after the token.
  bool out_after_first;
};

const Reader kReadWord = {"ReadWord", [](CFileBase *s, CFileBase *o) { return s->ReadWord(o); },
                          [](CFileBase *s, CFileBase *o) { return s->ReadWordW(o); }, false, false};
const Reader kReadWordE = {
    "ReadWordWithEmptyChar", [](CFileBase *s, CFileBase *o) { return s->ReadWordWithEmptyChar(o); },
    [](CFileBase *s, CFileBase *o) { return s->ReadWordWithEmptyCharW(o); }, false, false};
const Reader kReadWordBack = {
    "ReadWord_Reverse", [](CFileBase *s, CFileBase *o) { return s->ReadWord_Reverse(o); },
    [](CFileBase *s, CFileBase *o) { return s->ReadWordW_Reverse(o); }, false, false};
const Reader kReadWordEBack = {
    "ReadWordWithEmptyChar_Reverse",
    [](CFileBase *s, CFileBase *o) { return s->ReadWordWithEmptyChar_Reverse(o); },
    [](CFileBase *s, CFileBase *o) { return s->ReadWordWithEmptyCharW_Reverse(o); }, false, false};
// The string readers return an int flag, not a length; the braces widen it to the common 64-bit
// result without a narrowing conversion.
const Reader kReadString = {
    "ReadString", [](CFileBase *s, CFileBase *o) { return int64_t{s->ReadString(o)}; },
    [](CFileBase *s, CFileBase *o) { return int64_t{s->ReadStringW(o)}; }, false, true};
const Reader kReadStringBack = {
    "ReadString_Reverse",
    [](CFileBase *s, CFileBase *o) { return int64_t{s->ReadString_Reverse(o)}; },
    [](CFileBase *s, CFileBase *o) { return int64_t{s->ReadStringW_Reverse(o)}; }, false, true};
const Reader kReadLine = {
    "ReadLine", [](CFileBase *s, CFileBase *o) { return int64_t{s->ReadLine(o)}; },
    [](CFileBase *s, CFileBase *o) { return int64_t{s->ReadLineW(o)}; }, false, false};
const Reader kReadLineBack = {
    "ReadLine_Reverse", [](CFileBase *s, CFileBase *o) { return int64_t{s->ReadLine_Reverse(o)}; },
    [](CFileBase *s, CFileBase *o) { return int64_t{s->ReadLine_ReverseW(o)}; }, false, false};
// The second argument 1 drops the blanks at the offset first. From unit 2 of "ab   cd " this gives
// "cd ": 3 for narrow text, but 12 for 4-byte units, since the wide form counts bytes.
const Reader kLeftSkip = {
    "ReadLeftStr(skip)", [](CFileBase *s, CFileBase *o) { return s->ReadLeftStr(o, 1); },
    [](CFileBase *s, CFileBase *o) { return s->ReadLeftStrW(o, 1); }, true, false};
// With 0 the blanks stay, so the same start gives "   cd ", 6 units long.
const Reader kLeft = {
    "ReadLeftStr", [](CFileBase *s, CFileBase *o) { return s->ReadLeftStr(o, 0); },
    [](CFileBase *s, CFileBase *o) { return s->ReadLeftStrW(o, 0); }, true, false};
const Reader kSplit = {"Split", [](CFileBase *s, CFileBase *o) { return s->Split(o); },
                       [](CFileBase *s, CFileBase *o) { return s->SplitW(o); }, false, false};
const Reader kCStr = {"ReadCStr",
                      [](CFileBase *s, CFileBase *o) { return int64_t{s->ReadCStr(o)}; }, nullptr,
                      false, false};
// '%' escapes the character after it and ';' ends the text. In "x%;y;z" the first ';' is escaped
// and stays in the output together with its '%', so the first call gives "x%;y" and stops at
// offset 5, after the second ';'.
const Reader kQuote = {
    "ReadQuoteStr('%',';')",
    [](CFileBase *s, CFileBase *o) { return int64_t{s->ReadQuoteStr('%', ';', o)}; }, nullptr,
    false, false};

// The form of a reader for a width (null when it has none).
ReaderFn For(const Reader &r, const Width &w) { return w.unit == 1 ? r.narrow : r.wide; }

// One call: its result, what the output holds afterwards, the stream's offset afterwards
// (in units).
struct Step {
  int64_t result;
  std::string out;
  int64_t offset;
};

// A start that depends on the text's length; the tests turn it into a Seek far beyond the end.
constexpr int64_t kFromEnd = -1;

// The steps are consecutive calls, each starting where the previous one stopped; inserting or
// dropping a step shifts the expectations of those after it.
struct ReaderCase {
  const Reader *reader;
  std::string text;
  int64_t start;  // in units, or kFromEnd
  std::vector<Step> steps;
};

// The explicit length keeps the part after the NUL. It has to be defined before the table below,
// whose entries copy it during initialisation, which runs in order within a source file.
const std::string kNulInside("ab\0cd", 5);

// A result of 0 does not by itself mean the end: ReadWordWithEmptyChar gives 0 for a NUL and still
// steps over it, from 2 to 3 in "ab\0cd". ReadLine at the end gives 0 and leaves the last line in
// the output, while ReadLine_Reverse at offset 0 gives 1 and the first line again. Split works on
// the whole stream wherever the offset is, turns each separator into a line feed and returns how
// many there were: 3 for "a,b;;c", and 2 for "a\0b\nc".
const ReaderCase kReaderCases[] = {
    {&kReadWord,
     "foo.bar baz",
     0,
     {{3, "foo", 3}, {1, ".", 4}, {3, "bar", 7}, {3, "baz", 11}, {0, "", 11}}},
    {&kReadWordE, " x", 0, {{1, " ", 1}, {1, "x", 2}, {0, "", 2}}},
    {&kReadWord, " x", 0, {{1, "x", 2}, {0, "", 2}}},
    {&kReadWordE, "a\nb", 0, {{1, "a", 1}, {1, "\n", 2}, {1, "b", 3}}},
    {&kReadWord, "a\nb", 0, {{1, "a", 1}, {1, "b", 3}}},
    {&kReadWordE, kNulInside, 0, {{2, "ab", 2}, {0, "", 3}, {2, "cd", 5}, {0, "", 5}}},
    {&kReadWord, kNulInside, 0, {{2, "ab", 2}, {2, "cd", 5}, {0, "", 5}}},
    {&kReadWordBack, "alpha beta  ", kFromEnd, {{4, "beta", 6}, {5, "alpha", 0}, {0, "", 0}}},
    {&kReadWordEBack, "a", kFromEnd, {{1, "a", 0}, {0, "", 0}}},
    {&kReadWordEBack, "x.yz", kFromEnd, {{2, "yz", 2}, {1, ".", 1}, {1, "x", 0}}},
    {&kReadWordEBack, kNulInside, kFromEnd, {{2, "cd", 3}, {0, "", 2}, {2, "ab", 0}}},
    {&kReadString, "  (a_b+1)", 0, {{1, "a_b", 6}, {1, "1", 8}, {0, "", 9}}},
    {&kReadStringBack, "a", kFromEnd, {{1, "a", 0}, {0, "", 0}}},
    {&kReadStringBack, "(a_b+1)  ", kFromEnd, {{1, "1", 5}, {1, "a_b", 1}, {0, "", 0}}},
    {&kReadLine, "ab\r\ncd", 0, {{1, "ab", 4}, {1, "cd", 6}, {0, "cd", 6}}},
    {&kReadLine, "a\rb", 0, {{1, "ab", 3}}},
    {&kReadLine, "\n\n", 0, {{1, "", 1}, {1, "", 2}, {0, "", 2}}},
    {&kReadLineBack, "one\ntwo\n", kFromEnd, {{1, "two", 4}, {1, "one", 0}, {1, "one", 0}}},
    {&kReadLineBack, "\nabc", kFromEnd, {{1, "abc", 1}, {1, "", 0}}},
    {&kReadLineBack, "ab\r\ncd", 4, {{1, "ab", 0}}},
    {&kLeftSkip, "ab   cd ", 2, {{3, "cd ", 8}, {0, "", 8}}},
    {&kLeft, "ab   cd ", 2, {{6, "   cd ", 8}}},
    {&kSplit, "a,b;;c", 3, {{3, "a\nb\n\nc", 6}}},
    {&kSplit, std::string("a\0b\nc", 5), 0, {{2, "a\nb\nc", 5}}},
    {&kSplit, "", 0, {{0, "", 0}}},
    {&kCStr, "a\\\"b\"z", 0, {{1, "a\\\"b", 5}}},
    {&kCStr, "a\\", 0, {{1, "a\\", 2}}},
    {&kQuote, "x%;y;z", 0, {{1, "x%;y", 5}, {1, "z", 6}, {1, "", 6}}},
    {&kQuote, "a%%;b", 0, {{1, "a%%", 4}}},
};

TEST(Tokenizer, ReadersOnEveryStream) {
  for (const Width &w : Widths()) {
    for (const StreamFactory &f : AllStreams()) {
      for (const ReaderCase &c : kReaderCases) {
        ReaderFn read = For(*c.reader, w);
        // Readers without a wide form have nothing to run at this width.
        if (!read) continue;
        SCOPED_TRACE(std::string(w.name) + " " + f.name + " " + c.reader->name + " '" + c.text +
                     "'");
        MadeStream s = f.make(w.encode(c.text));
        // A Seek beyond the end is expected to stop at the end, which is where the backward
        // readers begin.
        s->Seek(c.start == kFromEnd ? INT64_MAX : c.start * w.unit);
        // One output serves all steps, so each call also has to replace the text of the call
        // before it.
        OutBuf out;
        // Turns an expected unit count into bytes for the wide forms that report bytes; all other
        // results stay as the table has them.
        const int64_t result_scale = (w.unit == 4 && c.reader->wide_bytes) ? 4 : 1;
        for (size_t i = 0; i < c.steps.size(); i++) {
          SCOPED_TRACE("call " + std::to_string(i + 1));
          const Step &step = c.steps[i];
          EXPECT_EQ(read(s.get(), &out.mem), step.result * result_scale);
          EXPECT_EQ(out.str(), w.encode(step.out));
          EXPECT_EQ(s->GetOffset(), step.offset * w.unit);
          // For "a_b" the string readers leave the output at offset 1 narrow or 4 wide, the other
          // readers after the whole token. With an empty output both rules give 0.
          const int64_t out_offset = c.reader->out_after_first && !step.out.empty()
                                         ? w.unit
                                         : static_cast<int64_t>(w.encode(step.out).size());
          EXPECT_EQ(out.mem.GetOffset(), out_offset);
        }
        EXPECT_EQ(StreamBytes(s.get()), w.encode(c.text)) << "readers never change the stream";
      }
    }
  }
}

// Lines as a plain reference: split at line feeds, carriage returns dropped, no line after a
// final line feed.
std::vector<std::string> ReferenceLines(const std::string &text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (text[i] != '\r') {
      line += text[i];
    }
  }
  // Text after the last line feed is a line of its own, even if it consists of carriage returns
  // and so comes out empty. An empty text has no lines at all.
  if (!text.empty() && text.back() != '\n') lines.push_back(line);
  return lines;
}

// Every output of read, called until the offset reaches the end (forwards) or 0
// (backwards), in reading order. Every call must move the offset: a reader that stops
// short of the end ends the walk after one call per byte instead of hanging the test.
std::vector<std::string> Walk(CFileBase *s, ReaderFn read, bool backward) {
  OutBuf out;
  std::vector<std::string> outputs;
  s->Seek(backward ? INT64_MAX : 0);
  // The size in bytes bounds the number of calls, which is enough because each call should move at
  // least one byte. An empty stream gets no call.
  for (int64_t calls = s->GetSize(); calls-- > 0;) {
    if (backward ? s->GetOffset() <= 0 : s->IsEnd()) break;
    read(s, &out.mem);
    outputs.push_back(out.str());
  }
  // The backward readers deliver the last token first; reversing makes both directions directly
  // comparable.
  if (backward) std::reverse(outputs.begin(), outputs.end());
  return outputs;
}

TEST(Tokenizer, CorpusLinesAndWordsBothWays) {
  for (const Width &w : Widths()) {
    for (const StreamFactory &f : AllStreams()) {
      for (const std::string &text : Corpus()) {
        SCOPED_TRACE(std::string(w.name) + " " + f.name + " '" + text.substr(0, 20) + "'");
        MadeStream s = f.make(w.encode(text));
        std::vector<std::string> lines = ReferenceLines(text);
        for (std::string &line : lines) line = w.encode(line);
        // Walk seeks to its own starting point, so the walks in this test can share one stream in
        // any order.
        EXPECT_EQ(Walk(s.get(), For(kReadLine, w), false), lines);
        EXPECT_EQ(Walk(s.get(), For(kReadLineBack, w), true), lines);

        // This reader returns blanks and separators as tokens too, so its outputs put together
        // must give back the text without its NULs, with nothing lost or read twice.
        const std::vector<std::string> words = Walk(s.get(), For(kReadWordE, w), false);
        std::string joined, without_nul = text;
        for (const std::string &word : words) joined += word;
        without_nul.erase(std::remove(without_nul.begin(), without_nul.end(), '\0'),
                          without_nul.end());
        // The NULs are removed before encoding; in widened text zero bytes also occur inside
        // ordinary units.
        EXPECT_EQ(joined, w.encode(without_nul));
        // A NUL stops the backward walk, which stays on it.
        if (text.find('\0') == std::string::npos) {
          EXPECT_EQ(Walk(s.get(), For(kReadWordEBack, w), true), words);
        }
      }
    }
  }
}

// Wide units are compared whole: a unit whose low byte is a separator, a line feed, a
// carriage return, a space or NUL is an ordinary character.
TEST(Tokenizer, WideUnitsAreComparedWhole) {
  const wchar_t units[] = {0x4E2E, 0x10A, 0x100, 0x10D, 0x120, L' ', L'x'};
  const std::string text(reinterpret_cast<const char *>(units), sizeof units);
  // The first five units form one word, since the real space is the sixth and the first to split.
  const std::string word = text.substr(0, 5 * 4);
  std::string split = text;
  // Byte 20 is the low byte of the space where units are stored low byte first, so this single
  // change turns the space into a wide line feed.
  split[5 * 4] = '\n';  // only the real space splits
  struct Case {
    const Reader *reader;
    int64_t start;  // in units
    int64_t result;
    std::string out;
    // The ReadLeftStr row starts at unit 4, whose low byte is that of a space: it must not be
    // skipped as a blank, so 3 units, 12 bytes, are read.
    int64_t offset;  // in units
  } cases[] = {
      {&kReadWord, 0, 5, word, 5},
      {&kReadWordBack, 5, 5, word, 0},
      {&kReadString, 0, 1, word, 5},
      {&kReadLine, 0, 1, text, 7},
      {&kSplit, 0, 1, split, 7},
      {&kLeftSkip, 4, 12, text.substr(4 * 4), 7},
  };
  for (const StreamFactory &f : AllStreams()) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(f.name) + " " + c.reader->name);
      MadeStream s = f.make(text);
      s->Seek(c.start * 4);
      OutBuf out;
      // The wide form is called directly because these units have no narrow counterpart.
      EXPECT_EQ(c.reader->wide(s.get(), &out.mem), c.result);
      EXPECT_EQ(out.str(), c.out);
      EXPECT_EQ(s->GetOffset(), c.offset * 4);
    }
  }
}

TEST(Tokenizer, NullOutputIsRefused) {
  const Reader *readers[] = {&kReadWord,   &kReadWordE,      &kReadWordBack, &kReadWordEBack,
                             &kReadString, &kReadStringBack, &kReadLine,     &kReadLineBack,
                             &kLeftSkip,   &kLeft,           &kSplit,        &kCStr,
                             &kQuote};
  for (const Width &w : Widths()) {
    for (const Reader *r : readers) {
      ReaderFn read = For(*r, w);
      if (!read) continue;
      SCOPED_TRACE(std::string(w.name) + " " + r->name);
      std::unique_ptr<CFileBase> s = MemWith(w.encode("ab cd\nef"));
      // In the middle of the text both forward and backward readers have something to read, so a 0
      // comes from the refusal and not from an end.
      s->Seek(2 * w.unit);
      LogCapture log;
      EXPECT_EQ(read(s.get(), nullptr), 0);
      EXPECT_TRUE(log.HasAssertion("file")) << log.str();
    }
  }
  std::unique_ptr<CFileBase> s = MemWith(Widen("a\nb"));
  LogCapture log;
  // The form that takes a line index is not in the reader table and is checked on its own.
  EXPECT_EQ(s->ReadLineW(1, nullptr), 0);
  EXPECT_TRUE(log.HasAssertion("file"));
}

TEST(Tokenizer, FullOutputKeepsConsumingTheToken) {
  for (const Width &w : Widths()) {
    for (const StreamFactory &f : AllStreams()) {
      SCOPED_TRACE(std::string(w.name) + " " + f.name);
      MadeStream s = f.make(w.encode("abcdefgh ijklm\nrest"));
      // Four bytes hold four narrow characters or a single 4-byte unit; the alignment lets the
      // array hold wide units. It is declared before the CMem that uses it, so it outlives it.
      alignas(wchar_t) char small[4];
      CMem out;
      out.SetRawBuf(small, sizeof small, false);
      const std::string room = w.encode("abcdefgh").substr(0, sizeof small);
      // The result is the length of the whole word, 8, although the output took just "abcd", or
      // "a" when widened.
      EXPECT_EQ(w.unit == 1 ? s->ReadWord(&out) : s->ReadWordW(&out), 8);
      EXPECT_EQ(StreamBytes(&out), room);
      EXPECT_EQ(s->GetOffset(), 8 * w.unit);
      EXPECT_EQ(w.unit == 1 ? s->ReadLine(&out) : s->ReadLineW(&out), 1);
      EXPECT_EQ(StreamBytes(&out), w.encode(" ijklm").substr(0, sizeof small));
      // The line goes on right after the word: 8, plus the 6 units of " ijklm", plus the line feed
      // gives 15, however little was stored.
      EXPECT_EQ(s->GetOffset(), 15 * w.unit);
    }
  }
}

TEST(Tokenizer, SplitSet) {
  // A second copy of the expected default set; a change to the library's set has to be made here
  // as well. NUL is not in the string and is tested separately below.
  const std::string kDefault = " \t\r\n!@#$%^=&*()|+-\\/{}[];.\":',?<>~";
  for (const Width &w : Widths()) {
    SCOPED_TRACE(w.name);
    std::unique_ptr<CFileBase> s = MemWith("");
    auto is_split = [&](int c) {
      // The wide form takes the value as it is, the narrow one as a char, which turns values from
      // 128 up negative where char is signed.
      return w.unit == 1 ? s->IsSpChar(static_cast<char>(c)) : s->IsSpCharW(c);
    };
    for (int c = 0; c < 256; c++) {
      SCOPED_TRACE(c);
      const bool member = c == 0 || (kDefault.find(static_cast<char>(c)) != std::string::npos);
      EXPECT_EQ(is_split(c), member ? 1 : 0);
    }
    // An empty set leaves only NUL and line feed splitting; null changes nothing.
    w.unit == 1 ? s->SetSplitChars("") : s->SetSplitCharsW(L"");
    // The set was emptied just before; the loop below shows that null kept it empty and did not
    // bring the defaults back.
    EXPECT_EQ(w.unit == 1 ? s->SetSplitChars(nullptr) : s->SetSplitCharsW(nullptr), 1);
    for (int c = 0; c < 256; c++) EXPECT_EQ(is_split(c), c == 0 || c == '\n') << c;
    std::unique_ptr<CFileBase> text = MemWith(w.encode("a b\nc"));
    text->SetSplitChars("");
    text->SetSplitCharsW(L"");
    OutBuf out;
    // With an empty set the blank belongs to the word, and the line feed still ends it after 3
    // units.
    EXPECT_EQ(w.unit == 1 ? text->ReadWord(&out.mem) : text->ReadWordW(&out.mem), 3);
    EXPECT_EQ(out.str(), w.encode("a b"));
    w.unit == 1 ? s->SetDefaultSpChars() : s->SetDefaultSpCharsW();
    EXPECT_EQ(is_split('.'), 1);
    // The set is borrowed, not copied: a change to the caller's storage shows at once.
    char narrow_set[] = ",";
    wchar_t wide_set[] = L",";
    w.unit == 1 ? s->SetSplitChars(narrow_set) : s->SetSplitCharsW(wide_set);
    EXPECT_EQ(is_split(','), 1);
    narrow_set[0] = ';';
    wide_set[0] = L';';
    EXPECT_EQ(is_split(';'), 1);
    EXPECT_EQ(is_split(','), 0);
    // The arrays are destroyed before the stream that points to them, so it goes back to the
    // default set while they still exist.
    w.unit == 1 ? s->SetDefaultSpChars() : s->SetDefaultSpCharsW();
  }
}

// The words end where the set says at the time of each read: a set changed in place, a
// set used by another stream in between and a long set each take effect.
TEST(Tokenizer, WordsFollowTheSetAsItIsAtEachRead) {
  for (const Width &w : Widths()) {
    SCOPED_TRACE(w.name);
    auto word = [&](CFileBase *s, OutBuf *out) {
      return w.unit == 1 ? s->ReadWordWithEmptyChar(&out->mem) : s->ReadWordWithEmptyCharW(&out->mem);
    };
    auto use = [&](CFileBase *s, const char *narrow, const wchar_t *wide) {
      w.unit == 1 ? s->SetSplitChars(narrow) : s->SetSplitCharsW(wide);
    };
    // The two streams are read in turn with different sets, so a lookup prepared for one set must
    // not be used for the other.
    std::unique_ptr<CFileBase> s = MemWith(w.encode("a,b;c,d"));
    std::unique_ptr<CFileBase> other = MemWith(w.encode("x;y"));
    char narrow_set[] = ",";
    wchar_t wide_set[] = L",";
    use(s.get(), narrow_set, wide_set);
    use(other.get(), ";", L";");
    OutBuf out;
    struct Read {
      CFileBase *from;
      int64_t count;
      const char *text;
    };
    auto reads = [&](std::initializer_list<Read> list) {
      for (const Read &r : list) {
        EXPECT_EQ(word(r.from, &out), r.count) << r.text;
        EXPECT_EQ(out.str(), w.encode(r.text));
      }
    };
    // The stream's own set is "," at this point, so after "a" the comma comes as a word of its
    // own, even though the other stream was read with ";" in between.
    reads({{s.get(), 1, "a"}, {other.get(), 1, "x"}, {s.get(), 1, ","}});
    // The same pointer now leads to different content, with no setter called. From "b;c,d" the
    // reads are "b", ";" and then "c,d" in one piece, as the comma no longer splits.
    narrow_set[0] = ';';
    wide_set[0] = L';';
    reads({{s.get(), 1, "b"}, {s.get(), 1, ";"}, {s.get(), 3, "c,d"}});
    // A set of 100 units, the comma last.
    const std::string long_narrow = std::string(99, '#') + ",";
    const std::wstring long_wide(long_narrow.begin(), long_narrow.end());
    // The second round sets the same long set again, so a repeated use has to give the same word
    // as the first.
    for (int round = 0; round < 2; round++) {
      SCOPED_TRACE(round);
      // The earlier reads moved the offset, and both rounds need to begin at "a".
      s->Seek(0);
      use(s.get(), long_narrow.c_str(), long_wide.c_str());
      reads({{s.get(), 1, "a"}});
    }
  }
}

TEST(Tokenizer, EmptyCharacters) {
  std::unique_ptr<CFileBase> s = MemWith("");
  for (int c = 0; c < 256; c++) {
    // Just these five count as empty; vertical tab and form feed do not, so the C library's
    // isspace() is no substitute.
    const int expected = (c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ') ? 1 : 0;
    EXPECT_EQ(CFileBase::IsEmptyChar(static_cast<char>(c)), expected) << c;
    EXPECT_EQ(s->IsEmptyCharW(c), expected) << c;
  }
}

TEST(Tokenizer, SkipEmptyCharsBothWays) {
  // Both directions start from the same offset. In "a  b" from 2, between the blanks, forward
  // stops at 3, on the "b", and backward at 1, just after the "a". The first row has a NUL among
  // the blanks, and it is skipped like them.
  struct Case {
    std::string text;
    int64_t start, forward, backward;
  } cases[] = {
      {std::string(" \t\0\r\nx  \n", 9), 0, 5, 0},
      {"ab \t\n", 2, 5, 2},
      {"a  b", 2, 3, 1},
      {"", 0, 0, 0},
  };
  for (const Width &w : Widths()) {
    for (const StreamFactory &f : AllStreams()) {
      for (const Case &c : cases) {
        SCOPED_TRACE(std::string(w.name) + " " + f.name + " '" + c.text + "'");
        MadeStream s = f.make(w.encode(c.text));
        s->Seek(c.start * w.unit);
        // The result is 1 even when there is nothing to skip, as in the empty text, so it does not
        // tell whether the offset moved.
        EXPECT_EQ(w.unit == 1 ? s->SkipEmptyChars() : s->SkipEmptyCharsW(), 1);
        EXPECT_EQ(s->GetOffset(), c.forward * w.unit);
        // The forward skip moved the offset, so the backward one needs its start set again.
        s->Seek(c.start * w.unit);
        EXPECT_EQ(w.unit == 1 ? s->SkipEmptyChars_Reverse() : s->SkipEmptyCharsW_Reverse(), 1);
        EXPECT_EQ(s->GetOffset(), c.backward * w.unit);
      }
    }
  }
}

TEST(Tokenizer, ReadLineByIndex) {
  // Indexes start at 0 and count from the beginning of the stream, and the offset ends after the
  // line read. Past the last line and for -1 the result is 0, the output is emptied and the offset
  // is at the end, unit 5.
  struct Case {
    int64_t index;
    int result;
    std::string line;
    int64_t offset;
  } cases[] = {{0, 1, "a", 2}, {2, 1, "c", 5}, {3, 0, "", 5}, {-1, 0, "", 5}};
  for (const StreamFactory &f : AllStreams()) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(f.name) + " index " + std::to_string(c.index));
      MadeStream s = f.make(Widen("a\nb\nc"));
      s->Seek(3 * 4);
      OutBuf out;
      out.mem.Puts("stale");
      EXPECT_EQ(s->ReadLineW(c.index, &out.mem), c.result);
      EXPECT_EQ(out.str(), Widen(c.line));
      EXPECT_EQ(s->GetOffset(), c.offset * 4);
    }
  }
}

// The wide readers never take the bytes of a part unit at the end as a unit.
TEST(Tokenizer, WideReadersIgnoreAPartUnitAtTheEnd) {
  for (const StreamFactory &f : AllStreams()) {
    SCOPED_TRACE(f.name);
    // Two whole units and two spare bytes: 10 bytes in all.
    MadeStream s = f.make(Widen("ab") + "xy");
    OutBuf out;
    EXPECT_EQ(s->ReadWordW(&out.mem), 2);
    EXPECT_EQ(out.str(), Widen("ab"));
    EXPECT_EQ(s->ReadWordW(&out.mem), 0);
    s->Seek(0);
    EXPECT_EQ(s->ReadLineW(&out.mem), 1);
    EXPECT_EQ(out.str(), Widen("ab"));
    // No Seek is needed before this call, as Split takes the whole stream. There is no separator,
    // hence 0, and the output gets the two whole units without the spare bytes.
    EXPECT_EQ(s->SplitW(&out.mem), 0);
    EXPECT_EQ(out.str(), Widen("ab"));
    s->Seek(0);
    EXPECT_EQ(s->ReadLeftStrW(&out.mem, 0), 10) << "the rest is copied byte for byte";
  }
}

TEST(Tokenizer, WideLineBackwardAlwaysSucceeds) {
  std::unique_ptr<CFileBase> s = MemWith("");
  OutBuf out;
  // On an empty stream the narrow form reports 0 and the wide one 1, so a caller of the wide form
  // cannot use the result to detect the start of the stream.
  EXPECT_EQ(s->ReadLine_Reverse(&out.mem), 0);
  EXPECT_EQ(s->ReadLine_ReverseW(&out.mem), 1);
  LogCapture log;
  EXPECT_EQ(s->ReadLine_ReverseW(nullptr), 0);
  EXPECT_TRUE(log.HasAssertion("file"));
}

TEST(Tokenizer, DumpLogsEachLineAndKeepsTheOffset) {
  // Longer than the line buffer, so the cut shows. The part beyond it must not appear as a message
  // of its own: the one after it is "c".
  const std::string long_line(FILEBASE_LINE_BUF_SIZE + 100, 'q');
  // The line buffer keeps FILEBASE_LINE_BUF_SIZE - 1 bytes of a line and one log write at
  // most SYSLOG_BUF_SIZE - 1: the shorter cut shows.
  const size_t shown = std::min(FILEBASE_LINE_BUF_SIZE, SYSLOG_BUF_SIZE) - 1;
  struct Case {
    std::string text;
    int64_t start;
    std::vector<std::string> messages;
  } cases[] = {
      {"a\r\nb\n" + long_line + "\nc", 3, {"a", "b", long_line.substr(0, shown), "c"}},
      {"\n\nx\n", 2, {"", "", "x"}},
      {"", 0, {}},
  };
  for (const StreamFactory &f : AllStreams()) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(f.name) + " '" + c.text.substr(0, 8) + "'");
      MadeStream s = f.make(c.text);
      // The dump is started from the middle and must still log the lines before that point, then
      // put the offset back.
      s->Seek(c.start);
      LogCapture log;
      EXPECT_EQ(s->Dump(), 1);
      EXPECT_EQ(s->GetOffset(), c.start);
      const std::string &text = log.str();
      std::vector<std::string> messages;
      // Each log entry is expected to have a prefix ending in "):", then the message and "\r\n".
      // This works because none of the texts contains "):" itself; an entry's message may be
      // empty.
      for (size_t at = 0; (at = text.find("):", at)) != std::string::npos;) {
        const size_t end = text.find("\r\n", at);
        // An ASSERT leaves the test here, before a missing line end could be used as a position.
        ASSERT_NE(end, std::string::npos);
        messages.push_back(text.substr(at + 2, end - at - 2));
        at = end;
      }
      EXPECT_EQ(messages, c.messages);
    }
  }
}

}  // namespace
