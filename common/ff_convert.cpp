// GBK <-> Unicode conversion of one code: its bucket's pairs found through the index, then
// the pair itself (the look-up lives in ff_convert_internal.h, where the text conversions
// inline it).
#include "common/ff_convert.h"

#include "common/ff_convert_internal.h"

unsigned short ff_convert(unsigned short code, unsigned int direction) {
  return ff_convert_inline(code, direction);
}
