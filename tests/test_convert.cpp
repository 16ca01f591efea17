// Whole-text conversions (ConvertText) between GBK, UTF-8 and wide text, and the platform
// layer's UTF-8 character functions. Expected texts come from glibc's iconv (code page 936
// as "CP936", wide text as "WCHAR_T") and from the Unicode Standard's examples of
// ill-formed UTF-8; glibc's CP936 has exactly the library's pairs, 0x80 as the euro sign
// and 0xFF undefined included, so no code is treated differently from it.
#include <iconv.h>
#include <stdint.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/file.h"
#include "common/filebase.h"
#include "common/mem.h"
#include "common/memfile.h"
#include "platform/crt_linux.h"
#include "stream_factories.h"
#include "testutil.h"

namespace {

constexpr uint32_t kFffd = 0xFFFD;
const int kSets[] = {CHARSET_GBK, CHARSET_UTF8, CHARSET_WIDE};

const char *IconvName(int set) {
  return set == CHARSET_GBK ? "CP936" : (set == CHARSET_UTF8 ? "UTF-8" : "WCHAR_T");
}
const char *SetName(int set) {
  return set == CHARSET_GBK ? "GBK" : (set == CHARSET_UTF8 ? "UTF-8" : "wide");
}
std::string PairName(int from, int to) {
  return std::string(SetName(from)) + " to " + SetName(to);
}

// in converted by iconv; false when iconv refuses any of it.
bool Iconv(const char *to, const char *from, const std::string &in, std::string *out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string buf(in.size() * 4 + 16, '\0');
  char *ip = const_cast<char *>(in.data());
  size_t il = in.size();
  char *op = &buf[0];
  size_t ol = buf.size();
  bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) &&
            iconv(cd, nullptr, nullptr, &op, &ol) != static_cast<size_t>(-1);
  iconv_close(cd);
  buf.resize(buf.size() - ol);
  *out = buf;
  return ok;
}

// The bytes of wide units.
std::string Units(const std::vector<uint32_t> &codes) {
  return std::string(reinterpret_cast<const char *>(codes.data()), codes.size() * 4);
}

// Code points in a set, by iconv; false when the set lacks one of them.
bool Encode(int set, const std::vector<uint32_t> &codes, std::string *out) {
  if (set == CHARSET_WIDE) {
    *out = Units(codes);
    return true;
  }
  return Iconv(IconvName(set), "WCHAR_T", Units(codes), out);
}

// What a conversion gave.
struct Outcome {
  int64_t result;
  int64_t replaced;
  std::string out;
  int64_t in_offset;
};

Outcome Convert(CFileBase *in, int from, int to, int strict, CFileBase *out) {
  Outcome o;
  o.result = in->ConvertText(from, to, out, strict, &o.replaced);
  o.out = StreamBytes(out);
  o.in_offset = in->GetOffset();
  return o;
}

Outcome Convert(const std::string &text, int from, int to, int strict) {
  std::unique_ptr<CFileBase> in = MakeMemStream(text);
  std::unique_ptr<CMem> out = MemWith("", static_cast<int>(text.size()) * 4 + 16);
  return Convert(in.get(), from, to, strict, out.get());
}

std::vector<StreamFactory> InputStreams() {
  std::vector<StreamFactory> all = AllStreams();
  all.push_back({"forwarding", true, MakeForwardingStream});
  return all;
}

// Outputs, each empty with room for bytes.
struct OutputKind {
  const char *name;
  std::unique_ptr<CFileBase> (*make)(int bytes);
};

std::vector<OutputKind> OutputKinds() {
  return {
      {"CMem", [](int bytes) -> std::unique_ptr<CFileBase> { return MemWith("", bytes); }},
      {"CMemFile",
       [](int bytes) -> std::unique_ptr<CFileBase> {
         std::unique_ptr<CMemFile> m(new CMemFile());
         m->Init(kFactoryPageSize, bytes / kFactoryPageSize + 2);
         return m;
       }},
      {"forwarding",
       [](int bytes) -> std::unique_ptr<CFileBase> {
         return std::make_unique<ForwardingStream>(MemWith("", bytes));
       }},
      // Takes the rest of a batch when it is offered again.
      {"3 bytes a write",
       [](int bytes) -> std::unique_ptr<CFileBase> {
         return std::make_unique<ShortWriteStream>(MemWith("", bytes));
       }},
  };
}

// ---- crt_unicode_char_to_utf8 / crt_utf8_char_to_unicode --------------------------------

TEST(CrtUtf8, EncodeExamples) {
  struct Case {
    int code;
    std::string bytes;  // empty: not a scalar value
  } cases[] = {
      {0, std::string(1, '\0')}, {0x41, "A"},          {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},         {0x7FF, "\xDF\xBF"},  {0x800, "\xE0\xA0\x80"},
      {0xD7FF, "\xED\x9F\xBF"},   {0xD800, ""},         {0xDFFF, ""},
      {0xE000, "\xEE\x80\x80"},   {0xFFFF, "\xEF\xBF\xBF"}, {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"}, {0x110000, ""},   {-1, ""},
      {INT32_MIN, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    char out[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    int n = crt_unicode_char_to_utf8(c.code, out);
    EXPECT_EQ(n, static_cast<int>(c.bytes.size()));
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.bytes);
    EXPECT_EQ(out[n], '\0');
  }
  LogCapture log;
  EXPECT_EQ(crt_unicode_char_to_utf8(0x41, nullptr), 0);
  EXPECT_TRUE(log.HasAssertion("out"));
}

// Every scalar value encodes as iconv encodes it and decodes back to itself.
TEST(CrtUtf8, EveryScalarValueAgainstIconv) {
  std::vector<uint32_t> all;
  for (uint32_t c = 0; c <= 0x10FFFF; c++) {
    if (c < 0xD800 || c > 0xDFFF) all.push_back(c);
  }
  std::string expected;
  ASSERT_TRUE(Encode(CHARSET_UTF8, all, &expected));
  std::string ours;
  for (uint32_t c : all) {
    char out[5];
    int n = crt_unicode_char_to_utf8(static_cast<int>(c), out);
    ASSERT_GT(n, 0) << c;
    ours.append(out, static_cast<size_t>(n));
  }
  ASSERT_EQ(ours, expected);
  size_t at = 0;
  for (uint32_t c : all) {
    int len = 0;
    ASSERT_EQ(crt_utf8_char_to_unicode(ours.c_str() + at, &len), static_cast<int>(c)) << at;
    at += static_cast<size_t>(len);
  }
  EXPECT_EQ(at, ours.size());
}

// Each text sits in a buffer that ends at its terminator, so that AddressSanitizer catches
// a read past it.
TEST(CrtUtf8, DecodeExamples) {
  struct Case {
    const char *name;
    std::string bytes;
    int code;
    int len;
  } cases[] = {
      {"empty string: the NUL character", "", 0, 1},
      {"ASCII", "A", 0x41, 1},
      {"two bytes", "\xC3\xA9", 0xE9, 2},
      {"three bytes", "\xE4\xB8\xAD", 0x4E2D, 3},
      {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
      {"highest scalar value", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"only the first character", "ab", 'a', 1},
      {"overlong NUL", "\xC0\x80", -1, 1},
      {"overlong three bytes", "\xE0\x80\x80", -1, 1},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", -1, 1},
      {"surrogate", "\xED\xA0\x80", -1, 1},
      {"above U+10FFFF", "\xF4\x90\x80\x80", -1, 1},
      {"F5 lead", "\xF5\x80\x80\x80", -1, 1},
      {"stray continuation byte", "\x80", -1, 1},
      {"FF", "\xFF", -1, 1},
      {"cut by the terminator after one byte", "\xE4", -1, 1},
      {"cut by the terminator after two bytes", "\xE4\xB8", -1, 2},
      {"cut by the terminator, four-byte form", "\xF0\x9F\x98", -1, 3},
      {"cut by an ASCII byte", "\xE4\xB8" "a", -1, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<char[]> exact(new char[c.bytes.size() + 1]);
    std::copy(c.bytes.begin(), c.bytes.end(), exact.get());
    exact[c.bytes.size()] = '\0';
    int len = 99;
    EXPECT_EQ(crt_utf8_char_to_unicode(exact.get(), &len), c.code);
    EXPECT_EQ(len, c.len);
  }
  LogCapture log;
  int len = 99;
  EXPECT_EQ(crt_utf8_char_to_unicode(nullptr, &len), -1);
  EXPECT_EQ(len, 0);
  EXPECT_TRUE(log.HasAssertion("utf8"));
  EXPECT_EQ(crt_utf8_char_to_unicode("a", nullptr), -1);
  EXPECT_TRUE(log.HasAssertion("len"));
}

// ---- GBK: every code against iconv ------------------------------------------------------

// The code point of a GBK character by iconv; false when CP936 does not define it.
bool IconvGbk(const std::string &bytes, uint32_t *code) {
  std::string wide;
  if (!Iconv("WCHAR_T", "CP936", bytes, &wide) || wide.size() != 4) return false;
  *code = *reinterpret_cast<const uint32_t *>(wide.data());
  return true;
}

bool IsGbkTrail(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// The characters a GBK text reads as: iconv's code for each character it defines; U+FFFD
// for an undefined pair, a lead byte (0x81..0xFE) whose next byte cannot be a trail byte
// (that byte then starts the next character), a lead byte at the end, or a single byte
// code page 936 lacks.
std::vector<uint32_t> GbkReading(const std::string &text) {
  std::vector<uint32_t> codes;
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    uint32_t code;
    if (b >= 0x81 && b <= 0xFE) {
      if (i + 1 < text.size() && IsGbkTrail(static_cast<unsigned char>(text[i + 1]))) {
        codes.push_back(IconvGbk(text.substr(i, 2), &code) ? code : kFffd);
        i += 2;
      } else {
        codes.push_back(kFffd);
        i += 1;
      }
      continue;
    }
    codes.push_back(IconvGbk(text.substr(i, 1), &code) ? code : kFffd);
    i += 1;
  }
  return codes;
}

size_t Count(const std::vector<uint32_t> &codes, uint32_t code) {
  return static_cast<size_t>(std::count(codes.begin(), codes.end(), code));
}

// Every two-byte sequence and every single byte, GBK to UTF-8 and to wide and back: the
// characters are iconv's, each replacement is counted, and the way back gives the text
// again with '?' for each replacement.
TEST(ConvertGbk, EveryCodeAgainstIconvAndBack) {
  for (int c = 0; c < 0x10000 + 0x100; c++) {
    std::string text = c < 0x10000 ? std::string{static_cast<char>(c >> 8), static_cast<char>(c)}
                                   : std::string(1, static_cast<char>(c - 0x10000));
    std::vector<uint32_t> codes = GbkReading(text);
    std::string back;
    for (uint32_t code : codes) {
      std::string bytes;
      ASSERT_TRUE(code == kFffd || Encode(CHARSET_GBK, {code}, &bytes)) << code;
      back += code == kFffd ? "?" : bytes;
    }
    const int64_t replacements = static_cast<int64_t>(Count(codes, kFffd));
    for (int to : {CHARSET_UTF8, CHARSET_WIDE}) {
      SCOPED_TRACE(testing::Message() << std::hex << "code " << c << " to " << SetName(to));
      std::string expected;
      ASSERT_TRUE(Encode(to, codes, &expected));
      Outcome there = Convert(text, CHARSET_GBK, to, 0);
      ASSERT_EQ(there.result, static_cast<int64_t>(codes.size()));
      ASSERT_EQ(there.replaced, replacements);
      ASSERT_EQ(there.out, expected);
      ASSERT_EQ(there.in_offset, static_cast<int64_t>(text.size()));
      Outcome again = Convert(there.out, to, CHARSET_GBK, 0);
      ASSERT_EQ(again.result, static_cast<int64_t>(codes.size()));
      ASSERT_EQ(again.replaced, replacements);
      ASSERT_EQ(again.out, back);
    }
  }
}

// ---- real text ---------------------------------------------------------------------------

// A file of vim-runtime's tutor folder (/usr/share/vim/vimNN/tutor), or empty.
std::string VimTutor(const std::string &name) {
  std::error_code ec;
  for (const auto &dir : std::filesystem::directory_iterator("/usr/share/vim", ec)) {
    std::filesystem::path p = dir.path() / "tutor" / name;
    if (std::filesystem::exists(p, ec)) return ReadBytesFromPath(p.string());
  }
  return std::string();
}

// vim's Chinese tutor in GBK and in UTF-8, each converted on every stream as iconv does.
TEST(ConvertRealText, VimTutorAsIconvOnEveryStream) {
  const std::string gbk = VimTutor("tutor.zh.euc");
  const std::string utf8 = VimTutor("tutor.zh_cn.utf-8");
  if (gbk.empty() || utf8.empty()) {
    GTEST_SKIP() << "vim-runtime's tutor.zh.euc and tutor.zh_cn.utf-8 are not installed";
  }
  struct Case {
    const std::string *text;
    int from, to;
  } cases[] = {
      {&gbk, CHARSET_GBK, CHARSET_UTF8}, {&gbk, CHARSET_GBK, CHARSET_WIDE},
      {&utf8, CHARSET_UTF8, CHARSET_GBK}, {&utf8, CHARSET_UTF8, CHARSET_WIDE},
  };
  for (const Case &c : cases) {
    std::string expected;
    ASSERT_TRUE(Iconv(IconvName(c.to), IconvName(c.from), *c.text, &expected));
    for (const StreamFactory &f : InputStreams()) {
      SCOPED_TRACE(testing::Message() << PairName(c.from, c.to) << " on " << f.name);
      MadeStream in = f.make(*c.text);
      std::unique_ptr<CMem> out = MemWith("", static_cast<int>(c.text->size()) * 4);
      Outcome o = Convert(in.get(), c.from, c.to, 1, out.get());
      EXPECT_EQ(o.out, expected);
      EXPECT_GT(o.result, 0);
      EXPECT_EQ(o.replaced, 0);
      EXPECT_EQ(o.in_offset, static_cast<int64_t>(c.text->size()));
    }
  }
}

// A GBK file into a UTF-8 file, CFile to CFile, as a program would turn a settings file
// into UTF-8 for a Lua script; and back.
TEST(ConvertRealText, FileToFile) {
  std::string gbk = VimTutor("tutor.zh.euc");
  if (gbk.empty()) gbk = "\xD6\xD0\xCE\xC4 key = \x80 value\r\n";  // vim-runtime missing
  std::string utf8;
  ASSERT_TRUE(Iconv("UTF-8", "CP936", gbk, &utf8));
  TempDir dir;
  WriteBytesToPath(dir / "gbk.txt", gbk);
  struct Step {
    const char *from_path, *to_path;
    int from, to;
    const std::string *expected;
  } steps[] = {{"gbk.txt", "utf8.txt", CHARSET_GBK, CHARSET_UTF8, &utf8},
               {"utf8.txt", "back.txt", CHARSET_UTF8, CHARSET_GBK, &gbk}};
  for (const Step &s : steps) {
    SCOPED_TRACE(s.to_path);
    CFile in, out;
    ASSERT_TRUE(in.OpenFile((dir / s.from_path).c_str(), "rb"));
    ASSERT_TRUE(out.OpenFile((dir / s.to_path).c_str(), "wb+"));
    int64_t replaced = -1;
    EXPECT_GT(in.ConvertText(s.from, s.to, &out, 1, &replaced), 0);
    EXPECT_EQ(replaced, 0);
    in.CloseFile();
    out.CloseFile();
    EXPECT_EQ(ReadBytesFromPath(dir / s.to_path), *s.expected);
  }
}

// ---- ill-formed input ---------------------------------------------------------------------

// A bad input, the characters it reads as (U+FFFD for each replacement) and the offset of
// the first replaced character (where a strict conversion stops).
struct BadCase {
  const char *name;
  std::string bytes;
  std::vector<uint32_t> codes;
  int64_t strict_offset;
};

// Runs each case into every other set, on every input stream: the output is the cases'
// characters in that set ('?' in GBK for each U+FFFD), the count of U+FFFD the replacements;
// strict gives -1 at the offset with the characters before it written.
void CheckBadCases(int from, const std::vector<BadCase> &cases) {
  for (const BadCase &c : cases) {
    for (int to : kSets) {
      if (to == from) continue;
      std::vector<uint32_t> kept(c.codes.begin(), std::find(c.codes.begin(), c.codes.end(), kFffd));
      std::string expected, before;
      ASSERT_TRUE(Encode(to, kept, &before));
      if (to == CHARSET_GBK) {
        for (uint32_t code : c.codes) {
          std::string bytes = "?";
          ASSERT_TRUE(code == kFffd || Encode(to, {code}, &bytes));
          expected += bytes;
        }
      } else {
        ASSERT_TRUE(Encode(to, c.codes, &expected));
      }
      for (const StreamFactory &f : InputStreams()) {
        SCOPED_TRACE(testing::Message() << c.name << ", to " << SetName(to) << " on " << f.name);
        MadeStream in = f.make(c.bytes);
        std::unique_ptr<CMem> out = MemWith("", 64);
        Outcome o = Convert(in.get(), from, to, 0, out.get());
        EXPECT_EQ(o.result, static_cast<int64_t>(c.codes.size()));
        EXPECT_EQ(o.replaced, static_cast<int64_t>(Count(c.codes, kFffd)));
        EXPECT_EQ(o.out, expected);
        EXPECT_EQ(o.in_offset, static_cast<int64_t>(c.bytes.size()));
        in->Seek(0);
        out->SetSize(0);
        o = Convert(in.get(), from, to, 1, out.get());
        EXPECT_EQ(o.result, -1);
        EXPECT_EQ(o.replaced, 0);
        EXPECT_EQ(o.in_offset, c.strict_offset);
        EXPECT_EQ(o.out, before);
      }
    }
  }
}

// Replacements follow the Unicode Standard's recommended practice: one U+FFFD for each
// maximal subpart, the longest start of a well-formed sequence or else a single byte.
TEST(ConvertMalformed, Utf8) {
  const std::vector<BadCase> cases = {
      {"overlong NUL: C0 and 80 are two", "\xC0\x80", {kFffd, kFffd}, 0},
      {"overlong 'A'", "x\xC1\x81", {'x', kFffd, kFffd}, 1},
      {"overlong three-byte form", "\xE0\x80\xAF", {kFffd, kFffd, kFffd}, 0},
      {"overlong four-byte form", "\xF0\x80\x80\xAF", {kFffd, kFffd, kFffd, kFffd}, 0},
      {"high surrogate", "\xED\xA0\x80" "a", {kFffd, kFffd, kFffd, 'a'}, 0},
      {"low surrogate", "a\xED\xBF\xBF", {'a', kFffd, kFffd, kFffd}, 1},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {kFffd, kFffd, kFffd, kFffd}, 0},
      {"F5 lead", "\xF5\x80", {kFffd, kFffd}, 0},
      {"FE and FF", "\xFE\xFF", {kFffd, kFffd}, 0},
      {"cut three-byte form before ASCII: one", "\xE4\xB8" "a", {kFffd, 'a'}, 0},
      {"cut four-byte form before ASCII", "\xF0\x9F\x98" "ab", {kFffd, 'a', 'b'}, 0},
      {"cut at the end", "ab\xE4\xB8", {'a', 'b', kFffd}, 2},
      {"lone lead at the end", "a\xC3", {'a', kFffd}, 1},
      {"cut by another lead", "\xE4\xC3\xA9", {kFffd, 0xE9}, 0},
      {"stray continuation byte", "a\x80" "b", {'a', kFffd, 'b'}, 1},
      {"two stray continuation bytes", "\x80\xBF", {kFffd, kFffd}, 0},
      // The Unicode Standard's own example (chapter 3, U+FFFD substitution of maximal
      // subparts).
      {"the standard's example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       {'a', kFffd, kFffd, kFffd, 'b', kFffd, 'c', kFffd, kFffd, 'd'}, 1},
  };
  CheckBadCases(CHARSET_UTF8, cases);
}

TEST(ConvertMalformed, Gbk) {
  const std::vector<BadCase> cases = {
      {"lead byte at the end", "a\x81", {'a', kFffd}, 1},
      {"lead byte before a byte that is no trail", "\x81" "0", {kFffd, '0'}, 0},
      {"lead byte before 7F", "\x81\x7F", {kFffd, 0x7F}, 0},
      {"lead byte before FF", "\x81\xFF", {kFffd, kFffd}, 0},
      {"undefined pair: one character", "\xA2\xE3" "a", {kFffd, 'a'}, 0},
      {"FF", "a\xFF", {'a', kFffd}, 1},
      {"the euro sign is defined", "\x80\xFF", {0x20AC, kFffd}, 1},
  };
  CheckBadCases(CHARSET_GBK, cases);
}

// A wide unit that is not a scalar value, and bytes after the last whole unit, are each one
// replacement.
TEST(ConvertMalformed, Wide) {
  auto unit = [](uint32_t u) { return Units({u}); };
  const std::vector<BadCase> cases = {
      {"high surrogate", unit('a') + unit(0xD800), {'a', kFffd}, 4},
      {"low surrogate", unit(0xDFFF) + unit('b'), {kFffd, 'b'}, 0},
      {"above U+10FFFF", unit(0x110000), {kFffd}, 0},
      {"negative", unit(0xFFFFFFFFu) + unit('c'), {kFffd, 'c'}, 0},
      {"one byte after the last unit", unit('a') + "b", {'a', kFffd}, 4},
      {"three bytes after the last unit", unit('a') + "bcd", {'a', kFffd}, 4},
      {"two bytes after the last unit", unit(0x4E2D) + "bc", {0x4E2D, kFffd}, 4},
  };
  CheckBadCases(CHARSET_WIDE, cases);
}

// A character GBK lacks is '?', counted; strict stops on its first byte.
TEST(ConvertMalformed, CharacterGbkLacks) {
  const std::vector<uint32_t> codes = {'a', 0x4E2D, 0x0100, 0x1F600, 0xFFFD, 'b'};
  for (int from : {CHARSET_UTF8, CHARSET_WIDE}) {
    SCOPED_TRACE(SetName(from));
    std::string text, head;
    ASSERT_TRUE(Encode(from, codes, &text));
    ASSERT_TRUE(Encode(from, {'a', 0x4E2D}, &head));
    Outcome o = Convert(text, from, CHARSET_GBK, 0);
    EXPECT_EQ(o.out, "a\xD6\xD0???b");
    EXPECT_EQ(o.result, 6);
    EXPECT_EQ(o.replaced, 3);
    o = Convert(text, from, CHARSET_GBK, 1);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.in_offset, static_cast<int64_t>(head.size()));
    EXPECT_EQ(o.out, "a\xD6\xD0");
  }
}

// ---- byte-order marks -----------------------------------------------------------------

TEST(ConvertText, ByteOrderMarkFirstIsSkippedAndNeverWritten) {
  const std::string mark = "\xEF\xBB\xBF";
  const std::string wide_mark = Units({0xFEFF});
  struct Case {
    const char *name;
    int from;
    std::string text;
    int64_t start;
    std::vector<uint32_t> codes;
  } cases[] = {
      {"UTF-8 mark", CHARSET_UTF8, mark + "a", 0, {'a'}},
      {"UTF-8 mark alone", CHARSET_UTF8, mark, 0, {}},
      {"only the first", CHARSET_UTF8, mark + mark + "a", 0, {0xFEFF, 'a'}},
      {"not first: a character", CHARSET_UTF8, "a" + mark, 0, {'a', 0xFEFF}},
      {"first at the offset", CHARSET_UTF8, "ab" + mark + "c", 2, {'c'}},
      {"a mark cut short is no mark", CHARSET_UTF8, "\xEF\xBB", 0, {kFffd}},
      {"wide mark", CHARSET_WIDE, wide_mark + Units({'a'}), 0, {'a'}},
  };
  for (const Case &c : cases) {
    for (int to : kSets) {
      if (to == c.from) continue;
      SCOPED_TRACE(testing::Message() << c.name << " to " << SetName(to));
      std::string expected;
      if (to == CHARSET_GBK) {
        for (uint32_t code : c.codes) expected += code < 0x80 ? static_cast<char>(code) : '?';
      } else {
        ASSERT_TRUE(Encode(to, c.codes, &expected));
      }
      std::unique_ptr<CFileBase> in = MakeMemStream(c.text);
      in->Seek(c.start);
      std::unique_ptr<CMem> out = MemWith("", 64);
      Outcome o = Convert(in.get(), c.from, to, 0, out.get());
      EXPECT_EQ(o.out, expected);
      EXPECT_EQ(o.result, static_cast<int64_t>(c.codes.size()));
      EXPECT_EQ(o.in_offset, static_cast<int64_t>(c.text.size()));
    }
  }
}

// ---- every pair on every stream ---------------------------------------------------------

// One character of a mixed text: its bytes in the input set and the code it reads as, or
// kBadPiece for one replacement.
constexpr uint32_t kBadPiece = 0xFFFFFFFFu;

struct Piece {
  std::string bytes;
  uint32_t code;
};

// Characters of every length in each set, bad ones among them, the last cut short by the
// end of the text.
std::vector<Piece> MixedPieces(int from) {
  std::vector<uint32_t> good = {'a', 0, '\n', 0xB7, 0x4E2D, 0x20AC, 0x3000, 0xFA29, ' '};
  if (from != CHARSET_GBK) good.insert(good.end(), {0x100, 0x1F600, 0x10FFFF, 0xFFFD});
  std::vector<Piece> pieces;
  for (uint32_t code : good) {
    std::string bytes;
    Encode(from, {code}, &bytes);
    pieces.push_back({bytes, code});
  }
  std::vector<Piece> bad;
  if (from == CHARSET_GBK) {
    bad = {{"\xA2\xE3", kBadPiece}, {"\xFF", kBadPiece}, {"\x81", kBadPiece}, {"0", '0'},
           {"\x81", kBadPiece}};
  } else if (from == CHARSET_UTF8) {
    bad = {{"\xC0", kBadPiece}, {"\x80", kBadPiece}, {"\xE4\xB8", kBadPiece}, {"a", 'a'},
           {"\xED", kBadPiece}, {"\xA0", kBadPiece}, {"\xF0\x9F\x98", kBadPiece}};
  } else {
    bad = {{Units({0xD800}), kBadPiece}, {Units({0x110000}), kBadPiece}, {"xy", kBadPiece}};
  }
  // Twice the good ones, so that bad ones stand between good ones and at the end.
  std::vector<Piece> all = pieces;
  all.insert(all.end(), bad.begin(), bad.end() - 1);
  all.insert(all.end(), pieces.begin(), pieces.end());
  all.push_back(bad.back());
  return all;
}

struct Expected {
  std::string text, out, before_bad;
  int64_t chars = 0, replaced = 0, bad_offset = -1;
};

Expected Expect(int from, int to) {
  Expected e;
  for (const Piece &p : MixedPieces(from)) {
    std::string bytes;
    bool replaced = p.code == kBadPiece || !Encode(to, {p.code}, &bytes);
    if (replaced && to == CHARSET_GBK) bytes = "?";
    if (replaced && to != CHARSET_GBK) Encode(to, {kFffd}, &bytes);
    if (replaced && e.bad_offset < 0) {
      e.bad_offset = static_cast<int64_t>(e.text.size());
      e.before_bad = e.out;
    }
    e.text += p.bytes;
    e.out += bytes;
    e.chars++;
    e.replaced += replaced;
  }
  return e;
}

TEST(ConvertText, EveryPairOnEveryStream) {
  for (int from : kSets) {
    for (int to : kSets) {
      if (to == from) continue;
      const Expected e = Expect(from, to);
      for (const StreamFactory &f : InputStreams()) {
        for (const OutputKind &k : OutputKinds()) {
          SCOPED_TRACE(testing::Message() << PairName(from, to) << ", "
                                          << f.name << " into " << k.name);
          MadeStream in = f.make(e.text);
          std::unique_ptr<CFileBase> out = k.make(1024);
          Outcome o = Convert(in.get(), from, to, 0, out.get());
          EXPECT_EQ(o.result, e.chars);
          EXPECT_EQ(o.replaced, e.replaced);
          EXPECT_EQ(o.out, e.out);
          EXPECT_EQ(o.in_offset, static_cast<int64_t>(e.text.size()));
          EXPECT_EQ(out->GetOffset(), static_cast<int64_t>(e.out.size()));
          in->Seek(0);
          out = k.make(1024);
          o = Convert(in.get(), from, to, 1, out.get());
          EXPECT_EQ(o.result, -1);
          EXPECT_EQ(o.in_offset, e.bad_offset);
          EXPECT_EQ(o.out, e.before_bad);
        }
      }
    }
  }
}

// A stream the library cannot see into is read one byte per Read, and only as far as the
// conversion goes: a strict stop leaves it on the bad character.
TEST(ConvertText, OpaqueStreamIsReadByteByByte) {
  class CountingStream : public ForwardingStream {
   public:
    using ForwardingStream::ForwardingStream;
    int Read(void *buf, int n) override {
      most = std::max(most, n);
      return ForwardingStream::Read(buf, n);
    }
    int most = 0;
  };
  for (int from : kSets) {
    for (int to : kSets) {
      if (to == from) continue;
      SCOPED_TRACE(PairName(from, to));
      const Expected e = Expect(from, to);
      CountingStream in(MemWith(e.text));
      std::unique_ptr<CMem> out = MemWith("", 1024);
      Outcome o = Convert(&in, from, to, 1, out.get());
      EXPECT_EQ(in.most, 1);
      EXPECT_EQ(o.in_offset, e.bad_offset);
    }
  }
}

// A combined stream cut at every position: characters split across members read whole.
TEST(ConvertText, CombinedStreamCutAnywhere) {
  for (int from : kSets) {
    for (int to : kSets) {
      if (to == from) continue;
      const Expected e = Expect(from, to);
      for (size_t cut = 0; cut <= e.text.size(); cut++) {
        SCOPED_TRACE(testing::Message() << PairName(from, to) << ", cut at " << cut);
        MadeStream comb = CombOf({MakeMemStream(e.text.substr(0, cut)),
                                  MakeMemStream(e.text.substr(cut))});
        std::unique_ptr<CMem> out = MemWith("", 1024);
        Outcome o = Convert(comb.get(), from, to, 0, out.get());
        ASSERT_EQ(o.out, e.out);
        ASSERT_EQ(o.result, e.chars);
        ASSERT_EQ(o.replaced, e.replaced);
      }
    }
  }
}

// Output that fills up: the result counts the characters written whole, this stream stops
// after the last of them and so does the output; whatever capacity, inside a batch or at
// its edge.
TEST(ConvertText, FullOutputStopsAfterTheLastWholeCharacter) {
  const std::vector<uint32_t> codes = {'a', 0xB7, 0x4E2D, 0x20AC, 'b', 0x3000};
  for (int from : kSets) {
    for (int to : kSets) {
      if (to == from) continue;
      std::vector<std::string> in_chars, out_chars;
      for (uint32_t code : codes) {
        std::string a, b;
        ASSERT_TRUE(Encode(from, {code}, &a));
        ASSERT_TRUE(Encode(to, {code}, &b));
        in_chars.push_back(a);
        out_chars.push_back(b);
      }
      // About three batches of output.
      std::string text;
      std::vector<size_t> in_end, out_end;
      size_t out_bytes = 0;
      for (size_t i = 0; out_bytes < 3 * 4096 + 100; i++) {
        text += in_chars[i % codes.size()];
        out_bytes += out_chars[i % codes.size()].size();
        in_end.push_back(text.size());
        out_end.push_back(out_bytes);
      }
      std::vector<size_t> capacities;
      for (size_t c = 0; c < 24; c++) capacities.push_back(c);
      for (size_t edge : {4096u, 8192u, 12288u}) {
        for (size_t c = edge - 5; c <= edge + 5; c++) capacities.push_back(c);
      }
      for (size_t cap : capacities) {
        SCOPED_TRACE(testing::Message() << PairName(from, to) << ", room " << cap);
        size_t whole = 0;
        while (whole < out_end.size() && out_end[whole] <= cap) whole++;
        std::string full;
        ASSERT_TRUE(Iconv(IconvName(to), IconvName(from), text, &full));
        const size_t kept = whole ? out_end[whole - 1] : 0;
        std::vector<char> room(cap + 1);
        CMem out;
        out.SetRawBuf(room.data(), static_cast<int>(cap), false);
        out.SetSize(0);
        std::unique_ptr<CFileBase> in = MakeMemStream(text);
        int64_t replaced = -1;
        EXPECT_EQ(in->ConvertText(from, to, &out, 0, &replaced), static_cast<int64_t>(whole));
        EXPECT_EQ(replaced, 0);
        EXPECT_EQ(in->GetOffset(), static_cast<int64_t>(whole ? in_end[whole - 1] : 0));
        EXPECT_EQ(out.GetOffset(), static_cast<int64_t>(kept));
        EXPECT_EQ(std::string(room.data(), kept), full.substr(0, kept));
      }
    }
  }
}

// A strict conversion whose output fills before the bad character: the output's count
// stands, as for the output that fills without one, on every kind of input, also where
// the text is read in pieces (page and member edges, a window, one byte per Read). A
// caller that resumes from the offset writes nothing twice.
TEST(ConvertText, StrictIntoAFullOutputCountsWhatItTook) {
  constexpr int64_t kGood = 300;  // ASCII characters before the bad one: pages are crossed
  for (int from : kSets) {
    for (int to : kSets) {
      if (to == from) continue;
      std::string ascii, bad, want;
      for (int64_t i = 0; i < kGood; i++) ascii += static_cast<char>('0' + i % 75);
      ASSERT_TRUE(Encode(from, std::vector<uint32_t>(ascii.begin(), ascii.end()), &bad));
      ASSERT_TRUE(Encode(to, std::vector<uint32_t>(ascii.begin(), ascii.end()), &want));
      const int64_t in_unit = static_cast<int64_t>(bad.size()) / kGood;
      const int64_t out_unit = static_cast<int64_t>(want.size()) / kGood;
      bad += from == CHARSET_WIDE ? Units({0xD800}) : "\xFF";
      std::vector<int64_t> capacities;
      for (int64_t chars : {int64_t{0}, int64_t{1}, int64_t{32}, int64_t{36}, int64_t{255},
                            int64_t{256}, kGood - 1, kGood}) {
        for (int64_t d = -1; d <= 1; d++) {
          if (chars * out_unit + d >= 0) capacities.push_back(chars * out_unit + d);
        }
      }
      for (const StreamFactory &f : InputStreams()) {
        MadeStream in = f.make(bad);
        for (int64_t cap : capacities) {
          SCOPED_TRACE(testing::Message() << PairName(from, to) << ", " << f.name << ", room "
                                          << cap);
          const int64_t whole = cap / out_unit < kGood ? cap / out_unit : kGood;
          std::vector<char> room(static_cast<size_t>(cap) + 1);
          CMem out;
          out.SetRawBuf(room.data(), static_cast<int>(cap), false);
          out.SetSize(0);
          in->Seek(0);
          EXPECT_EQ(in->ConvertText(from, to, &out, 1, nullptr), whole < kGood ? whole : -1);
          EXPECT_EQ(in->GetOffset(), whole * in_unit);
          EXPECT_EQ(out.GetOffset(), whole * out_unit);
          EXPECT_EQ(std::string(room.data(), static_cast<size_t>(whole * out_unit)),
                    want.substr(0, static_cast<size_t>(whole * out_unit)));
        }
      }
    }
  }
}

// The output is written at its offset, over what lies there.
TEST(ConvertText, WritesAtTheOutputsOffset) {
  std::unique_ptr<CFileBase> in = MakeMemStream("\xD6\xD0");
  std::unique_ptr<CMem> out = MemWith("0123456789");
  out->Seek(2);
  EXPECT_EQ(in->ConvertText(CHARSET_GBK, CHARSET_UTF8, out.get(), 0, nullptr), 1);
  EXPECT_EQ(StreamBytes(out.get()), "01\xE4\xB8\xAD" "56789");
  EXPECT_EQ(out->GetOffset(), 5);
}

// An empty text, at the end of a text, and a CMem without a block.
TEST(ConvertText, EmptyInputWritesNothing) {
  for (int from : kSets) {
    for (int to : kSets) {
      if (to == from) continue;
      SCOPED_TRACE(PairName(from, to));
      Outcome o = Convert("", from, to, 1);
      EXPECT_EQ(o.result, 0);
      EXPECT_EQ(o.replaced, 0);
      EXPECT_EQ(o.out, "");
      std::unique_ptr<CFileBase> in = MakeMemStream("abcd");
      in->SeekEnd();
      std::unique_ptr<CMem> out = MemWith("");
      o = Convert(in.get(), from, to, 0, out.get());
      EXPECT_EQ(o.result, 0);
      EXPECT_EQ(o.in_offset, 4);
      EXPECT_EQ(o.out, "");
      CMem empty;
      EXPECT_EQ(empty.ConvertText(from, to, out.get(), 0, nullptr), 0);
      EXPECT_EQ(out->GetSize(), 0);
    }
  }
}

// A stream that refuses every write takes nothing: 0 characters, the input left where it
// stood.
TEST(ConvertText, ReadOnlyOutputTakesNothing) {
  std::unique_ptr<CFileBase> in = MakeMemStream("abc");
  in->Seek(1);
  CMem out("fixed");
  EXPECT_EQ(in->ConvertText(CHARSET_UTF8, CHARSET_GBK, &out, 0, nullptr), 0);
  EXPECT_EQ(in->GetOffset(), 1);
}

TEST(ConvertText, MisuseIsASoftAssertion) {
  std::unique_ptr<CFileBase> in = MakeMemStream("abc");
  in->Seek(1);
  std::unique_ptr<CMem> out = MemWith("");
  struct Case {
    const char *assertion;
    int from, to;
    CFileBase *out;
  } cases[] = {
      {"out", CHARSET_GBK, CHARSET_UTF8, nullptr},
      {"out != this", CHARSET_GBK, CHARSET_UTF8, in.get()},
      {"from", 0, CHARSET_UTF8, out.get()},
      {"from", 4, CHARSET_UTF8, out.get()},
      {"to", CHARSET_UTF8, -1, out.get()},
      {"from != to", CHARSET_UTF8, CHARSET_UTF8, out.get()},
      {"from != to", CHARSET_WIDE, CHARSET_WIDE, out.get()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
    LogCapture log;
    int64_t replaced = 7;
    EXPECT_EQ(in->ConvertText(c.from, c.to, c.out, 0, &replaced), -1);
    EXPECT_EQ(replaced, 0);
    EXPECT_TRUE(log.HasAssertion(c.assertion)) << log.str();
    EXPECT_EQ(in->GetOffset(), 1);
    EXPECT_EQ(out->GetSize(), 0);
  }
}

}  // namespace
