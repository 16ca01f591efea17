// One UTF-8 character read from or written to bytes in memory, shared by the platform
// layer's character functions and the whole-text conversions. Reading follows the Unicode
// Standard's well-formed byte sequences and takes an ill-formed input one maximal subpart
// at a time (the longest start of a well-formed sequence, or one byte). Not installed.
#ifndef DAXBASE_COMMON_UTF8_INTERNAL_H
#define DAXBASE_COMMON_UTF8_INTERNAL_H

#include <stdint.h>

// utf8_decode results besides a code point.
#define UTF8_BAD (-1)  // an ill-formed maximal subpart: *len bytes
#define UTF8_CUT (-2)  // the bytes ran out inside what is still the start of a sequence

// Longest sequence, in bytes.
#define UTF8_MAX_BYTES 4

// True for a Unicode scalar value: 0 .. 0x10FFFF without the surrogates.
inline bool unicode_is_scalar(int64_t code) {
  return code >= 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

// The character at p, of which avail (at least 1) bytes may be read: its code point with
// *len its length, UTF8_BAD with *len the bytes of the ill-formed subpart (at least 1), or
// UTF8_CUT with *len = avail when all avail bytes begin a sequence that needs more. A byte
// is read only after every byte before it has continued the sequence, so a terminator (or
// any byte that is not a continuation) ends it without anything behind it being read.
inline int32_t utf8_decode(const unsigned char *p, int avail, int *len) {
  const unsigned lead = p[0];
  *len = 1;
  if (lead < 0x80) return static_cast<int32_t>(lead);
  // Unicode's table of well-formed sequences: the trail count and the range of the first
  // trail byte, which rules out overlong forms, surrogates and codes above U+10FFFF.
  int trails;
  unsigned lo = 0x80, hi = 0xBF;
  uint32_t code;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trails = 1;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trails = 2;
    code = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trails = 3;
    code = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return UTF8_BAD;  // a continuation byte, C0, C1 or F5..FF
  }
  for (int i = 1; i <= trails; i++) {
    if (i == avail) {
      *len = avail;
      return UTF8_CUT;
    }
    const unsigned b = p[i];
    if (b - lo > hi - lo) {  // below lo wraps round above
      *len = i;
      return UTF8_BAD;
    }
    code = code << 6 | (b & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  *len = trails + 1;
  return static_cast<int32_t>(code);
}

// The bytes of the scalar value c at out (room for UTF8_MAX_BYTES), no terminator: their
// count.
inline int utf8_put(uint32_t c, char *out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | c >> 6);
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | c >> 12);
    out[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | c >> 18);
  out[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
  out[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

// The same for any code: 0, with nothing written, for one that is not a scalar value.
inline int utf8_encode(int64_t code, char *out) {
  return unicode_is_scalar(code) ? utf8_put(static_cast<uint32_t>(code), out) : 0;
}

#endif
