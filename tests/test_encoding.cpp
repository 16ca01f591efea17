// GBK and UTF-8 character readers, the code page 936 pair tables, ff_convert and the two
// platform conversions of one character.
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/ff_convert.h"
#include "common/filebase.h"
#include "platform/crt_linux.h"
#include "stream_factories.h"
#include "testutil.h"

namespace {

constexpr int kCodes = 0x10000;
constexpr unsigned char kCanary = 0x5A;

// What the tables say, found by a plain walk rather than by the search under test:
// expected[c] for every 16-bit code, with codes below 0x80 mapping to themselves.
struct ExpectedMaps {
  std::vector<unsigned> gbk_to_uni = std::vector<unsigned>(kCodes, 0);
  std::vector<unsigned> uni_to_gbk = std::vector<unsigned>(kCodes, 0);
  ExpectedMaps() {
    for (unsigned c = 0; c < 0x80; c++) gbk_to_uni[c] = uni_to_gbk[c] = c;
    for (int i = 0; i < FF_CONVERT_PAIRS; i++) {
      gbk_to_uni[oem2uni[i][0]] = oem2uni[i][1];
      uni_to_gbk[uni2oem[i][0]] = uni2oem[i][1];
    }
  }
};

const ExpectedMaps &Expected() {
  static const ExpectedMaps maps;
  return maps;
}

// The bytes a GBK code is written as: one byte below 0x100, else lead and trail.
std::string GbkBytes(unsigned g) {
  if (g < 0x100) return g ? std::string(1, static_cast<char>(g)) : std::string();
  return std::string{static_cast<char>(g >> 8), static_cast<char>(g & 0xFF)};
}

std::string Hex(const std::string &bytes) {
  std::ostringstream out;
  for (unsigned char b : bytes) out << std::hex << static_cast<int>(b) << ' ';
  return out.str();
}

// The source tree, found from this file's own path (tests/test_encoding.cpp).
std::string SourceRoot() {
  std::string here = __FILE__;
  return here.substr(0, here.rfind("/tests/"));
}

// ---- the tables ----------------------------------------------------------------------

TEST(FfConvertTables, LayoutAndOrder) {
  EXPECT_EQ(sizeof oem2uni, 87172u);
  EXPECT_EQ(sizeof uni2oem, 87172u);
  for (const auto *table : {oem2uni, uni2oem}) {
    SCOPED_TRACE(table == oem2uni ? "oem2uni" : "uni2oem");
    EXPECT_EQ(table[FF_CONVERT_PAIRS][0], 0);
    EXPECT_EQ(table[FF_CONVERT_PAIRS][1], 0);
    for (int i = 0; i < FF_CONVERT_PAIRS; i++) {
      ASSERT_GE(table[i][0], 0x80) << i;
      ASSERT_GE(table[i][1], 0x80) << i;
      if (i > 0) {
        ASSERT_LT(table[i - 1][0], table[i][0]) << "not strictly ascending at " << i;
      }
    }
  }
  EXPECT_EQ(oem2uni[0][0], 0x80);
  EXPECT_EQ(oem2uni[0][1], 0x20AC);
  EXPECT_EQ(oem2uni[1][0], 0x8140);
  EXPECT_EQ(oem2uni[FF_CONVERT_PAIRS - 1][0], 0xFE4F);
  EXPECT_EQ(uni2oem[0][0], 0x00A4);
  EXPECT_EQ(uni2oem[FF_CONVERT_PAIRS - 1][0], 0xFFE5);
  // Every two-byte code is lead 0x81..0xFE with a trail 0x40..0xFE other than 0x7F.
  for (int i = 1; i < FF_CONVERT_PAIRS; i++) {
    unsigned lead = oem2uni[i][0] >> 8, trail = oem2uni[i][0] & 0xFF;
    ASSERT_TRUE(lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F)
        << std::hex << oem2uni[i][0];
  }
}

TEST(FfConvertTables, ReverseTableHoldsTheSamePairsExchanged) {
  const ExpectedMaps &maps = Expected();
  for (int i = 0; i < FF_CONVERT_PAIRS; i++) {
    ASSERT_EQ(maps.gbk_to_uni[uni2oem[i][1]], uni2oem[i][0]) << "uni2oem entry " << i;
    ASSERT_EQ(maps.uni_to_gbk[oem2uni[i][1]], oem2uni[i][0]) << "oem2uni entry " << i;
  }
}

// The C library's own code page 936 has the same two-byte codes (it lacks the single 0x80).
TEST(FfConvertTables, TwoByteCodesAgreeWithSystemIconv) {
  iconv_t cd = iconv_open("UTF-32LE", "CP936");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "iconv has no CP936 here";
  const ExpectedMaps &maps = Expected();
  int defined = 0;
  for (unsigned lead = 0x81; lead <= 0xFE; lead++) {
    for (unsigned trail = 0x40; trail <= 0xFE; trail++) {
      char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      uint32_t out[2] = {0, 0};
      char *ip = in, *op = reinterpret_cast<char *>(out);
      size_t il = sizeof in, ol = sizeof out;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      bool one_char = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) &&
                      ol == sizeof out - 4 && !(out[0] >= 0xE000 && out[0] <= 0xF8FF);
      unsigned code = lead * 256 + trail;
      ASSERT_EQ(maps.gbk_to_uni[code], one_char ? out[0] : 0u) << std::hex << code;
      defined += one_char;
    }
  }
  iconv_close(cd);
  EXPECT_EQ(defined, FF_CONVERT_PAIRS - 1);
}

// The committed tables and their index are exactly what the generator writes from its
// source.
TEST(FfConvertTables, CommittedFileMatchesGenerator) {
  if (system("perl -MEncode -MEncode::CN -e 1 >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "perl with Encode::CN is not installed";
  }
  TempDir tmp;
  ASSERT_FALSE(tmp.path().empty());
  std::string root = SourceRoot();
  std::string script = root + "/tools/gen_ff_convert_tables.pl";
  ASSERT_TRUE(std::ifstream(script).good()) << "no generator at " << script;
  const struct {
    const char *argument, *file;
  } outputs[] = {{"", "common/ff_convert_tables.cpp"}, {"index", "common/ff_convert_index.cpp"}};
  for (const auto &out : outputs) {
    SCOPED_TRACE(out.file);
    std::string generated = tmp / "generated.cpp";
    std::string command =
        "perl '" + script + "' " + out.argument + " > '" + generated + "'";
    ASSERT_EQ(system(command.c_str()), 0) << command;
    std::string committed = ReadBytesFromPath(root + "/" + out.file);
    ASSERT_FALSE(committed.empty());
    EXPECT_TRUE(ReadBytesFromPath(generated) == committed)
        << out.file << " differs from the generator's output";
  }
}

// ---- ff_convert ------------------------------------------------------------------------

TEST(FfConvert, EveryCodeBothWays) {
  const ExpectedMaps &maps = Expected();
  for (unsigned c = 0; c < kCodes; c++) {
    unsigned short code = static_cast<unsigned short>(c);
    ASSERT_EQ(ff_convert(code, 1), maps.gbk_to_uni[c]) << "GBK " << std::hex << c;
    ASSERT_EQ(ff_convert(code, 0), maps.uni_to_gbk[c]) << "U+" << std::hex << c;
  }
  // Each table pair converts there and back.
  for (int i = 0; i < FF_CONVERT_PAIRS; i++) {
    ASSERT_EQ(ff_convert(ff_convert(oem2uni[i][0], 1), 0), oem2uni[i][0]);
  }
}

TEST(FfConvert, Examples) {
  struct Case {
    unsigned code;
    unsigned direction;
    unsigned expected;
  } cases[] = {
      {0x41, 1, 0x41},     {0x41, 0, 0x41},     {0x00, 1, 0x00},     {0x7F, 0, 0x7F},
      {0xA1A1, 1, 0x3000}, {0x3000, 0, 0xA1A1}, {0x80, 1, 0x20AC},   {0x20AC, 0, 0x80},
      {0x8140, 1, 0x4E02}, {0xFE4F, 1, 0xFA29}, {0x8000, 1, 0},      {0xFFFF, 0, 0},
      {0xD6D0, 1, 0x4E2D}, {0x4E2D, 0, 0xD6D0}, {0xFE50, 1, 0},      {0xE000, 0, 0},
      // Any direction other than 0 reads GBK.
      {0xD6D0, 2, 0x4E2D}, {0xD6D0, 0xFFFFFFFFu, 0x4E2D},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code << " dir " << c.direction);
    EXPECT_EQ(ff_convert(static_cast<unsigned short>(c.code), c.direction), c.expected);
  }
}

// ---- crt_gbk_char_to_unicode / crt_unicode_char_to_gbk ---------------------------------

TEST(CrtGbk, Examples) {
  struct ToUni {
    std::string gbk;
    int expected;
  } to_uni[] = {
      {"\xD6\xD0", 0x4E2D}, {"A", 0x41},  {"\x80", 0x20AC}, {"\x81", 0},
      {"\xFE\x50", 0},      {"\xA1\xA1", 0x3000},
  };
  for (const ToUni &c : to_uni) {
    SCOPED_TRACE(Hex(c.gbk));
    EXPECT_EQ(crt_gbk_char_to_unicode(c.gbk.c_str()), c.expected);
  }
  struct ToGbk {
    int code;
    std::string bytes;  // the three bytes written
  } to_gbk[] = {
      {0x4E2D, std::string("\xD6\xD0\0", 3)},
      {0x41, std::string("A\0\0", 3)},
      {0x0101, std::string("\xA8\xA1\0", 3)},
      {0x0100, std::string(3, '\0')},
      // Not U+4E2D: a code above FFFF is none of the code page's characters.
      {0x14E2D, std::string(3, '\0')},
      {-1, std::string(3, '\0')},
      // The euro sign is the single byte 0x80, so it reads back.
      {0x20AC, std::string("\x80\0\0", 3)},
  };
  for (const ToGbk &c : to_gbk) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code);
    char out[4] = {1, 1, 1, static_cast<char>(kCanary)};
    EXPECT_EQ(crt_unicode_char_to_gbk(c.code, out), 1);
    EXPECT_EQ(std::string(out, 3), c.bytes) << Hex(std::string(out, 3));
    EXPECT_EQ(static_cast<unsigned char>(out[3]), kCanary) << "wrote past 3 bytes";
  }
}

TEST(CrtGbk, EveryCodeBothWays) {
  const ExpectedMaps &maps = Expected();
  for (int c = 0; c < kCodes; c++) {
    std::string expected = GbkBytes(maps.uni_to_gbk[c]);
    // The same low 16 bits above FFFF name no character of the code page.
    for (int code : {c, c | 0x10000, c | 0x7FFF0000}) {
      char out[3] = {1, 1, 1};
      ASSERT_EQ(crt_unicode_char_to_gbk(code, out), 1);
      ASSERT_EQ(out[2], 0);
      ASSERT_EQ(std::string(out), code == c ? expected : "") << "U+" << std::hex << code;
    }
    if (c != 0 && maps.uni_to_gbk[c] != 0) {
      ASSERT_EQ(crt_gbk_char_to_unicode(expected.c_str()), c) << "round trip U+" << std::hex << c;
    }
  }
  // Every byte alone, and every lead with every non-zero trail.
  for (unsigned lead = 1; lead < 0x100; lead++) {
    const char single[2] = {static_cast<char>(lead), 0};
    ASSERT_EQ(static_cast<unsigned>(crt_gbk_char_to_unicode(single)),
              maps.gbk_to_uni[lead]) << std::hex << lead;
    for (unsigned trail = 1; trail < 0x100 && lead >= 0x80; trail++) {
      const char pair[3] = {static_cast<char>(lead), static_cast<char>(trail), 0};
      ASSERT_EQ(static_cast<unsigned>(crt_gbk_char_to_unicode(pair)),
                maps.gbk_to_uni[lead * 256 + trail]) << std::hex << lead << ' ' << trail;
    }
  }
}

TEST(CrtGbk, BadArguments) {
  LogCapture log;
  EXPECT_EQ(crt_gbk_char_to_unicode(nullptr), 0);
  EXPECT_TRUE(log.HasAssertion("gbk")) << log.str();
  EXPECT_EQ(crt_unicode_char_to_gbk(0x4E2D, nullptr), 0);
  EXPECT_TRUE(log.HasAssertion("out")) << log.str();
  // The empty string is the NUL character; nothing past its terminator is read (a heap
  // block of exactly one byte lets the address sanitizer see a read beyond it).
  std::unique_ptr<char[]> empty(new char[1]);
  empty[0] = 0;
  EXPECT_EQ(crt_gbk_char_to_unicode(empty.get()), 0);
}

// ---- the readers ---------------------------------------------------------------------

struct ReadStep {
  int result;
  std::string bytes;  // what the reader stores, terminator(s) included
};

struct ReaderCase {
  const char *name;
  std::string input;
  std::vector<ReadStep> steps;
};

using Reader = int (CFileBase::*)(char *);

// Runs every case on every kind of stream, a combined one whose member boundary falls
// inside a character too. The buffer is pre-filled, so a byte the reader
// should have written and did not, or a byte written past what it should write, shows.
void RunReaderCases(Reader reader, const std::vector<ReaderCase> &cases) {
  for (const StreamFactory &factory : AllStreams()) {
    SCOPED_TRACE(factory.name);
    for (const ReaderCase &c : cases) {
      SCOPED_TRACE(c.name);
      MadeStream stream = factory.make(c.input);
      ASSERT_EQ(StreamBytes(stream.get()), c.input);
      int64_t offset = 0;
      for (size_t i = 0; i < c.steps.size(); i++) {
        SCOPED_TRACE(testing::Message() << "step " << i);
        const ReadStep &step = c.steps[i];
        char buf[8];
        std::fill(buf, buf + sizeof buf, static_cast<char>(kCanary));
        EXPECT_EQ((stream.get()->*reader)(buf), step.result);
        EXPECT_EQ(Hex(std::string(buf, step.bytes.size())), Hex(step.bytes));
        EXPECT_EQ(static_cast<unsigned char>(buf[step.bytes.size()]), kCanary)
            << "wrote past the character";
        offset = std::min<int64_t>(offset + step.result, static_cast<int64_t>(c.input.size()));
        EXPECT_EQ(stream->GetOffset(), offset);
      }
    }
  }
}

std::string Bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

TEST(GetcGB, ReadsOneOrTwoBytes) {
  std::vector<ReaderCase> cases = {
      {"two-byte then ASCII then end", Bytes({0xD6, 0xD0, 'a'}),
       {{2, Bytes({0xD6, 0xD0, 0})}, {1, Bytes({'a', 0, 0})}, {1, Bytes({0, 0, 0})}}},
      {"0x7F, 0x80 and 0xFF are one byte", Bytes({0x7F, 0x80, 'A', 0xFF, 0xFF}),
       {{1, Bytes({0x7F, 0, 0})},
        {1, Bytes({0x80, 0, 0})},
        {1, Bytes({'A', 0, 0})},
        {1, Bytes({0xFF, 0, 0})},
        {1, Bytes({0xFF, 0, 0})}}},
      {"the euro sign keeps the line feed after it", Bytes({0x80, 0x0A}),
       {{1, Bytes({0x80, 0, 0})}, {1, Bytes({0x0A, 0, 0})}}},
      {"0x81 and 0xFE lead", Bytes({0x81, 0x40, 0xFE, 0xFE}),
       {{2, Bytes({0x81, 0x40, 0})}, {2, Bytes({0xFE, 0xFE, 0})}}},
      {"trail taken whatever it is", Bytes({0x81, 0x0A, 0xA1, 0x00, 'z'}),
       {{2, Bytes({0x81, 0x0A, 0})}, {2, Bytes({0xA1, 0x00, 0})}, {1, Bytes({'z', 0, 0})}}},
      {"lead at the end", Bytes({'x', 0xB0}),
       {{1, Bytes({'x', 0, 0})}, {2, Bytes({0xB0, 0, 0})}, {1, Bytes({0, 0, 0})}}},
      {"empty stream", "", {{1, Bytes({0, 0, 0})}}},
  };
  RunReaderCases(&CFileBase::Getc_GB, cases);
}

TEST(GetcUtf8, LeadByteDecidesTheLength) {
  std::vector<ReaderCase> cases = {
      {"three-byte then ASCII", Bytes({0xE4, 0xB8, 0xAD, 'x'}),
       {{3, Bytes({0xE4, 0xB8, 0xAD, 0})}, {1, Bytes({'x', 0})}, {1, Bytes({0, 0})}}},
      {"two-byte", Bytes({0xC3, 0xA9}), {{2, Bytes({0xC3, 0xA9, 0})}}},
      {"stray continuation byte leads four", Bytes({0x80, 'a', 'b', 'c', 'd'}),
       {{4, Bytes({0x80, 'a', 'b', 'c', 0})}, {1, Bytes({'d', 0})}}},
      {"four-byte", Bytes({0xF0, 0x9F, 0x98, 0x80}), {{4, Bytes({0xF0, 0x9F, 0x98, 0x80, 0})}}},
      {"class boundaries", Bytes({0x7F, 0xBF, 1, 2, 3, 0xC0, 4, 0xDF, 5, 0xE0, 6, 7, 0xEF, 8, 9}),
       {{1, Bytes({0x7F, 0})},
        {4, Bytes({0xBF, 1, 2, 3, 0})},
        {2, Bytes({0xC0, 4, 0})},
        {2, Bytes({0xDF, 5, 0})},
        {3, Bytes({0xE0, 6, 7, 0})},
        {3, Bytes({0xEF, 8, 9, 0})}}},
      {"0xFF leads four", Bytes({0xFF, 'a', 'b', 'c'}), {{4, Bytes({0xFF, 'a', 'b', 'c', 0})}}},
      {"cut short: missing bytes are zero", Bytes({'q', 0xE4, 0xB8}),
       {{1, Bytes({'q', 0})}, {3, Bytes({0xE4, 0xB8, 0, 0})}, {1, Bytes({0, 0})}}},
      {"four-byte lead at the end", Bytes({0xF4}), {{4, Bytes({0xF4, 0, 0, 0, 0})}}},
      {"empty stream", "", {{1, Bytes({0, 0})}}},
  };
  RunReaderCases(&CFileBase::Getc_Utf8, cases);
}

// A CMem that counts the calls of its Read and the bytes each asked for.
class CountingMem : public CMem {
 public:
  explicit CountingMem(const char *text) : CMem(text) {}
  int Read(void *buf, int n) override {
    calls++;
    if (n != 1) wider_reads++;
    return CMem::Read(buf, n);
  }
  int calls = 0, wider_reads = 0;
};

// Each reader reads through the virtual Read, one byte per call and no byte more than its
// result counts, including the bytes it finds missing at the end.
TEST(EncodingReaders, OneReadPerByte) {
  const struct {
    const char *name;
    Reader reader;
    const char *input;
  } cases[] = {
      {"GB", &CFileBase::Getc_GB, "\xD6\xD0" "a\xB0"},
      {"UTF-8", &CFileBase::Getc_Utf8, "\xE4\xB8\xADx\xC3\xA9\x80" "abc\xF0\x9F"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    CountingMem stream(c.input);
    const int64_t size = stream.GetSize();
    int counted = 0;
    auto read_one = [&] {
      char buf[8];
      const int before = stream.calls;
      const int n = (stream.*c.reader)(buf);
      EXPECT_EQ(stream.calls - before, n);
      counted += n;
    };
    while (stream.GetOffset() < size) read_one();
    // Past the end the missing bytes are asked for too.
    read_one();
    read_one();
    EXPECT_GT(counted, size);
    EXPECT_EQ(stream.calls, counted);
    EXPECT_EQ(stream.wider_reads, 0);
  }
}

TEST(EncodingReaders, NullBufferIsRefused) {
  struct Case {
    const char *condition;
    Reader reader;
  } cases[] = {{"letter", &CFileBase::Getc_GB}, {"utf8", &CFileBase::Getc_Utf8}};
  for (const StreamFactory &factory : StreamFactories()) {
    SCOPED_TRACE(factory.name);
    for (const Case &c : cases) {
      SCOPED_TRACE(c.condition);
      MadeStream stream = factory.make("\xD6\xD0");
      LogCapture log;
      EXPECT_EQ((stream.get()->*c.reader)(nullptr), 0);
      EXPECT_TRUE(log.HasAssertion(c.condition)) << log.str();
      EXPECT_EQ(stream->GetOffset(), 0);
    }
  }
}

}  // namespace
