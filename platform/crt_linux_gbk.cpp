// The platform layer's conversions of one character held in a byte string: GBK and
// UTF-8 to and from Unicode code points.
#include "common/ff_convert.h"
#include "common/utf8_internal.h"
#include "platform/crt_linux.h"
#include "platform/syslog.h"
#include "platform/syslog_internal.h"

int crt_gbk_char_to_unicode(const char *gbk) {
  ASSERT_RET(gbk, 0);
  // An empty string is the NUL character: nothing behind its terminator is read.
  if (gbk[0] == 0) return 0;
  unsigned int lead = static_cast<unsigned char>(gbk[0]);
  unsigned int trail = static_cast<unsigned char>(gbk[1]);
  unsigned int code = trail ? lead * 256 + trail : lead;
  return ff_convert(static_cast<unsigned short>(code), 1);
}

int crt_unicode_char_to_gbk(int code, char *out) {
  ASSERT_RET(out, 0);
  // A code outside the 16-bit range has no GBK bytes: its low 16 bits are another character.
  unsigned int g = code >= 0 && code <= 0xFFFF ? ff_convert(static_cast<unsigned short>(code), 0) : 0;
  // A code below 0x100 is one byte: ASCII, or 0x80 for the euro sign. Writing 0x80 as a
  // trail byte behind a zero lead would read back as an empty string.
  if (g < 0x100) {
    out[0] = static_cast<char>(g);
    out[1] = 0;
  } else {
    out[0] = static_cast<char>(g >> 8);
    out[1] = static_cast<char>(g & 0xFF);
  }
  out[2] = 0;
  return 1;
}

int crt_unicode_char_to_utf8(int code, char *out) {
  ASSERT_RET(out, 0);
  int n = utf8_encode(code, out);
  out[n] = 0;
  return n;
}

int crt_utf8_char_to_unicode(const char *utf8, int *len) {
  ASSERT_RET(len, -1);
  *len = 0;
  ASSERT_RET(utf8, -1);
  // A sequence is at most UTF8_MAX_BYTES long and the decoder stops at the terminator like
  // at any other byte that does not continue a sequence, so it never meets UTF8_CUT here.
  int32_t code =
      utf8_decode(reinterpret_cast<const unsigned char *>(utf8), UTF8_MAX_BYTES, len);
  return code < 0 ? -1 : code;
}
