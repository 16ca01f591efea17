// Tests of the general utilities: number text, wildcard matching, powers of two, random
// identifiers and permutations, and the X31 hash.
#include "common/misc.h"

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

// expected is 64 bits wide so that one table type serves the 32-bit and the 64-bit functions; a
// 32-bit result is widened with its sign, so ffffffff stands as -1.
struct HexCase {
  const char *text;
  int64_t expected;
};

TEST(Misc, Hex2Dec32) {
  // Just the last eight digits count, so 100000000 loses its 1 and gives 0. One bad character
  // makes the whole result 0, which the caller cannot tell from a real zero.
  const HexCase cases[] = {
      {"0x1F", 31},
      {"0X001f", 31},
      {"1f", 31},
      {"0x", 0},
      {"000", 0},
      {"", 0},
      {"1g", 0},
      {"0xg1", 0},
      {"x10", 0},
      {"00x10", 0},  // zeros skipped, then 'x' is no digit
      {"0010", 16},
      {"123456789", 0x23456789},  // the ninth digit from the right is dropped
      {"100000000", 0},
      {"ffffffff", -1},
      {"0x80000000", INT32_MIN},
      {"0x00000000000000abc", 0xabc},  // zeros after the prefix do not count as places
      {"DeadBeef", static_cast<int32_t>(0xdeadbeef)},
  };
  for (const HexCase &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(hex2dec_32(c.text), c.expected);
  }
}

TEST(Misc, Hex2Dec64) {
  // A 1 and sixteen zeros, one digit more than 64 bits hold. hex2dec_64 refuses this with an
  // assertion and 0, where hex2dec_32 drops the surplus digits. Leading zeros are not counted, and
  // a 0x prefix is not accepted.
  const std::string seventeen = "1" + std::string(16, '0');
  const HexCase cases[] = {
      {"ffffffffffffffff", -1},
      {"0000000000000000001", 1},
      {"0x10", 0},
      {"", 0},
      {"0000", 0},
      {"7fffffffffffffff", INT64_MAX},
      {"8000000000000000", INT64_MIN},
      {"00000000000000000000123456789abcdef0", 0x123456789abcdef0},
      {"12G", 0},
      {seventeen.c_str(), 0},
  };
  for (const HexCase &c : cases) {
    SCOPED_TRACE(c.text);
    LogCapture log;
    EXPECT_EQ(hex2dec_64(c.text), c.expected);
    // Compares pointers, not texts: the last case holds the buffer of seventeen itself, so exactly
    // that case has to log the assertion.
    EXPECT_EQ(log.HasAssertion("len <= 16"), c.text == seventeen.c_str());
  }
}

TEST(Misc, Str2Int32) {
  // Digits alone are read as decimal and stop at INT32_MAX. A prefix or a letter from a to f turns
  // the text into hexadecimal, so 12ab is 0x12ab = 4779, not 12. A sign or a blank gives 0.
  const HexCase cases[] = {
      {"10", 10},
      {"007", 7},
      {"0", 0},
      {"0x10", 16},
      {"1f", 31},
      {"12ab", 0x12ab},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"99999999999999999999", INT32_MAX},
      {"-1", 0},
      {"+1", 0},
      {" 1", 0},
      {"1 ", 0},
      {"", 0},
      {"0xfffffffff", -1},  // hexadecimal keeps the last eight digits
  };
  for (const HexCase &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(str2int_32(c.text), c.expected);
  }
}

struct PredicateCase {
  const char *text;
  int dec, hex, flt;
};

TEST(Misc, NumberTextPredicates) {
  // The three tests overlap: 12 passes all of them and 1e5 is hexadecimal, not a float with an
  // exponent. A float may lack the digits before its point but not after it, and a sign alone
  // passes.
  const PredicateCase cases[] = {
      {"", 0, 0, 0},        {"007", 1, 1, 1},     {"0x", 0, 1, 0},     {"0X1aF", 0, 1, 0},
      {"0xg", 0, 0, 0},     {"x1", 0, 0, 0},      {"0x0x", 0, 0, 0},   {"abc", 0, 1, 0},
      {"-1", 0, 0, 1},      {" 1", 0, 0, 0},      {"1.5", 0, 0, 1},    {".5", 0, 0, 1},
      {"-3", 0, 0, 1},      {"+", 0, 0, 1},       {"-", 0, 0, 1},      {"-.5", 0, 0, 1},
      {"5.", 0, 0, 0},      {"1..5", 0, 0, 0},    {"1.2.3", 0, 0, 0},  {"1e5", 0, 1, 0},
      {".", 0, 0, 0},       {"+-1", 0, 0, 0},     {"12", 1, 1, 1},     {"1.5x", 0, 0, 0},
  };
  for (const PredicateCase &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_dec(c.text), c.dec);
    EXPECT_EQ(is_hex(c.text), c.hex);
    EXPECT_EQ(is_float(c.text), c.flt);
  }
}

// Every text function answers a null text with the "str" assertion and 0.
TEST(Misc, NullTextIsRefused) {
  int (*const functions[])(const char *) = {hex2dec_32, str2int_32, is_dec, is_hex, is_float,
                                             ac_x31_hash_string};
  for (auto fn : functions) {
    LogCapture log;
    EXPECT_EQ(fn(nullptr), 0);
    EXPECT_TRUE(log.HasAssertion("str"));
  }
  LogCapture log;
  EXPECT_EQ(hex2dec_64(nullptr), 0);
  EXPECT_TRUE(log.HasAssertion("str"));
  EXPECT_EQ(wild_match(nullptr, "a"), 0);
  EXPECT_EQ(wild_match("a", nullptr), 0);
  EXPECT_TRUE(log.HasAssertion("pattern && text"));
  log.clear();
  generate_uuid(nullptr);
  EXPECT_TRUE(log.HasAssertion("buf"));
}

struct WildCase {
  const char *pattern, *text;
  int expected;
};

TEST(Misc, WildMatchCases) {
  // A star may take no characters and a question mark takes exactly one. In *a*b against xaybzb
  // the first b leaves zb over, so the second star has to take more until the final b fits.
  const WildCase cases[] = {
      {"*.txt", "a.txt", 1},   {"*.txt", ".txt", 1},    {"*.txt", "a.txt.bak", 0},
      {"a?c", "abc", 1},       {"a?c", "ac", 0},        {"*", "", 1},
      {"", "", 1},             {"", "a", 0},            {"A*", "abc", 0},
      {"**", "", 1},           {"a*", "a", 1},          {"*a*b", "xaybzb", 1},
      {"*ab", "aab", 1},       {"a*b*c", "abbbc", 1},   {"a*b*c", "acb", 0},
      {"?", "", 0},            {"abc", "ab", 0},        {"ab", "abc", 0},
      {"*\xe9", "caf\xe9", 1}, {"*?", "", 0},           {"*a", "bbb", 0},
  };
  for (const WildCase &c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
    EXPECT_EQ(wild_match(c.pattern, c.text), c.expected);
  }
}

// Every string of length 0..max_len over the alphabet.
std::vector<std::string> AllStrings(const std::string &alphabet, size_t max_len) {
  // The strings of one length stand in the range from begin to end; each is extended by each
  // letter to make the next length.
  std::vector<std::string> out{""};
  for (size_t begin = 0, len = 1; len <= max_len; len++) {
    size_t end = out.size();
    for (size_t i = begin; i < end; i++)
      for (char c : alphabet) out.push_back(out[i] + c);
    begin = end;
  }
  return out;
}

// On patterns of only '*', '?' and letters, fnmatch(3) without flags has the same meaning.
TEST(Misc, WildMatchAgreesWithFnmatch) {
  // Four letters up to length 5 give 1365 patterns and three give 364 texts, so 496860 pairs are
  // compared.
  const std::vector<std::string> patterns = AllStrings("ab*?", 5);
  const std::vector<std::string> texts = AllStrings("abc", 5);
  int disagreements = 0;
  for (const std::string &p : patterns) {
    for (const std::string &t : texts) {
      int expected = fnmatch(p.c_str(), t.c_str(), 0) == 0 ? 1 : 0;
      if (wild_match(p.c_str(), t.c_str()) != expected && disagreements++ < 10)
        ADD_FAILURE() << "pattern '" << p << "' text '" << t << "' fnmatch says " << expected;
    }
  }
  EXPECT_EQ(disagreements, 0);
}

TEST(Misc, FindShift) {
  // 1 is 2 to the power 0 but gets -1 like a number that is no power of two, so a shift of 0 is
  // never returned.
  const struct {
    uint32_t value;
    int expected;
  } cases[] = {{0, -1}, {1, -1}, {2, 1}, {3, -1}, {4, 2}, {6, -1}, {1u << 20, 20},
               {2147483648u, 31}, {0xffffffffu, -1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(find_shift(c.value), c.expected);
  }
}

TEST(Misc, NextPot) {
  // Above 2147483648 no power of two fits in 32 bits and the answer is 0, as it is for 0 itself.
  const struct {
    uint32_t value, expected;
  } cases[] = {{0, 0},
               {1, 1},
               {2, 2},
               {3, 4},
               {5, 8},
               {8, 8},
               {1025, 2048},
               {2147483647u, 2147483648u},
               {2147483648u, 2147483648u},
               {2147483649u, 0},
               {0xffffffffu, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(next_pot(c.value), c.expected);
  }
  // Against the definition: the smallest power of two not below the value.
  for (uint32_t v = 1; v <= (1u << 16); v++) {
    uint32_t pot = 1;
    while (pot < v) pot <<= 1;
    ASSERT_EQ(next_pot(v), pot) << v;
  }
}

TEST(Misc, GenerateUuidForm) {
  const std::string hex = "0123456789abcdef";
  std::set<std::string> seen;
  std::set<char> digits, variants;
  for (int run = 0; run < 200; run++) {
    // The eight bytes past MISC_UUID_BUF_SIZE are guards: the fill of X must survive there, while
    // the places from 36 up to that size must be cleared.
    char buf[MISC_UUID_BUF_SIZE + 8];
    std::memset(buf, 'X', sizeof(buf));
    generate_uuid(buf);
    for (int i = 36; i < MISC_UUID_BUF_SIZE; i++) ASSERT_EQ(buf[i], 0) << i;
    for (size_t i = MISC_UUID_BUF_SIZE; i < sizeof(buf); i++) ASSERT_EQ(buf[i], 'X') << i;
    const std::string id(buf);
    ASSERT_EQ(id.size(), 36u);
    for (int i = 0; i < 36; i++) {
      SCOPED_TRACE(id + " at " + std::to_string(i));
      if (i == 8 || i == 13 || i == 18 || i == 23) {
        EXPECT_EQ(id[i], '-');
      } else if (i == 14) {
        EXPECT_EQ(id[i], '4');
      } else if (i == 19) {
        EXPECT_NE(std::string("89ab").find(id[i]), std::string::npos);
        variants.insert(id[i]);
      } else {
        EXPECT_NE(hex.find(id[i]), std::string::npos);
        digits.insert(id[i]);
      }
    }
    seen.insert(id);
  }
  // Random draws: every digit and every variant shows up, and no identifier repeats.
  EXPECT_EQ(digits.size(), 16u);
  EXPECT_EQ(variants.size(), 4u);
  EXPECT_EQ(seen.size(), 200u);
}

// Both random functions take their draws from the process's libc sequence: one draw per
// hexadecimal position of an identifier (its high bits give the digit), one per step of
// the shuffle. Replaying the same seeded sequence by hand must give the same output and
// leave the sequence at the same place.
TEST(Misc, RandomDrawsFollowTheLibcSequence) {
  const std::string hex = "0123456789abcdef";
  for (unsigned seed : {1u, 7u, 12345u}) {
    SCOPED_TRACE(seed);
    srand(seed);
    char buf[MISC_UUID_BUF_SIZE];
    generate_uuid(buf);
    // One more draw marks where the sequence stands after the call; the replay has to meet the
    // same number, so an extra or missing draw shows up.
    const int next_draw = rand();
    srand(seed);
    std::string expected;
    for (int i = 0; i < 36; i++) {
      if (i == 8 || i == 13 || i == 18 || i == 23) {
        expected += '-';
      } else if (i == 14) {
        expected += '4';
      } else {
        // When rand() returns 2147483647 the product is exactly 16, and x % 16 brings it back to 0
        // instead of running past the last digit. At position 19, x % 4 + 8 gives 8 to 11, the
        // digits 8, 9, a and b.
        int x = static_cast<int>(rand() / 2147483647.0 * 16);
        expected += hex[i == 19 ? x % 4 + 8 : x % 16];
      }
    }
    EXPECT_EQ(std::string(buf), expected);
    EXPECT_EQ(rand(), next_draw);

    const int size = 9, first = -4;
    srand(seed);
    int array[size];
    ASSERT_EQ(reshuffle(array, size, first), 1);
    const int next_shuffle_draw = rand();
    srand(seed);
    std::vector<int> replay(size);
    for (int i = 0; i < size; i++) replay[i] = first + i;
    // Step i picks among the first size - i places and swaps with the last of them. For size 9
    // that is rand() % 9 with place 8, then % 8 with place 7. The last step can pick just place 0
    // but still uses up a draw.
    for (int i = 0; i < size; i++) std::swap(replay[rand() % (size - i)], replay[size - 1 - i]);
    EXPECT_EQ(std::vector<int>(array, array + size), replay);
    EXPECT_EQ(rand(), next_shuffle_draw);
  }
}

TEST(Misc, ReshuffleIsAPermutation) {
  const struct {
    int size, first;
  } cases[] = {{1, 7}, {2, 0}, {5, 10}, {100, -50}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.size);
    std::vector<int> array(c.size + 1, 12345);
    EXPECT_EQ(reshuffle(array.data(), c.size, c.first), 1);
    EXPECT_EQ(array[c.size], 12345);  // nothing written past the size
    std::vector<int> sorted(array.begin(), array.end() - 1);
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < c.size; i++) EXPECT_EQ(sorted[i], c.first + i);
  }
}

// Fisher-Yates reaches every ordering; a shuffle that never leaves an element in place
// (or one that skips the last swap) would not.
TEST(Misc, ReshuffleReachesEveryOrdering) {
  std::set<std::vector<int>> orderings;
  for (int run = 0; run < 600; run++) {
    std::vector<int> array(3);
    ASSERT_EQ(reshuffle(array.data(), 3, 1), 1);
    orderings.insert(array);
  }
  EXPECT_EQ(orderings.size(), 6u);
}

TEST(Misc, ReshuffleRefusesBadArguments) {
  // A shuffle from 0 would write 0 and 1, so -7 still in place shows that refused arguments write
  // nothing.
  int array[2] = {-7, -7};
  const struct {
    int *array;
    int size;
  } cases[] = {{nullptr, 2}, {array, 0}, {array, -1}};
  for (const auto &c : cases) {
    LogCapture log;
    EXPECT_EQ(reshuffle(c.array, c.size, 0), 0);
    EXPECT_TRUE(log.HasAssertion("array && size > 0"));
    EXPECT_EQ(array[0], -7);
  }
}

TEST(Misc, X31Hash) {
  // Starting from 0, the hash is multiplied by 31 and the next byte added: abc goes 97, 97 * 31 +
  // 98 = 3105, 3105 * 31 + 99 = 96354. The last text is written in two pieces because a, b and c
  // would otherwise be read as part of the hex escape.
  const struct {
    const char *text;
    int expected;
  } cases[] = {{"", 0},
               {"a", 97},
               {"abc", 96354},
               {"hello", 99162322},
               {"hello world", 1794106052},  // wraps around in 32 bits
               {"\xff", 255},                // bytes are unsigned
               {"\xff\x01", 7906},
               {"\x80" "abc", 3909602}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ac_x31_hash_string(c.text), c.expected);
  }
}

}  // namespace
