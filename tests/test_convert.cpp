// The platform layer's UTF-8 character functions, against glibc's iconv.
#include <iconv.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/crt_linux.h"
#include "testutil.h"

namespace {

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

// Code points as UTF-8, by iconv.
bool Utf8Of(const std::vector<uint32_t> &codes, std::string *out) {
  return Iconv("UTF-8", "WCHAR_T", Units(codes), out);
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
  ASSERT_TRUE(Utf8Of(all, &expected));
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

}  // namespace
