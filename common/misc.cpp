// General utilities: number text, wildcard matching, powers of two, random identifiers
// and permutations, and the X31 string hash.
#include "common/misc.h"

#include "platform/crt_linux.h"
#include "platform/syslog.h"
#include "platform/syslog_internal.h"

// Largest value the system's random generator draws.
#define MISC_RAND_MAX 2147483647.0
// Length of the identifier text generate_uuid writes.
#define MISC_UUID_LEN 36

static bool is_dec_digit(char c) { return c >= '0' && c <= '9'; }

// The value of one hexadecimal digit, or -1 when the character is none.
static int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

static bool has_hex_prefix(const char *str) {
  return str[0] == '0' && (str[1] == 'x' || str[1] == 'X');
}

int hex2dec_32(const char *str) {
  ASSERT_RET(str, 0);
  const char *p = str;
  if (p[0] == '0') {
    if (has_hex_prefix(p)) p += 2;
    while (*p == '0') p++;
  }
  int len = static_cast<int>(crt_strlen(p));
  uint32_t value = 0;
  for (int i = 0; i < len; i++) {
    int digit = hex_digit_value(p[i]);
    if (digit < 0) return 0;
    // Place k from the right; places 8 and above do not fit in 32 bits.
    int place = len - 1 - i;
    if (place < 8) value |= static_cast<uint32_t>(digit) << (4 * place);
  }
  return static_cast<int>(value);
}

int64_t hex2dec_64(const char *str) {
  ASSERT_RET(str, 0);
  const char *p = str;
  while (*p == '0') p++;
  int len = static_cast<int>(crt_strlen(p));
  ASSERT_RET(len <= 16, 0);
  uint64_t value = 0;
  for (int i = 0; i < len; i++) {
    int digit = hex_digit_value(p[i]);
    if (digit < 0) return 0;
    value = (value << 4) | static_cast<uint64_t>(digit);
  }
  return static_cast<int64_t>(value);
}

int str2int_32(const char *str) {
  ASSERT_RET(str, 0);
  // The platform's decimal conversion saturates at the 32-bit limits on every host.
  if (is_dec(str)) return static_cast<int>(crt_str_to_fsize(str));
  if (is_hex(str)) return hex2dec_32(str);
  return 0;
}

int is_dec(const char *str) {
  ASSERT_RET(str, 0);
  if (!*str) return 0;
  for (const char *p = str; *p; p++) {
    if (!is_dec_digit(*p)) return 0;
  }
  return 1;
}

int is_hex(const char *str) {
  ASSERT_RET(str, 0);
  if (!*str) return 0;
  const char *p = has_hex_prefix(str) ? str + 2 : str;
  for (; *p; p++) {
    if (hex_digit_value(*p) < 0) return 0;
  }
  return 1;
}

int is_float(const char *str) {
  ASSERT_RET(str, 0);
  const char *p = str;
  if (!*p) return 0;
  if (*p == '+' || *p == '-') {
    p++;
    if (!*p) return 1;
  }
  int dots = 0;
  while (*p) {
    if (*p == '.') {
      dots++;
      p++;
    }
    if (!is_dec_digit(*p)) return 0;
    p++;
  }
  return dots <= 1 ? 1 : 0;
}

int wild_match(const char *pattern, const char *text) {
  ASSERT_RET(pattern && text, 0);
  const char *p = pattern;
  const char *t = text;
  // Up to the first '*' every pattern character takes exactly one text character.
  while (*t && *p != '*') {
    if (*p != '?' && *p != *t) return 0;
    p++;
    t++;
  }
  // Resume point: the pattern just after the last '*' and the text position to retry.
  // It is set on the first pass, since the loop above stopped at a '*'.
  const char *resume_p = nullptr;
  const char *resume_t = nullptr;
  while (*t) {
    if (*p == '*') {
      p++;
      if (!*p) return 1;
      resume_p = p;
      resume_t = t + 1;
    } else if (*p == '?' || *p == *t) {
      p++;
      t++;
    } else {
      p = resume_p;
      t = resume_t;
      resume_t++;
    }
  }
  while (*p == '*') p++;
  return *p ? 0 : 1;
}

int find_shift(uint32_t value) {
  for (int n = 1; n < 32; n++) {
    if (value == (static_cast<uint32_t>(1) << n)) return n;
  }
  return -1;
}

uint32_t next_pot(uint32_t value) {
  uint32_t v = value - 1;
  v |= v >> 1;
  v |= v >> 2;
  v |= v >> 4;
  v |= v >> 8;
  v |= v >> 16;
  return v + 1;
}

void generate_uuid(char *buf) {
  if (!ASSERT(buf)) return;
  static const char kHexDigits[] = "0123456789abcdef";
  crt_memset(buf, 0, MISC_UUID_BUF_SIZE);
  for (int i = 0; i < MISC_UUID_LEN; i++) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      buf[i] = '-';
    } else if (i == 14) {
      buf[i] = '4';
    } else {
      int x = static_cast<int>(crt_rand() / MISC_RAND_MAX * 16);
      buf[i] = kHexDigits[i == 19 ? (x % 4) + 8 : x % 16];
    }
  }
}

int reshuffle(int *array, int size, int first) {
  ASSERT_TEXT_RET(array && size > 0, "array && size > 0", 0);
  for (int i = 0; i < size; i++) array[i] = first + i;
  // Fisher-Yates from the last position down.
  for (int i = 0; i < size; i++) {
    int j = crt_rand() % (size - i);
    int last = size - 1 - i;
    int tmp = array[j];
    array[j] = array[last];
    array[last] = tmp;
  }
  return 1;
}

int ac_x31_hash_string(const char *str) {
  ASSERT_RET(str, 0);
  const unsigned char *p = reinterpret_cast<const unsigned char *>(str);
  uint32_t h = *p;
  if (h) {
    for (p++; *p; p++) h = h * 31 + *p;
  }
  return static_cast<int>(h);
}
