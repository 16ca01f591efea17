// ff_convert's look-up as an inline function, for the loops that convert whole texts with
// the direction known where they call it. Not installed.
#ifndef DAXBASE_COMMON_FF_CONVERT_INTERNAL_H
#define DAXBASE_COMMON_FF_CONVERT_INTERNAL_H

#include "common/ff_convert.h"

// The position of a code inside its bucket.
#define FF_CONVERT_BUCKET_MASK ((1u << FF_CONVERT_BUCKET_BITS) - 1)

inline unsigned short ff_convert_inline(unsigned short code, unsigned int direction) {
  if (code < 0x80) return code;
  const unsigned short(*table)[2] = direction ? oem2uni : uni2oem;
  const unsigned short *index = direction ? oem2uni_index : uni2oem_index;
  const unsigned int bucket = code >> FF_CONVERT_BUCKET_BITS;
  const unsigned int first = index[bucket];
  // Most buckets hold every code of their run, or every one up to a gap at the end: the
  // pair then sits as far from the bucket's first pair as code is from the run's start.
  // That guess costs one read behind the index; a pair with code found anywhere in the
  // table is its pair, so the guess needs not the bucket's end. Where the gap is at the
  // start instead (a row of GBK symbols begins with a code it lacks), the pair sits as far
  // from the place after the bucket's last pair as code is from the place after the run's
  // end.
  const unsigned int at = code & FF_CONVERT_BUCKET_MASK;
  const unsigned int guess = first + at;
  if (guess < FF_CONVERT_TABLE_ENTRIES && table[guess][0] == code) return table[guess][1];
  const unsigned int end = index[bucket + 1];
  const unsigned int from_end = end + at - FF_CONVERT_BUCKET_MASK - 1;
  if (from_end >= first && from_end < end && table[from_end][0] == code) return table[from_end][1];
  // Otherwise halve the bucket's window (at most 16 pairs, 4 probes) until one pair is left:
  // the last one whose first value is not above code. The probe picks the half without a
  // branch, which random text would mispredict half the time.
  unsigned int n = end - first;
  if (n == 0) return 0;
  const unsigned short(*base)[2] = table + first;
  while (n > 1) {
    unsigned int half = n / 2;
    if (base[half][0] <= code) base += half;
    n -= half;
  }
  return base[0][0] == code ? base[0][1] : 0;
}

#endif
