// ff_convert's look-up as an inline function, for the loops that convert whole texts with
// the direction known where they call it. Not installed.
#ifndef DAXBASE_COMMON_FF_CONVERT_INTERNAL_H
#define DAXBASE_COMMON_FF_CONVERT_INTERNAL_H

#include "common/ff_convert.h"

inline unsigned short ff_convert_inline(unsigned short code, unsigned int direction) {
  if (code < 0x80) return code;
  const unsigned short(*table)[2] = direction ? oem2uni : uni2oem;
  const unsigned short *index = direction ? oem2uni_index : uni2oem_index;
  const unsigned int bucket = code >> FF_CONVERT_BUCKET_BITS;
  const unsigned int first = index[bucket];
  unsigned int n = index[bucket + 1] - first;
  // Most buckets hold consecutive codes from their first pair on, so the pair usually sits
  // as far from that pair as code is from its code. An empty bucket's first pair belongs to
  // a later bucket (or is the terminating pair): the guess then falls outside it.
  const unsigned int guess = static_cast<unsigned int>(code - table[first][0]);
  if (guess < n && table[first + guess][0] == code) return table[first + guess][1];
  if (n == 0) return 0;
  // Otherwise halve the bucket's window (at most 16 pairs, 4 probes) until one pair is left:
  // the last one whose first value is not above code. The probe picks the half without a
  // branch, which random text would mispredict half the time.
  const unsigned short(*base)[2] = table + first;
  while (n > 1) {
    unsigned int half = n / 2;
    if (base[half][0] <= code) base += half;
    n -= half;
  }
  return base[0][0] == code ? base[0][1] : 0;
}

#endif
