// GBK <-> Unicode conversion of one code by binary search over the pair tables.
#include "common/ff_convert.h"

unsigned short ff_convert(unsigned short code, unsigned int direction) {
  if (code < 0x80) return code;
  const unsigned short(*table)[2] = direction ? oem2uni : uni2oem;
  // hi starts on the terminating pair, which the search never reaches.
  unsigned int lo = 0;
  unsigned int hi = FF_CONVERT_PAIRS;
  for (int step = 0; step < FF_CONVERT_MAX_STEPS; step++) {
    unsigned int i = lo + (hi - lo) / 2;
    if (table[i][0] == code) return table[i][1];
    if (code > table[i][0]) {
      lo = i;
    } else {
      hi = i;
    }
  }
  return 0;
}
