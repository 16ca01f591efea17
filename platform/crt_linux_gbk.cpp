// The platform layer's two GBK conversions of one character held in a byte string.
#include "common/ff_convert.h"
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
  unsigned int g = ff_convert(static_cast<unsigned short>(code & 0xFFFF), 0);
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
