// GBK <-> Unicode conversion of one code: its bucket's pairs found through the index, then
// the pair itself (common/ff_convert_internal.h).
#include "common/ff_convert.h"

#include "common/ff_convert_internal.h"

unsigned short ff_convert(unsigned short code, unsigned int direction) {
  return ff_convert_inline(code, direction);
}
