// Wildcard matching and the number-text functions against small models written from their
// definitions: a memoised matcher for '*' and '?', and digit loops for the parsers.
#include "fuzz_support.h"

namespace {

// Whether text[t..] matches pattern[p..]: '*' any run, '?' one byte, else the byte itself.
bool Matches(const std::string &pattern, const std::string &text) {
  size_t np = pattern.size(), nt = text.size();
  // row[t]: pattern[p..] matches text[t..], filled from the last pattern byte back.
  std::vector<char> row(nt + 1, 0), next(nt + 1, 0);
  next[nt] = 1;  // the empty pattern matches only the empty text
  // Rows are filled from the last pattern byte to the first because each needs the row for
  // pattern[p+1..], held in next. After the swap next is the row just filled, so next[0] ends as
  // the answer for both whole strings.
  for (size_t p = np; p-- > 0;) {
    // Goes downwards because '*' reads row[t + 1] from this same pass; upwards it would read
    // values left from an older row. At t == nt only '*' can match.
    for (size_t t = nt + 1; t-- > 0;) {
      char c = pattern[p];
      if (c == '*')
        row[t] = next[t] || (t < nt && row[t + 1]);
      else
        row[t] = t < nt && (c == '?' || c == text[t]) && next[t + 1];
    }
    row.swap(next);
  }
  return next[0];
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An empty range counts as all digits, so callers that must refuse empty text test for it
// themselves.
bool AllDigits(const std::string &s, size_t from, bool hex) {
  for (size_t i = from; i < s.size(); i++)
    if (hex ? HexDigit(s[i]) < 0 : !(s[i] >= '0' && s[i] <= '9')) return false;
  return true;
}

// The 0x prefix is optional. Digits past eight push the high ones out, so "123456789" gives
// 0x23456789; any other character makes the whole result 0.
int ModelHex32(const std::string &s) {
  size_t i = 0;
  if (!s.empty() && s[0] == '0') {
    if (s.size() > 1 && (s[1] == 'x' || s[1] == 'X')) i = 2;
    while (i < s.size() && s[i] == '0') i++;
  }
  if (!AllDigits(s, i, true)) return 0;
  uint32_t v = 0;
  for (; i < s.size(); i++) v = v << 4 | static_cast<uint32_t>(HexDigit(s[i]));
  return static_cast<int>(v);
}

// Takes no prefix: in "0x10" the x stops the zero skipping and then fails the digit test, giving
// 0. More than 16 digits after the leading zeros also give 0, where the 32-bit model keeps the low
// digits.
int64_t ModelHex64(const std::string &s) {
  size_t i = 0;
  while (i < s.size() && s[i] == '0') i++;
  if (s.size() - i > 16 || !AllDigits(s, i, true)) return 0;
  uint64_t v = 0;
  for (; i < s.size(); i++) v = v << 4 | static_cast<uint64_t>(HexDigit(s[i]));
  return static_cast<int64_t>(v);
}

// A bare "0x" passes, since nothing is left to test after the prefix.
int ModelIsHex(const std::string &s) {
  if (s.empty()) return 0;
  size_t i = s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') ? 2 : 0;
  return AllDigits(s, i, true);
}

int ModelIsDec(const std::string &s) { return !s.empty() && AllDigits(s, 0, false); }

// A dot must be followed by a digit: ".5" passes, "1." does not. A lone sign passes because the
// loop never runs.
int ModelIsFloat(const std::string &s) {
  if (s.empty()) return 0;
  size_t i = s[0] == '+' || s[0] == '-' ? 1 : 0;
  int dots = 0;
  for (; i < s.size(); i++) {
    if (s[i] == '.') {
      dots++;
      i++;
    }
    if (i >= s.size() || !(s[i] >= '0' && s[i] <= '9')) return 0;
  }
  return dots <= 1;
}

// Decimal is tried first, so "10" is 10 while "1f" is 31. Clamping at every step keeps v small
// enough for int64_t however long the text is: "2147483648" gives 2147483647.
int ModelStr2Int(const std::string &s) {
  if (ModelIsDec(s)) {
    int64_t v = 0;
    for (char c : s) v = v * 10 + (c - '0') > INT32_MAX ? INT32_MAX : v * 10 + (c - '0');
    return static_cast<int>(v);
  }
  return ModelIsHex(s) ? ModelHex32(s) : 0;
}

// Bytes count as unsigned and the sum wraps modulo 2^32; "ab" gives 97 * 31 + 98 = 3105.
int ModelHash(const std::string &s) {
  uint32_t h = s.empty() ? 0 : static_cast<uint8_t>(s[0]);
  for (size_t i = 1; i < s.size(); i++) h = h * 31 + static_cast<uint8_t>(s[i]);
  return static_cast<int>(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_quiet_log();
  FuzzInput in(data, size);
  uint32_t value = in.Byte();
  for (int i = 0; i < 3; i++) value = value << 8 | in.Byte();
  std::string pattern = fuzz_c_text(in.Bytes(64));
  std::string text = fuzz_c_text(in.Bytes(256));

  FUZZ_CHECK(wild_match(pattern.c_str(), text.c_str()) == Matches(pattern, text));
  FUZZ_CHECK(wild_match(text.c_str(), text.c_str()) == Matches(text, text));

  for (const std::string &s : {pattern, text}) {
    const char *c = s.c_str();
    FUZZ_CHECK(hex2dec_32(c) == ModelHex32(s));
    FUZZ_CHECK(hex2dec_64(c) == ModelHex64(s));
    FUZZ_CHECK(is_hex(c) == ModelIsHex(s));
    FUZZ_CHECK(is_dec(c) == ModelIsDec(s));
    FUZZ_CHECK(is_float(c) == ModelIsFloat(s));
    FUZZ_CHECK(str2int_32(c) == ModelStr2Int(s));
    FUZZ_CHECK(ac_x31_hash_string(c) == ModelHash(s));
  }

  int shift = find_shift(value);
  // For 8 the shift must be 3. Zero must give -1, while 1 may give either -1 or 0.
  FUZZ_CHECK(shift == -1 ? (value & (value - 1)) != 0 || value <= 1 : value == 1u << shift);
  uint32_t pot = next_pot(value);
  // Above 0x80000000 no power of two fits in 32 bits. Otherwise the halving test demands the
  // smallest one: for 5, 8 passes as 4 < 5, and 16 fails.
  if (value == 0 || value > 0x80000000u)
    FUZZ_CHECK(pot == 0);
  else
    FUZZ_CHECK(pot >= value && (pot & (pot - 1)) == 0 && (pot == 1 || pot / 2 < value));
  return 0;
}
