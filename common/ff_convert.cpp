// GBK <-> Unicode conversion of one code by binary search over the pair tables.
#include "common/ff_convert.h"

unsigned short ff_convert(unsigned short code, unsigned int direction) {
  if (code < 0x80) return code;
  const unsigned short(*base)[2] = direction ? oem2uni : uni2oem;
  // Halve the window [base, base + n) over the mapping pairs until one entry is left: the
  // last one whose first value is not above code. 21,792 pairs take 15 probes, and the
  // probe picks the half without a branch, which random text would mispredict half the time.
  unsigned int n = FF_CONVERT_PAIRS;
  while (n > 1) {
    unsigned int half = n / 2;
    if (base[half][0] <= code) base += half;
    n -= half;
  }
  return base[0][0] == code ? base[0][1] : 0;
}
