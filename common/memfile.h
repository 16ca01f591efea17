/// \file
/// CMemFile: a stream held in memory in power-of-two pages (32 bytes .. 1 GiB) allocated one
/// at a time as it grows. Growth never moves a byte and never needs one large block; pages
/// are kept until Destroy, shrinking only lowers the size. Sizes and offsets are 32-bit, so
/// a CMemFile holds less than 2 GiB.
#ifndef DAXBASE_COMMON_MEMFILE_H
#define DAXBASE_COMMON_MEMFILE_H

#include <stdint.h>

#include "common/filebase.h"

/// Page sizes are 2^CMEMFILE_MIN_SHIFT .. 2^CMEMFILE_MAX_SHIFT bytes.
#define CMEMFILE_MIN_SHIFT 5
#define CMEMFILE_MAX_SHIFT 30  ///< see CMEMFILE_MIN_SHIFT
/// Geometry of Init(): the page size.
#define CMEMFILE_DEFAULT_PAGE_SIZE 65536
#define CMEMFILE_DEFAULT_MAX_PAGES 1024  ///< index slots of Init()

/// The stream in power-of-two memory pages that never move.
class CMemFile : public CFileBase {
 public:
  int mSize;       ///< bytes in the stream
  int mPages;      ///< pages allocated so far
  int mOffset;     ///< current position
  int mMaxPages;   ///< slots in the page index; at most mMaxPages - 1 pages are allocated
  char **mBase;    ///< page index, owned and traced, allocated with the first page
  int mPageSize;   ///< bytes per page
  int mPageMask;   ///< mPageSize - 1
  int mPageShift;  ///< log2(mPageSize)

  CMemFile();
  ~CMemFile() override;
  CMemFile(const CMemFile &) = delete;  ///< two owners of the pages would free them twice
  CMemFile &operator=(const CMemFile &) = delete;

  int64_t GetOffset() override;
  int64_t GetSize() override;
  /// At most the bytes left after the offset; 0 at the end.
  int Read(void *buf, int n) override;
  /// Grows the stream as needed. When a page cannot be added the write stops at the end of
  /// the allocated pages and the result is the count actually stored.
  int Write(const void *buf, int n) override;
  /// 0 for a negative length, one above GetMaxSize(), or one the pages cannot be added for;
  /// success rewinds. Pages are never freed.
  int SetSize(int64_t n) override;
  int64_t Seek(int64_t off) override;
  /// Grows (or, negative, shrinks) the size by n; the offset stays, or follows the size
  /// down when the new size lies below it. When a page cannot be added the size stops one
  /// byte before the end of the allocated pages (growth keeps a page for the byte past the
  /// end), or stays where it already lies beyond that, and the result is 0; otherwise 1.
  int AddBlock(int64_t n) override;
  int64_t GetMaxSize() override;  ///< mMaxPages * mPageSize, at most 2^31 - 1

  int InitBasic();  ///< empty geometry; frees nothing
  /// Sets the geometry on an unset stream; allocates nothing. 0 for max_pages <= 0 or a
  /// page size that is not a power of two in range (the stream is left unset).
  int Init(int page_size, int max_pages);
  int Init();        ///< 65536-byte pages, 1024 index slots
  int InitShift();   ///< derives mask and shift from mPageSize; 0 when it is not valid
  int AddPage();     ///< 0 at the page limit or when an allocation fails
  int Destroy();     ///< frees every page and the index; back to unset
  int Print();       ///< nothing; 1
  /// The page holding byte pos (0 <= pos < GetSize()): its first byte, with the positions
  /// of that byte and of the end of the page's part of the stream (the page's end, or the
  /// size where that comes first) in *start and *end.
  char *PageAt(int64_t pos, int64_t *start, int64_t *end);
  int64_t PageBytes();  ///< bytes the allocated pages hold

 private:
  /// Makes pages exist for a stream of n bytes (byte index n included); 0 when one cannot
  /// be added.
  int AddPagesFor(int64_t n);
  /// Copies n bytes at mOffset out of the pages into read_into, or, when that is null, from
  /// write_from into the pages; advances mOffset.
  void PageWalk(char *read_into, const char *write_from, int n);
};

#endif
