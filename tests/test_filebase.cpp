// CFileBase members written on the eight stream operations: characters, strings,
// attributes, transfers and editing, checked on every kind of stream from shared tables.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/combfile.h"
#include "common/file.h"
#include "common/filebase.h"
#include "common/mem.h"
#include "common/memfile.h"
#include "stream_factories.h"
#include "testutil.h"

namespace {

// A read-only view over its own copy of the contents.
class ReadOnlyMem : public CMem {
 public:
  // text_ is fully built before this body runs, so the pointer handed to SetRawBuf is already
  // final. It aims at text_'s own storage: nothing may resize text_ afterwards, and a default copy
  // of the object would still point into the original.
  explicit ReadOnlyMem(const std::string &contents) : text_(contents) {
    SetRawBuf(&text_[0], static_cast<int>(text_.size()), true);
  }

 private:
  std::string text_;
};

// Lays the units down as raw host bytes, the form the wide stream calls read and write. The tables
// count four bytes to a unit, so Units({L'A', L'B'}) is 8 bytes long and a wide offset of 4 means
// the second unit.
std::string Units(std::initializer_list<wchar_t> units) {
  std::string s;
  for (wchar_t u : units) s.append(reinterpret_cast<const char *>(&u), sizeof u);
  return s;
}

// Builds a string of length one even for '\0', so a call that returns zero at the end of a stream
// still shows up in the compared text.
std::string Char(char c) { return std::string(1, c); }
std::string Num(int64_t v) { return std::to_string(v); }
// Gives the code as a decimal number, so L'A' becomes "65" and a zero unit becomes "0", which can
// be joined with commas without ambiguity.
std::string WChar(wchar_t c) { return std::to_string(static_cast<int64_t>(c)); }

// Has to stay above three chunks and below four, because the chunk test expects three full pieces
// and one shorter rest. With chunks of 32768 bytes the rest is 1696.
constexpr size_t kBigSize = 100000;

// ---- operations that only read the stream: every kind ------------------------------

struct ReadCase {
  const char *what;
  std::string contents;
  int64_t offset;                                // where the stream stands first
  std::function<std::string(CFileBase *)> run;   // the observed results, as text
  std::string expect;
  // Checked after run, which is how the table tells calls that consume (Getc moves from 0 to 2)
  // from calls that only look (CharAt and GetLastChar leave the stream where it stood).
  int64_t expect_offset;
};

// Offsets in this table are bytes even in the wide cases, while the argument of CharAtW counts
// units from the start of the stream: at offset 4, CharAtW(2) still gives the third unit, and
// CharAtW(3) lies past the end and gives 0.
std::vector<ReadCase> ReadCases() {
  return {
      {"Getc three times on 'ab'", "ab", 0,
       [](CFileBase *s) {
         // Two characters are held, so the third Getc yields '\0' and leaves the offset at 2. That
         // zero byte sits inside the result, which is why the expected text is built with an
         // explicit length of 4.
         std::string r = Char(s->Getc());
         r += Char(s->Getc());
         r += Char(s->Getc());
         return r + (s->IsEnd() ? "E" : "-");
       },
       std::string("ab\0E", 4), 2},
      {"UnGetc at 0", "ab", 0, [](CFileBase *s) { return Char(s->UnGetc()); },
       std::string(1, '\0'), 0},
      {"UnGetc at 2", "ab", 2, [](CFileBase *s) { return Char(s->UnGetc()); }, "b", 1},
      {"CharAt inside", "xyz", 0, [](CFileBase *s) { return Char(s->CharAt(1)); }, "y", 0},
      {"CharAt past the end", "xyz", 1, [](CFileBase *s) { return Char(s->CharAt(10)); },
       std::string(1, '\0'), 1},
      {"GetLastChar skips trailing empties", "ab \r\n", 1,
       [](CFileBase *s) { return Char(s->GetLastChar(false)); }, "b", 1},
      {"GetLastChar with empties", "ab \r\n", 1,
       [](CFileBase *s) { return Char(s->GetLastChar(true)); }, "\n", 1},
      {"GetLastChar of a lone word byte after empties", "a \t", 2,
       [](CFileBase *s) { return Char(s->GetLastChar(false)); }, "a", 2},
      {"GetLastChar of spaces only", "   ", 0,
       [](CFileBase *s) { return Char(s->GetLastChar(false)); }, " ", 0},
      {"GetLastChar of nothing", "", 0,
       [](CFileBase *s) { return Char(s->GetLastChar(false)) + Char(s->GetLastChar(true)); },
       std::string(2, '\0'), 0},
      {"SeekBack past the start", "abcdef", 3, [](CFileBase *s) { return Num(s->SeekBack(5)); },
       "0", 0},
      {"SeekBack within", "abcdef", 5, [](CFileBase *s) { return Num(s->SeekBack(2)); }, "3", 3},
      {"SeekEnd", "0123456789", 2, [](CFileBase *s) { return Num(s->SeekEnd()); }, "10", 10},
      {"StrLen and StrLenW of 7 bytes", "abcdefg", 0,
       [](CFileBase *s) { return Num(s->StrLen()) + "," + Num(s->StrLenW()); }, "7,1", 0},
      {"GetcW twice, then a partial unit", Units({L'A', L'B'}) + "z", 0,
       [](CFileBase *s) {
         // Nine bytes hold two units and one byte over. The third GetcW gets just the 'z', and the
         // expected value L'z' means the bytes not read count as zero and the byte read is the
         // lowest one. The offset ends at 9, so the partial unit is consumed.
         std::string r = WChar(s->GetcW());
         r += "," + WChar(s->GetcW());
         return r + "," + WChar(s->GetcW());
       },
       WChar(L'A') + "," + WChar(L'B') + "," + WChar(L'z'), 9},
      {"CharAtW", Units({L'A', L'B', L'C'}), 4,
       [](CFileBase *s) { return WChar(s->CharAtW(2)) + "," + WChar(s->CharAtW(3)); },
       WChar(L'C') + ",0", 4},
      {"UnGetcW", Units({L'A', L'B'}), 8, [](CFileBase *s) { return WChar(s->UnGetcW()); },
       WChar(L'B'), 4},
      {"UnGetcW at 0", Units({L'A'}), 0, [](CFileBase *s) { return WChar(s->UnGetcW()); }, "0",
       0},
      {"GetLastCharW", Units({L'A', L'B', L' ', L'\n'}), 0,
       [](CFileBase *s) { return WChar(s->GetLastCharW(false)) + "," + WChar(s->GetLastCharW(true)); },
       WChar(L'B') + "," + WChar(L'\n'), 0},
      {"IsEnd at the end only", "ab", 1,
       [](CFileBase *s) {
         std::string r = s->IsEnd() ? "E" : "-";
         s->Seek(2);
         return r + (s->IsEnd() ? "E" : "-");
       },
       "-E", 2},
  };
}

// Each case gets a stream of its own, so no case depends on what another left behind. The log is
// opened after the seek and compared before the contents are read back, so it covers the operation
// alone. The last check shows that reading changed no byte.
TEST(StreamShared, ReadOperationsBehaveAlikeOnEveryStream) {
  for (const StreamFactory &f : AllStreams()) {
    for (const ReadCase &c : ReadCases()) {
      SCOPED_TRACE(std::string(f.name) + ": " + c.what);
      MadeStream s = f.make(c.contents);
      // Checks the factory before the operation: if the stream does not hold the given contents,
      // the results below would mean nothing, so the test stops here.
      ASSERT_EQ(s->GetSize(), static_cast<int64_t>(c.contents.size()));
      s->Seek(c.offset);
      LogCapture log;
      EXPECT_EQ(c.run(s.get()), c.expect);
      EXPECT_EQ(log.str(), "");
      EXPECT_EQ(s->GetOffset(), c.expect_offset);
      EXPECT_EQ(StreamBytes(s.get()), c.contents);
    }
  }
}

// ---- operations that change the stream: every writable kind ------------------------

struct EditCase {
  const char *what;
  std::string contents;
  int64_t offset;
  std::function<int64_t(CFileBase *)> run;
  // The meaning follows the call. Putc, Puts, PutsW and Printf return the number of bytes written,
  // while StrCat, Insert, Delete, Reverse and FillBlock return 1 or 0.
  int64_t expect_result;
  std::string expect_bytes;
  int64_t expect_offset;
};

// Several rules on the offset are held only by the last column. SetChar returns to where it was,
// even when index 10 on three bytes is cut to the end and appends. StrCat ends at the new end
// wherever it began. A Delete that removes something leaves offset 0, one that finds nothing to
// remove returns 0 and stays put. DeleteLast of more than the stream holds returns 1 but changes
// neither bytes nor offset.
std::vector<EditCase> EditCases() {
  return {
      {"Putc", "abc", 1, [](CFileBase *s) { return s->Putc('Z'); }, 1, "aZc", 2},
      {"Putc at the end grows", "abc", 3, [](CFileBase *s) { return s->Putc('d'); }, 1, "abcd", 4},
      {"SetChar keeps the offset", "abc", 2, [](CFileBase *s) { return int64_t{s->SetChar(0, 'Q')}; },
       1, "Qbc", 2},
      {"SetChar past the end writes at the end", "abc", 1,
       [](CFileBase *s) { return int64_t{s->SetChar(10, 'd')}; }, 1, "abcd", 1},
      {"PutcW", "", 0, [](CFileBase *s) { return s->PutcW(L'A'); }, 4, Units({L'A'}), 4},
      {"SetCharW", Units({L'A', L'B'}), 0, [](CFileBase *s) { return int64_t{s->SetCharW(1, L'Z')}; },
       1, Units({L'A', L'Z'}), 0},
      {"Puts at the offset", "abcdef", 2, [](CFileBase *s) { return s->Puts("XY"); }, 2, "abXYef", 4},
      {"Puts of null", "abc", 1, [](CFileBase *s) { return s->Puts(static_cast<const char *>(nullptr)); },
       0, "abc", 1},
      {"StrCat appends whatever the offset", "abc", 1, [](CFileBase *s) { return int64_t{s->StrCat("de")}; },
       1, "abcde", 5},
      {"StrCpy of a text", "0123456789", 4, [](CFileBase *s) { return int64_t{s->StrCpy("abc")}; }, 1,
       "abc", 3},
      {"PutsW", "ab", 2, [](CFileBase *s) { return s->PutsW(L"XY"); }, 8,
       "ab" + Units({L'X', L'Y'}), 10},
      {"StrCatW", "ab", 0, [](CFileBase *s) { return int64_t{s->StrCatW(L"X")}; }, 1,
       "ab" + Units({L'X'}), 6},
      {"StrCpyW", "0123456789", 0, [](CFileBase *s) { return int64_t{s->StrCpyW(L"X")}; }, 1,
       Units({L'X'}), 4},
      {"Printf", "", 0, [](CFileBase *s) { return s->Printf("%s=%d", "x", 42); }, 4, "x=42", 4},
      {"Log indents by the log level", "", 0,
       [](CFileBase *s) {
         // Each level indents by four spaces, so level 2 gives 8, plus 3 for "x=5" and 2 for the
         // line end: offset 13. Unlike Printf, Log returns 1 and not that count.
         s->SetLogLevel(2);
         return s->Log("x=%d", 5);
       },
       1, "        x=5\r\n", 13},
      {"Insert inside", "abcd", 1,
       [](CFileBase *s) {
         // Without a range the whole source goes in at the current offset, and the stream then
         // stands just after the inserted bytes: 1 + 2 = 3.
         CMem xy("XY");
         return int64_t{s->Insert(&xy)};
       },
       1, "aXYbcd", 3},
      {"Insert a range of the source", "abcd", 0,
       [](CFileBase *s) {
         // The range is a start and a count in the source, not a start and an end: from 2, three
         // bytes, gives "234".
         CMem src("0123456");
         return int64_t{s->Insert(&src, 2, 3)};
       },
       1, "234abcd", 3},
      {"Insert no more than the source holds", "abcd", 2,
       [](CFileBase *s) {
         // From 2 the source has only two bytes left, so the count of 10 is cut to 2 and the call
         // still succeeds.
         CMem src("0123");
         return int64_t{s->Insert(&src, 2, 10)};
       },
       1, "ab23cd", 4},
      {"Insert of nothing", "abcd", 1,
       [](CFileBase *s) {
         // An explicit count of 0 means nothing, not the whole source. The call returns 0 and the
         // offset stays, but it is no misuse and leaves no log line.
         CMem xy("XY");
         return int64_t{s->Insert(&xy, 0, 0)};
       },
       0, "abcd", 1},
      {"Insert at the end appends", "abcd", 4,
       [](CFileBase *s) {
         CMem xy("XY");
         return int64_t{s->Insert(&xy)};
       },
       1, "abcdXY", 6},
      {"Delete inside", "abcdef", 1, [](CFileBase *s) { return int64_t{s->Delete(2)}; }, 1, "adef", 0},
      {"Delete is cut at the end", "abcdef", 4, [](CFileBase *s) { return int64_t{s->Delete(10)}; }, 1,
       "abcd", 0},
      {"Delete at the end", "abcdef", 6, [](CFileBase *s) { return int64_t{s->Delete(1)}; }, 0, "abcdef",
       6},
      {"DeleteLast", "abcdef", 3, [](CFileBase *s) { return int64_t{s->DeleteLast(2)}; }, 1, "abcd", 0},
      {"DeleteLast of too much", "abcdef", 3, [](CFileBase *s) { return int64_t{s->DeleteLast(10)}; }, 1,
       "abcdef", 3},
      {"ExpandFromOff grows", "abcd", 2,
       [](CFileBase *s) {
         // The size wanted is offset plus count, 2 + 10 = 12. It is read before SetSize cuts the
         // stream back, since the expected bytes can only name the four that were there before.
         s->ExpandFromOff(10);
         int64_t grown = s->GetSize();
         s->SetSize(4);  // the bytes it added are whatever the stream held
         return grown;
       },
       12, "abcd", 0},
      {"ExpandFromOff never shrinks", "abcd", 2,
       [](CFileBase *s) {
         // Offset 2 plus 1 is 3, less than the size of 4, so the size stays. The expected offset
         // is 0 all the same: the call rewinds the stream even when there is nothing to add.
         s->ExpandFromOff(1);
         return s->GetSize();
       },
       4, "abcd", 0},
      {"FillBlock overwrites", "abcdef", 1, [](CFileBase *s) { return int64_t{s->FillBlock(3, '-')}; }, 1,
       "a---ef", 4},
      {"FillBlock of nothing", "abc", 1, [](CFileBase *s) { return int64_t{s->FillBlock(-2, '-')}; }, 1,
       "abc", 1},
      {"Reverse all", "abcde", 2, [](CFileBase *s) { return int64_t{s->Reverse(0, 4)}; }, 1, "edcba", 2},
      {"Reverse inside", "abcde", 0, [](CFileBase *s) { return int64_t{s->Reverse(1, 2)}; }, 1, "acbde",
       0},
      {"Reverse one byte", "abcde", 0, [](CFileBase *s) { return int64_t{s->Reverse(3, 3)}; }, 1, "abcde",
       0},
      {"Reverse backwards range", "abcde", 0, [](CFileBase *s) { return int64_t{s->Reverse(4, 2)}; }, 1,
       "abcde", 0},
      {"ReverseW three", Units({L'A', L'B', L'C'}), 0, [](CFileBase *s) { return int64_t{s->ReverseW(0, 2)}; },
       1, Units({L'C', L'B', L'A'}), 0},
      {"ReverseW two", Units({L'A', L'B'}), 0, [](CFileBase *s) { return int64_t{s->ReverseW(0, 1)}; }, 1,
       Units({L'B', L'A'}), 0},
  };
}

// Runs the table on a fresh stream for each pair of kind and case, skipping kinds not marked
// writable. Result, log, offset and bytes are compared separately, because an edit can leave the
// right bytes and still stand in the wrong place.
TEST(StreamShared, EditOperationsBehaveAlikeOnEveryWritableStream) {
  int writable = 0;
  for (const StreamFactory &f : AllStreams()) {
    if (!f.writable) continue;
    writable++;
    for (const EditCase &c : EditCases()) {
      SCOPED_TRACE(std::string(f.name) + ": " + c.what);
      MadeStream s = f.make(c.contents);
      s->Seek(c.offset);
      LogCapture log;
      EXPECT_EQ(c.run(s.get()), c.expect_result);
      // Holds for the cases that do nothing as well: Puts of a null text returns 0 without a log
      // line, whereas PutsW of a null text is a logged misuse in the assertion table further down.
      EXPECT_EQ(log.str(), "");
      EXPECT_EQ(s->GetOffset(), c.expect_offset);
      EXPECT_EQ(StreamBytes(s.get()), c.expect_bytes);
    }
  }
  // Without this, a factory list in which no kind is marked writable would skip the whole loop and
  // still pass.
  EXPECT_GE(writable, 2);
}

// ---- search ------------------------------------------------------------------------

struct SearchCase {
  const char *what;
  std::string haystack;
  std::string pattern;
  int64_t from;
  // Counted from the start of the stream, not from where the search began: searching "abcdcd" from
  // 4 gives 4. No match is -1, since 0 is a valid position.
  int64_t expect;
  // After a match the stream stands just past it, so repeating the call finds the next one.
  // Without a match it stands at the end.
  int64_t expect_offset;
};

TEST(StreamShared, SearchBinFindsTheLeftmostMatchOnEveryStream) {
  // The overlap cases catch a search that skips too far after a mismatch. In "aaab" the pattern
  // "aab" matches two bytes at 0 and fails on the third. The search may give up only one byte of
  // that partial match, or it would miss the match at 1. An empty pattern matches where the stream
  // stands, except at the end, where there is nothing left to search.
  const SearchCase cases[] = {
      {"first of two", "abcdcd", "cd", 0, 2, 4},
      {"second of two", "abcdcd", "cd", 4, 4, 6},
      {"none left", "abcdcd", "cd", 6, -1, 6},
      {"overlapping prefix", "aaab", "aab", 0, 1, 4},
      {"earlier match wins", "aaabaab", "aab", 0, 1, 4},
      {"no match", "abcabc", "abd", 0, -1, 6},
      {"pattern longer than the rest", "abcab", "abc", 1, -1, 5},
      {"match at the very end", "xxxab", "ab", 0, 3, 5},
      {"empty pattern matches at the offset", "abc", "", 1, 1, 1},
      {"empty pattern at the end", "abc", "", 3, -1, 3},
      {"high bytes compare unsigned", "a\xff\x80z", "\xff\x80", 0, 1, 3},
  };
  for (const StreamFactory &f : AllStreams()) {
    for (const SearchCase &c : cases) {
      SCOPED_TRACE(std::string(f.name) + ": " + c.what);
      MadeStream s = f.make(c.haystack);
      // The pattern is made by the same factory as the text, so both sides of the comparison are
      // read through the kind under test.
      MadeStream pattern = f.make(c.pattern);
      s->Seek(c.from);
      EXPECT_EQ(s->SearchBin(pattern.get()), c.expect);
      EXPECT_EQ(s->GetOffset(), c.expect_offset);
    }
  }
}

// ---- transfers: every kind as source -------------------------------------------------

TEST(StreamShared, WriteFileCopiesARangeAndRestoresTheSource) {
  for (const StreamFactory &f : AllStreams()) {
    SCOPED_TRACE(f.name);
    MadeStream src = f.make("abcdef");
    src->Seek(4);
    CMem dst;
    // Writes into a CMem stop at its capacity, so room has to be set aside before anything is put
    // in.
    dst.Malloc(16);
    dst.Puts("01");
    // Takes three bytes from position 2 of the source, whatever its own offset, and writes them at
    // the destination's offset 2. The source is put back at 4 afterwards.
    EXPECT_EQ(dst.WriteFile(src.get(), 2, 3), 3);
    EXPECT_EQ(StreamBytes(&dst), "01cde");
    EXPECT_EQ(dst.GetOffset(), 5);
    EXPECT_EQ(src->GetOffset(), 4);
  }
}

TEST(StreamShared, WriteToFileMovesTheSourceOffset) {
  for (const StreamFactory &f : AllStreams()) {
    SCOPED_TRACE(f.name);
    MadeStream src = f.make("wxyz");
    CMem dst;
    dst.Malloc(16);
    // The count of 10 is cut to the four bytes there are. Here the stream being read is the object
    // itself, and it stays where the reading stopped, in contrast to WriteFile, which restores its
    // argument.
    EXPECT_EQ(src->WriteToFile(&dst, 0, 10), 4);
    EXPECT_EQ(src->GetOffset(), 4);
    EXPECT_EQ(dst.GetOffset(), 4);
    EXPECT_EQ(src->WriteToFile(&dst, 2), 2);  // the first 2 bytes, appended
    EXPECT_EQ(StreamBytes(&dst), "wxyzwx");
  }
}

TEST(StreamShared, WholeStreamStringsLeaveTheArgumentOffset) {
  for (const StreamFactory &f : AllStreams()) {
    SCOPED_TRACE(f.name);
    MadeStream arg = f.make("abcdefg");
    arg->Seek(5);
    // Ten bytes held plus seven appended make 17 at the peak, so the buffer needs spare room
    // beyond its contents for the StrCat below.
    std::unique_ptr<CMem> dst = MemWith("0123456789");
    dst->Seek(2);
    // All seven bytes are copied although the argument stands at 5. They overwrite positions 2 to
    // 8, which leaves "01" before them and the old "9" after them.
    EXPECT_EQ(dst->Puts(arg.get()), 7);
    EXPECT_EQ(StreamBytes(dst.get()), "01abcdefg9");
    EXPECT_EQ(dst->StrCat(arg.get()), 1);
    EXPECT_EQ(StreamBytes(dst.get()), "01abcdefg9abcdefg");
    EXPECT_EQ(dst->StrCpy(arg.get()), 1);
    EXPECT_EQ(StreamBytes(dst.get()), "abcdefg");
    EXPECT_EQ(dst->GetOffset(), 7);
    // Seven bytes hold one whole unit of four, so only "abcd" is written. The last three bytes
    // "efg" are left out here and in the two wide calls that follow.
    EXPECT_EQ(dst->PutsW(arg.get()), 4);  // whole units only
    EXPECT_EQ(dst->StrCatW(arg.get()), 1);
    EXPECT_EQ(StreamBytes(dst.get()), "abcdefgabcdabcd");
    EXPECT_EQ(dst->StrCpyW(arg.get()), 1);
    EXPECT_EQ(StreamBytes(dst.get()), "abcd");
    EXPECT_EQ(arg->GetOffset(), 5);
  }
}

TEST(StreamShared, CopiesAcrossChunkBoundariesKeepEveryByte) {
  const std::string big = PatternBytes(kBigSize);
  for (const StreamFactory &f : AllStreams()) {
    SCOPED_TRACE(f.name);
    MadeStream src = f.make(big);
    CMem dst;
    dst.Malloc(static_cast<int>(kBigSize));
    // Starting at 1 and stopping one byte short makes the pieces begin off the chunk grid of the
    // source, and a first or last byte copied by mistake would show.
    EXPECT_EQ(dst.WriteFile(src.get(), 1, kBigSize - 2), static_cast<int64_t>(kBigSize - 2));
    EXPECT_EQ(StreamBytes(&dst), big.substr(1, kBigSize - 2));
    CMem back;
    back.Malloc(static_cast<int>(kBigSize));
    EXPECT_EQ(src->WriteToFile(&back), static_cast<int64_t>(kBigSize));
    EXPECT_EQ(StreamBytes(&back), big);
    // A caller's small buffer gives the same bytes.
    char small[1000];
    CMem third;
    third.Malloc(static_cast<int>(kBigSize));
    EXPECT_EQ(third.WriteFile(src.get(), 0, kBigSize, small, sizeof small),
              static_cast<int64_t>(kBigSize));
    EXPECT_EQ(StreamBytes(&third), big);
  }
}

TEST(StreamShared, CopyIntoAFullDestinationReportsWhatFit) {
  for (const StreamFactory &f : AllStreams()) {
    SCOPED_TRACE(f.name);
    MadeStream src = f.make("0123456789");
    CMem dst;
    // Malloc adds four bytes to the size asked for, the same four that show up in the GetMaxSize
    // checks after LoadFile.
    dst.Malloc(3);  // capacity 7
    dst.Puts("abcd");
    // Four of the seven bytes are taken, so three fit. The return value is the count stored, not
    // the count asked for, and the bytes stored are kept.
    EXPECT_EQ(dst.WriteFile(src.get()), 3);
    EXPECT_EQ(StreamBytes(&dst), "abcd012");
  }
}

// Reports a size of 4 GiB and more without holding any bytes; reads hand over the count.
class SizeOnlyStream : public HugeStream {
 public:
  using HugeStream::HugeStream;
  // Never touches the caller's buffer, so what it holds afterwards means nothing. The cast to int
  // cannot lose bits, because it is reached only when left is at most n. Once the offset reaches
  // the size the count is 0, which ends a copy loop.
  int Read(void *, int n) override {
    int64_t left = GetSize() - GetOffset();
    int got = n < left ? n : static_cast<int>(left);
    if (got <= 0) return 0;
    Seek(GetOffset() + got);
    return got;
  }
};

// Takes every write and only counts it.
class CountingSink : public SizeOnlyStream {
 public:
  CountingSink() : SizeOnlyStream(0) {}
  // Neither offset nor size moves here, so a caller can learn the total only by adding up the
  // returned counts.
  int Write(const void *, int n) override { return n; }
};

TEST(StreamShared, PutsOfAStreamCopiesAllOfItsSize) {
  const int64_t size = (int64_t{1} << 32) + 10;  // the count of a 32-bit cast would be 10
  SizeOnlyStream src(size);
  CountingSink dst;
  EXPECT_EQ(dst.Puts(&src), size);
}

TEST(StreamShared, AShrinkingAddBlockNeverLeavesTheOffsetPastTheEnd) {
  for (const StreamFactory &f : AllStreams()) {
    SCOPED_TRACE(f.name);
    MadeStream s = f.make("0123456789");
    s->Seek(8);
    // A stream that honours the request keeps 10 - 9 = 1 byte, and its offset of 8 has to come
    // down with it. One that ignores the request keeps ten bytes and offset 8, which also passes.
    s->AddBlock(-9);
    EXPECT_LE(s->GetOffset(), s->GetSize());
    // Seek cuts its argument to the valid range, so getting the same number back shows that the
    // offset was already inside it.
    EXPECT_EQ(s->Seek(s->GetOffset()), s->GetOffset());
  }
}

TEST(StreamShared, InsertAndDeleteMoveTailsLongerThanAChunk) {
  const std::string big = PatternBytes(kBigSize);
  struct Edit {
    const char *what;
    int64_t offset;
    std::function<int(CFileBase *)> run;
    std::string expect;
  };
  CMem ins("INSERTED");
  ins.Seek(3);  // the source's offset is not disturbed by an insert
  // The shifts of 8, 3 and 5 bytes are far smaller than a chunk, so the old and new places of the
  // tail overlap. A tail moving up has to be copied from its end and one moving down from its
  // front, or bytes would be overwritten before they are read. Inserting bytes 2 to 4 of
  // "INSERTED" gives "SER". Deleting 40000 at 32760 resumes at 72760.
  const Edit edits[] = {
      {"insert near the start", 10, [&](CFileBase *s) { return s->Insert(&ins); },
       big.substr(0, 10) + "INSERTED" + big.substr(10)},
      {"insert just before a chunk end", 32767, [&](CFileBase *s) { return s->Insert(&ins, 2, 3); },
       big.substr(0, 32767) + "SER" + big.substr(32767)},
      {"delete near the start", 10, [](CFileBase *s) { return s->Delete(5); },
       big.substr(0, 10) + big.substr(15)},
      {"delete across a chunk end", 32760, [](CFileBase *s) { return s->Delete(40000); },
       big.substr(0, 32760) + big.substr(72760)},
  };
  for (const StreamFactory &f : AllStreams()) {
    if (!f.writable) continue;
    for (const Edit &e : edits) {
      SCOPED_TRACE(std::string(f.name) + ": " + e.what);
      MadeStream s = f.make(big);
      s->Seek(e.offset);
      EXPECT_EQ(e.run(s.get()), 1);
      // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of about 100,000
      // bytes.
      EXPECT_TRUE(StreamBytes(s.get()) == e.expect);
      EXPECT_EQ(ins.GetOffset(), 3);
    }
  }
}

// Streams that cannot grow by the inserted length keep their bytes as they were.
TEST(Insert, RefusedWhenTheStreamCannotGrow) {
  const std::string big = PatternBytes(40000);
  struct Target {
    const char *what;
    std::function<MadeStream(const std::string &)> make;
  };
  const Target targets[] = {
      {"full CMem", [](const std::string &c) -> MadeStream { return MemWith(c, 2); }},
      {"CFile", [](const std::string &c) { return MakeFileStream(c, 0); }},
      {"CCombFile", MakeCombStream},
  };
  // These leave tails of 40000, 39900, 1000 and 0 bytes to move. The refusal has to come before
  // the first byte moves, and with no tail at all the insert must still be refused and not cut
  // short.
  const int64_t offsets[] = {0, 100, 39000, 40000};
  CMem ins("0123456789");
  for (const Target &t : targets) {
    for (int64_t off : offsets) {
      SCOPED_TRACE(std::string(t.what) + " at " + std::to_string(off));
      MadeStream s = t.make(big);
      s->Seek(off);
      EXPECT_EQ(s->Insert(&ins), 0);
      EXPECT_EQ(s->GetSize(), static_cast<int64_t>(big.size()));
      EXPECT_EQ(s->GetOffset(), off);
      EXPECT_TRUE(StreamBytes(s.get()) == big);
    }
  }
}

// No Malloc comes first: the growth that Insert asks for creates the buffer, so an unused CMem is
// a valid target.
TEST(Insert, IntoAnEmptyBufferAllocatesIt) {
  CMem m;
  CMem src("hello");
  EXPECT_EQ(m.Insert(&src), 1);
  EXPECT_EQ(StreamBytes(&m), "hello");
  EXPECT_EQ(m.GetOffset(), 5);
}

TEST(Delete, RefusedByStreamsThatCannotBeWritten) {
  std::vector<StreamFactory> targets;
  for (const StreamFactory &f : AllStreams()) {
    if (!f.writable) targets.push_back(f);
  }
  // A plain CMem is writable, so the read-only view is added by hand to show that the refusal
  // follows the state of the buffer and not just the kind of stream.
  targets.push_back({"read-only CMem", false, [](const std::string &c) -> std::unique_ptr<CFileBase> {
                       return std::make_unique<ReadOnlyMem>(c);
                     }});
  for (const StreamFactory &f : targets) {
    SCOPED_TRACE(f.name);
    MadeStream s = f.make("abcdef");
    s->Seek(1);
    LogCapture log;
    EXPECT_EQ(s->Delete(2), 0);
    EXPECT_EQ(s->GetSize(), 6);
    EXPECT_EQ(s->GetOffset(), 1);
    EXPECT_EQ(StreamBytes(s.get()), "abcdef");
  }
}

// ---- files ---------------------------------------------------------------------------

TEST(Files, SaveAndLoadEveryStreamKind) {
  TempDir dir;
  const std::string big = PatternBytes(kBigSize);
  for (const StreamFactory &f : AllStreams()) {
    SCOPED_TRACE(f.name);
    MadeStream s = f.make(big);
    std::string path = dir / (std::string(f.name) + ".bin");
    EXPECT_EQ(s->WriteToFile(path.c_str()), static_cast<int64_t>(kBigSize));
    EXPECT_TRUE(ReadBytesFromPath(path) == big);
    // Writes to the path that already holds 100,000 bytes. Getting back exactly seven shows that
    // the old content was dropped first.
    EXPECT_EQ(s->WriteToFile(path.c_str(), 5, 7), 7);
    EXPECT_EQ(ReadBytesFromPath(path), big.substr(5, 7));
  }
  WriteBytesToPath(dir / "in.bin", big);
  CMem m;
  EXPECT_EQ(m.LoadFile((dir / "in.bin").c_str()), 1);
  EXPECT_EQ(m.GetSize(), static_cast<int64_t>(kBigSize));
  // The buffer is sized from the file's length plus the four extra bytes that Malloc adds.
  EXPECT_EQ(m.GetMaxSize(), static_cast<int64_t>(kBigSize + 4));
  EXPECT_EQ(m.GetOffset(), 0);
  EXPECT_TRUE(StreamBytes(&m) == big);
  EXPECT_EQ(m.GetFileName(), nullptr);

  CMemFile mf;
  mf.Init(4096, 64);
  EXPECT_EQ(mf.LoadFile((dir / "in.bin").c_str()), 1);
  EXPECT_TRUE(StreamBytes(&mf) == big);
}

// Reads and writes that move a few bytes at a time, each after an interrupted try, still
// save, load and copy every byte, on every stream kind and into a file stream.
TEST(Files, ShortAndInterruptedTransfersKeepEveryByte) {
  TempDir dir;
  const std::string big = PatternBytes(3 * FILEBASE_CHUNK_SIZE + 5);
  const std::string in = dir / "in.bin";
  WriteBytesToPath(in, big);
  for (const StreamFactory &f : AllStreams()) {
    SCOPED_TRACE(f.name);
    MadeStream s = f.make(big);
    const std::string out = dir / (std::string(f.name) + ".bin");
    int loaded = 0;
    {
      // The block limits the short transfers to the two calls under test. They are over before the
      // helpers read the files back, and loaded lives outside the block so that it can be checked
      // afterwards.
      ShortTransfers io(5, 1);
      EXPECT_EQ(s->WriteToFile(out.c_str()), static_cast<int64_t>(big.size()));
      if (f.writable) loaded = s->LoadFile(in.c_str());
    }
    EXPECT_TRUE(ReadBytesFromPath(out) == big);
    if (f.writable) {
      EXPECT_EQ(loaded, 1);
      EXPECT_TRUE(StreamBytes(s.get()) == big);
    }
  }
  const std::string copy = dir / "copy.bin";
  std::unique_ptr<CMem> src = MemWith(big);
  CFile file;
  ASSERT_EQ(file.OpenFile(copy.c_str(), "wb+"), 1);
  {
    ShortTransfers io(5, 1);
    EXPECT_EQ(file.WriteFile(src.get()), static_cast<int64_t>(big.size()));
  }
  // Closed first, so that the file is judged by what reached it and not through the stream that
  // wrote it.
  file.CloseFile();
  EXPECT_TRUE(ReadBytesFromPath(copy) == big);
}

// A disk that fills during the write: the bytes that fit are reported, never the whole.
TEST(Files, WriteToFileReportsWhatAFullDiskTook) {
  TempDir dir;
  const std::string big = PatternBytes(3 * FILEBASE_CHUNK_SIZE + 5);
  const std::string out = dir / "out.bin";
  for (const StreamFactory &f : AllStreams()) {
    // The three sizes stop the write at different points: before the first byte, inside the first
    // chunk, and three bytes into the second, where the full chunk already stored has to be
    // counted too.
    for (int64_t room : {int64_t{0}, int64_t{1}, int64_t{FILEBASE_CHUNK_SIZE + 3}}) {
      SCOPED_TRACE(std::string(f.name) + ", room " + std::to_string(room));
      MadeStream s = f.make(big);
      int64_t stored;
      {
        DiskFull disk(room);
        stored = s->WriteToFile(out.c_str());
      }
      EXPECT_EQ(stored, room);
      EXPECT_TRUE(ReadBytesFromPath(out) == big.substr(0, static_cast<size_t>(room)));
    }
  }
}

TEST(Files, WriteToFileEmptiesAnExistingFile) {
  TempDir dir;
  std::string path = dir / "old.txt";
  // Longer than the new text on purpose: if the file were not emptied, "hello" would be followed
  // by 95 old bytes.
  WriteBytesToPath(path, std::string(100, 'x'));
  CMem m("hello");
  EXPECT_EQ(m.WriteToFile(path.c_str()), 5);
  EXPECT_EQ(ReadBytesFromPath(path), "hello");
  // The parent directory does not exist, so the file cannot be created. That gives -1, apart from
  // the 0 returned when the file was opened but took no byte.
  EXPECT_EQ(m.WriteToFile((dir / "missing/x.txt").c_str()), -1);
}

TEST(Files, WriteToFileToAHandleStopsAtAFailedWrite) {
  TempDir dir;
  std::string path = dir / "ro.txt";
  WriteBytesToPath(path, "abc");
  int fd = open(path.c_str(), O_RDONLY);
  // Zero is not enough here, because the handle overloads treat 0 as no handle and log it as a
  // misuse.
  ASSERT_GT(fd, 0);
  CMem m("hello");
  EXPECT_EQ(m.WriteToFile(fd, 0, 5), 0);
  close(fd);
  // Append mode puts the three bytes "ell" after the "abc" already there. The handle remains the
  // caller's, who closes it after the call.
  fd = open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GT(fd, 0);
  EXPECT_EQ(m.WriteToFile(fd, 1, 3), 3);
  close(fd);
  EXPECT_EQ(ReadBytesFromPath(path), "abcell");
}

TEST(Files, LoadFileReportsAFileTheStreamCannotTake) {
  TempDir dir;
  std::string path = dir / "five.txt";
  WriteBytesToPath(path, "12345");
  {
    CMem m;
    EXPECT_EQ(m.LoadFile((dir / "none.txt").c_str()), 0);
    EXPECT_EQ(m.GetRawBuf(), nullptr);
  }
  {
    CMem m;
    EXPECT_EQ(m.LoadFile(path.c_str()), 1);
    EXPECT_EQ(m.GetSize(), 5);
    EXPECT_EQ(m.GetMaxSize(), 9);
  }
  {
    char small[3];
    CMem m;
    m.SetRawBuf(small, sizeof small, false);
    // SetRawBuf counts the whole buffer as content, so the size is reset to leave the three bytes
    // free. Five bytes still do not fit, and a buffer supplied from outside is not replaced by a
    // larger one.
    m.SetSize(0);
    EXPECT_EQ(m.LoadFile(path.c_str()), 0);
  }
  {
    LogCapture log;
    CMem m;
    int loaded;
    {
      // Refuses heap requests only while the file is loaded, so the checks below can allocate
      // again. The failed load must leave the stream as if it had never had a buffer: null pointer
      // and capacity 0.
      RefuseHeapAfter none(0);
      loaded = m.LoadFile(path.c_str());
    }
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(m.GetRawBuf(), nullptr);
    EXPECT_EQ(m.GetMaxSize(), 0);
    EXPECT_TRUE(log.HasAssertion("this->mBuf"));
  }
}

TEST(Files, LoadFileRefusesAHandleWithoutALength) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "abc", 3), 3);
  // With the write end closed, a load that did try to read would get three bytes and then the end,
  // so a wrong result fails the test and does not hang it.
  close(ends[1]);
  CMem m;
  EXPECT_EQ(m.LoadFile(ends[0]), 0);
  close(ends[0]);
  EXPECT_EQ(m.GetRawBuf(), nullptr);
}

// A directory opens for reading like a file; loading one is refused as loading a missing
// file is, by path and by handle: 0, no log line, no heap request, the stream as it was.
TEST(Files, LoadFileRefusesADirectory) {
  TempDir dir;
  std::vector<StreamFactory> kinds = AllStreams();
  // Ignores the contents it is given and has no buffer at all, the state in which a load would
  // have to allocate first.
  kinds.push_back({"Empty CMem", true, [](const std::string &) -> std::unique_ptr<CFileBase> {
                     return std::make_unique<CMem>();
                   }});
  for (const StreamFactory &f : kinds) {
    for (const std::string &contents : {std::string(), std::string("abc")}) {
      SCOPED_TRACE(std::string(f.name) + " made with '" + contents + "'");
      MadeStream s = f.make(contents);
      LogCapture log;
      // Reading an Empty CMem back is itself a logged misuse: only the loads are judged.
      const std::string before = StreamBytes(s.get());
      log.clear();
      TraceCapture trace;
      EXPECT_EQ(s->LoadFile(dir.path().c_str()), 0);
      int fd = open(dir.path().c_str(), O_RDONLY);
      ASSERT_GE(fd, 0);
      EXPECT_EQ(s->LoadFile(fd), 0);
      close(fd);
      EXPECT_EQ(log.str(), "");
      // With a start position of 0, rfind can match only at the beginning of the line, so this
      // says that no trace line starts with "alloc:".
      for (const std::string &line : trace.Lines()) EXPECT_NE(line.rfind("alloc:", 0), 0u) << line;
      EXPECT_EQ(StreamBytes(s.get()), before);
    }
  }
}

// The file replaces what the stream held, longer or shorter: a load that returns 1 leaves
// exactly the file's bytes, offset 0. A writable stream always takes the file; a read-only
// one may not report a load it did not make. (A CFile's size is its recorded length: its
// file keeps any longer tail on disk.)
TEST(Files, LoadFileReplacesTheContent) {
  TempDir dir;
  const std::string path = dir / "in.bin";
  std::vector<StreamFactory> kinds = AllStreams();
  kinds.push_back({"CFile read-write", true, [](const std::string &c) {
                     // Kept as the derived type until the return, because path() is needed to open
                     // the same file again. The second open uses "rb+" since a load has to write
                     // into the file.
                     std::unique_ptr<TempFileStream> f = std::make_unique<TempFileStream>(c, 0);
                     f->CloseFile();
                     f->OpenFile(f->path().c_str(), "rb+");
                     return std::unique_ptr<CFileBase>(std::move(f));
                   }});
  struct Case {
    const char *name;
    std::string held, file;
  } cases[] = {
      {"longer content", PatternBytes(96), "twelve bytes"},
      {"shorter content", "ab", PatternBytes(300)},
      {"empty file", "abcde", ""},
      {"empty stream", "", "XYZ"},
  };
  for (const StreamFactory &f : kinds) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(f.name) + ", " + c.name);
      WriteBytesToPath(path, c.file);
      MadeStream s = f.make(c.held);
      // Moves off the start so that offset 0 after the load is the load's doing. On the empty
      // stream the seek is cut to 0.
      s->Seek(1);
      int loaded = s->LoadFile(path.c_str());
      if (f.writable) {
        EXPECT_EQ(loaded, 1);
      }
      // A read-only kind may return 0 and is then done. If it returns anything else, it is held to
      // the same size, bytes and offset as a writable one.
      if (loaded) {
        EXPECT_EQ(s->GetSize(), static_cast<int64_t>(c.file.size()));
        EXPECT_EQ(StreamBytes(s.get()).substr(0, c.file.size()), c.file);
        EXPECT_EQ(s->GetOffset(), 0);
      }
    }
  }
}

// Bulk moves go in chunks of FILEBASE_CHUNK_SIZE bytes (the rest last); Log and FillBlock
// write piece by piece.
class RecordingMem : public CMem {
 public:
  // Reads as a sequence, for example "w4 w4 w3 w2 ", so one string comparison covers the sizes,
  // the order and the number of calls.
  std::string calls;
  // Notes the count asked for, before the call and whatever it returns. An extra read at the end
  // of the stream would therefore appear too and break the exact match.
  int Read(void *buf, int n) override {
    calls += "r" + std::to_string(n) + " ";
    return CMem::Read(buf, n);
  }
  int Write(const void *buf, int n) override {
    calls += "w" + std::to_string(n) + " ";
    return CMem::Write(buf, n);
  }
};

TEST(Chunks, TransfersAndWritesCallTheStreamInTheirPieces) {
  TempDir dir;
  const std::string big = PatternBytes(kBigSize);
  const std::string path = dir / "big.bin";
  WriteBytesToPath(path, big);
  const std::string rest = std::to_string(kBigSize - 3 * FILEBASE_CHUNK_SIZE);
  const std::string chunk = std::to_string(FILEBASE_CHUNK_SIZE);
  // Builds the expected sequence for one direction: three full chunks, then the rest. With chunks
  // of 32768, op "r" gives "r32768 r32768 r32768 r1696 ".
  auto chunks = [&](const char *op) {
    std::string r;
    for (int i = 0; i < 3; i++) r += op + chunk + " ";
    return r + op + rest + " ";
  };
  struct Case {
    const char *what;
    std::function<void(RecordingMem *)> run;
    std::string expect;
  };
  const Case cases[] = {
      {"WriteFile from the stream",
       [&](RecordingMem *s) {
         CMem dst;
         dst.Malloc(static_cast<int>(kBigSize));
         dst.WriteFile(s);
       },
       chunks("r")},
      {"WriteToFile into a stream",
       [&](RecordingMem *s) {
         CMem dst;
         dst.Malloc(static_cast<int>(kBigSize));
         s->WriteToFile(&dst);
       },
       chunks("r")},
      {"WriteToFile into a file", [&](RecordingMem *s) { s->WriteToFile((dir / "out.bin").c_str()); },
       chunks("r")},
      {"LoadFile",
       [&](RecordingMem *s) {
         s->SetSize(0);
         s->LoadFile(path.c_str());
       },
       chunks("w")},
      {"Log at level 2",
       [](RecordingMem *s) {
         s->SetSize(0);
         s->SetLogLevel(2);
         // Each indent step is a write of its own, followed by the text "x=5" and then the two
         // bytes of the line end.
         s->Log("x=%d", 5);
       },
       "w4 w4 w3 w2 "},
      {"FillBlock", [](RecordingMem *s) { s->FillBlock(3, '-'); }, "w1 w1 w1 "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    RecordingMem s;
    s.Malloc(static_cast<int>(kBigSize));
    s.Write(big.data(), static_cast<int>(kBigSize));
    s.Seek(0);
    // The filling above goes through the recording Write as well, so its entry has to be dropped
    // before the case runs.
    s.calls.clear();
    c.run(&s);
    EXPECT_EQ(s.calls, c.expect);
  }
}

// ---- soft assertions -------------------------------------------------------------------

TEST(Assertions, EachMisuseLogsItsConditionAndFails) {
  struct Case {
    const char *text;
    std::function<int64_t(CMem *)> run;
  };
  // The casts on nullptr choose between overloads taking a text and a stream. A handle of 0 counts
  // as missing, like a null pointer. The two buffer cases break one half of the condition each: a
  // null buffer with size 10, then a real buffer with size 0.
  const Case cases[] = {
      {"str", [](CMem *m) { return m->PutsW(static_cast<const wchar_t *>(nullptr)); }},
      {"file_str", [](CMem *m) { return m->Puts(static_cast<CFileBase *>(nullptr)); }},
      {"file_str", [](CMem *m) { return m->PutsW(static_cast<CFileBase *>(nullptr)); }},
      {"file", [](CMem *m) { return m->WriteFile(nullptr); }},
      {"file", [](CMem *m) { return m->WriteFile(nullptr, 0, 4); }},
      {"file", [](CMem *m) { return m->WriteToFile(static_cast<CFileBase *>(nullptr)); }},
      {"file", [](CMem *m) { return m->WriteToFile(static_cast<CFileBase *>(nullptr), 0, 4); }},
      {"file", [](CMem *m) { return int64_t{m->Insert(nullptr)}; }},
      {"file", [](CMem *m) { return int64_t{m->Insert(nullptr, 0, 4)}; }},
      {"file_bin", [](CMem *m) { return m->SearchBin(nullptr); }},
      {"fp", [](CMem *m) { return int64_t{m->LoadFile(0)}; }},
      {"fp", [](CMem *m) { return m->WriteToFile(0, 0, 4); }},
      {"format", [](CMem *m) { return m->Printf(nullptr); }},
      {"buf && buf_size > 0",
       [](CMem *m) {
         CMem src("abc");
         return m->WriteFile(&src, 0, 3, nullptr, 10);
       }},
      {"buf && buf_size > 0",
       [](CMem *m) {
         char buf[4];
         CMem dst;
         return m->WriteToFile(&dst, 0, 3, buf, 0);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::unique_ptr<CMem> m = MemWith("abcd");
    m->Seek(1);
    LogCapture log;
    // Misuse gives 0 throughout, also for SearchBin, where an ordinary failed search would give
    // -1. The log line is what tells this 0 from a match at the start.
    EXPECT_EQ(c.run(m.get()), 0);
    EXPECT_TRUE(log.HasAssertion(c.text)) << log.str();
    EXPECT_EQ(StreamBytes(m.get()), "abcd");
  }
}

// ---- attributes, formatting, split set ---------------------------------------------------

TEST(Attributes, NameUserDataAndLogLevel) {
  CMem m;
  EXPECT_EQ(m.GetFileName(), nullptr);
  EXPECT_EQ(m.SetFileName("first.txt"), 1);
  EXPECT_STREQ(m.GetFileName(), "first.txt");
  // The argument points into the name being replaced, so the new copy has to be made before the
  // old one is released. Skipping six characters of "first.txt" leaves "txt".
  EXPECT_EQ(m.SetFileName(m.GetFileName() + 6), 1);  // a name taken from itself
  EXPECT_STREQ(m.GetFileName(), "txt");
  EXPECT_EQ(m.SetFileName(nullptr), 1);
  EXPECT_EQ(m.GetFileName(), nullptr);

  int token = 0;
  m.SetUserData(&token);
  EXPECT_EQ(m.GetUserData(), &token);

  // The level never goes below 0, whether it is set or stepped: setting -3 gives 0, and 2 - 5 ends
  // at 0 as well.
  const struct {
    int set;
    int inc;
    int expect;
  } levels[] = {{2, 0, 2}, {-3, 0, 0}, {0, -1, 0}, {3, -1, 2}, {1, 4, 5}, {2, -5, 0}};
  for (const auto &l : levels) {
    SCOPED_TRACE(std::to_string(l.set) + " " + std::to_string(l.inc));
    m.SetLogLevel(l.set);
    m.IncLogLevel(l.inc);
    EXPECT_EQ(m.GetLogLevel(), l.expect);
  }
}

TEST(Attributes, FailedNameAllocationIsReported) {
  CMem m;
  m.SetFileName("kept");
  LogCapture log;
  int ok;
  {
    // Only the new copy is refused. The old name must survive, so it may not be given up until the
    // allocation has succeeded.
    RefuseHeapAfter none(0);
    ok = m.SetFileName("another");
  }
  EXPECT_EQ(ok, 0);
  EXPECT_TRUE(log.HasAssertion("this->file_name"));
  EXPECT_STREQ(m.GetFileName(), "kept");
}

TEST(Formatting, LongTextsAreCutToTheBuffer) {
  const std::string longer(FILEBASE_PRINTF_BUF_SIZE + 500, 'q');
  CMem m;
  m.Malloc(2 * FILEBASE_PRINTF_BUF_SIZE);
  // One byte of the buffer goes to the terminator, and the return value is the length after the
  // cut, not the length the full text would have had.
  EXPECT_EQ(m.Printf("%s", longer.c_str()), FILEBASE_PRINTF_BUF_SIZE - 1);
  EXPECT_EQ(StreamBytes(&m), longer.substr(0, FILEBASE_PRINTF_BUF_SIZE - 1));
  m.SetSize(0);
  m.SetLogLevel(1);
  // The cut applies to the formatted text alone: the indent and the line end are still written
  // whole, and the result is 1 although text was lost.
  EXPECT_EQ(m.Log("%s", longer.c_str()), 1);
  EXPECT_EQ(StreamBytes(&m), "    " + longer.substr(0, FILEBASE_PRINTF_BUF_SIZE - 1) + "\r\n");
}

TEST(Formatting, LogOfANullFormatWritesAnEmptyLine) {
  CMem m;
  m.Malloc(16);
  m.SetLogLevel(1);
  LogCapture log;
  // Unlike Printf, which returns 0 for a null format, Log notes the misuse and carries on with an
  // empty text between indent and line end.
  EXPECT_EQ(m.Log(nullptr), 1);
  EXPECT_TRUE(log.HasAssertion("format"));
  EXPECT_EQ(StreamBytes(&m), "    \r\n");
}

TEST(Formatting, WideFormattingIsUnsupportedHere) {
  CMem m;
  m.Malloc(16);
  LogCapture log;
  EXPECT_EQ(m.PrintfW(L"%d", 7), 0);
  EXPECT_EQ(m.GetSize(), 0);
  // The text looked for is the failed condition itself, here a literal 0 that fails on each call.
  EXPECT_TRUE(log.HasAssertion("0"));
}

TEST(SplitSet, DefaultSetInBothForms) {
  // Order and repeats are part of the comparison. The list has 36 entries, of which 0x2A and 0x2F
  // appear twice, which leaves the 34 distinct values counted below.
  const unsigned char codes[] = {0x20, 0x09, 0x0D, 0x0A, 0x21, 0x40, 0x23, 0x24, 0x25,
                                 0x5E, 0x3D, 0x26, 0x2A, 0x28, 0x29, 0x7C, 0x2B, 0x2D,
                                 0x5C, 0x2A, 0x2F, 0x7B, 0x7D, 0x5B, 0x5D, 0x3B, 0x2E,
                                 0x22, 0x3A, 0x27, 0x2C, 0x3F, 0x2F, 0x3C, 0x3E, 0x7E};
  const std::string listed(codes, codes + sizeof codes);
  EXPECT_EQ(std::string(CFileBase::kDefaultSplitChars), listed);
  std::wstring wide(CFileBase::kDefaultSplitCharsW);
  // Stops the test on a length mismatch, since the loop below indexes wide by the length of
  // listed.
  ASSERT_EQ(wide.size(), listed.size());
  for (size_t i = 0; i < listed.size(); i++) EXPECT_EQ(wide[i], static_cast<wchar_t>(listed[i]));
  EXPECT_EQ(std::set<char>(listed.begin(), listed.end()).size(), 34u);
  // Samples what must not split a word: both ends of the letter and digit ranges, the underscore,
  // the backtick and two bytes above 0x7F.
  for (char c : std::string("azAZ09_`\x80\xff")) EXPECT_EQ(listed.find(c), std::string::npos) << c;
  CMem m;
  EXPECT_EQ(m.sp_chars, CFileBase::kDefaultSplitChars);
  EXPECT_EQ(m.sp_chars_w, CFileBase::kDefaultSplitCharsW);
}

}  // namespace
