/// \file
/// Conversion of one character code between GBK (code page 936) and Unicode, by a look-up in
/// two constant pair tables through a bucket index. Not for whole texts: callers loop over the
/// characters, and platform/crt_linux.h wraps this for one character held in a byte string.
#ifndef DAXBASE_COMMON_FF_CONVERT_H
#define DAXBASE_COMMON_FF_CONVERT_H

/// Mapping pairs in each table: the single byte 0x80 (euro sign) and the 21,791 defined
/// two-byte codes 0x8140..0xFE4F. A two-byte code is held as lead byte * 256 + trail byte.
#define FF_CONVERT_PAIRS 21792
/// Entries of each table: the mapping pairs and one terminating (0, 0) pair.
#define FF_CONVERT_TABLE_ENTRIES (FF_CONVERT_PAIRS + 1)

/// {GBK code, Unicode code point}, ascending by GBK code.
extern const unsigned short oem2uni[FF_CONVERT_TABLE_ENTRIES][2];
/// {Unicode code point, GBK code}, ascending by code point: the same pairs exchanged.
extern const unsigned short uni2oem[FF_CONVERT_TABLE_ENTRIES][2];

/// A bucket is a run of 1 << FF_CONVERT_BUCKET_BITS codes. Entry b of a table's index is the
/// index of its first pair whose first value is at least b << FF_CONVERT_BUCKET_BITS; the last
/// entry is FF_CONVERT_PAIRS. So the pairs of bucket b are [index[b], index[b + 1]).
#define FF_CONVERT_BUCKET_BITS 4
/// Entries of each index: one per bucket and the closing FF_CONVERT_PAIRS.
#define FF_CONVERT_INDEX_ENTRIES ((0x10000 >> FF_CONVERT_BUCKET_BITS) + 1)
/// Where each bucket's pairs begin in oem2uni (buckets of GBK codes).
extern const unsigned short oem2uni_index[FF_CONVERT_INDEX_ENTRIES];
/// Where each bucket's pairs begin in uni2oem (buckets of code points).
extern const unsigned short uni2oem_index[FF_CONVERT_INDEX_ENTRIES];

/// direction != 0: GBK code to Unicode; direction 0: Unicode to GBK code. Codes below 0x80
/// come back unchanged; a code missing from the table gives 0. At most 6 table probes, no
/// allocation; safe on any number of threads.
unsigned short ff_convert(unsigned short code, unsigned int direction);

#endif
