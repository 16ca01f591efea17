/// \file
/// CMem: the stream over one contiguous memory block, and the system's string type.
/// The block is either owned (Malloc: capacity = request + 4 bytes, freed by Destroy) or
/// borrowed from the caller (a writable buffer, or a read-only zero-terminated text), and a
/// borrowed block must outlive the CMem. It never reallocates by itself: writes stop at the
/// capacity. Not for more than 2 GiB: sizes and offsets are 32-bit.
#ifndef DAXBASE_COMMON_MEM_H
#define DAXBASE_COMMON_MEM_H

#include <stdint.h>
#include <wchar.h>

#include "common/filebase.h"

/// Capacity added to every owned block, room for a narrow or wide terminator.
#define CMEM_EXTRA_BYTES 4

/// The memory-block stream: an owned or borrowed block, also used as the string type.
class CMem : public CFileBase {
 public:
  char *mBuf;       ///< the block, or null (Empty)
  int mSize;        ///< bytes in use
  int mOffset;      ///< current offset
  bool mIsMalloc;   ///< owned: freed by Destroy
  int mMaxSize;     ///< capacity of the block
  bool mIsConst;    ///< writes refused (also while Empty)

  CMem();
  CMem(const char *p);     ///< read-only view of p; Empty (soft assertion "p") when p is null
  CMem(const wchar_t *p);  ///< read-only view of the wide text p
  ~CMem() override;
  CMem(const CMem &) = delete;  ///< two owners of one block would free it twice
  CMem &operator=(const CMem &) = delete;

  int64_t GetOffset() override;
  int64_t GetSize() override;
  int Read(void *buf, int n) override;         ///< 0 at the end; 0 with no block
  int Write(const void *buf, int n) override;  ///< stops at the capacity; 0 when read-only
  int SetSize(int64_t n) override;             ///< 0 outside 0..capacity; success rewinds
  int64_t Seek(int64_t off) override;
  /// Empty: allocates a block of n + 4 bytes, size 0. Otherwise moves the size by n,
  /// clamped into 0..capacity; the offset stays, or follows the size down when the new
  /// size lies below it. Always 1.
  int AddBlock(int64_t n) override;
  int64_t GetMaxSize() override;

  int InitBasic();  ///< the Empty fields; releases nothing
  int Init();       ///< default attributes and the Empty state; for a new or destroyed buffer
  int Destroy();    ///< 0 when there is no block; else frees an owned block and the name, Empty

  /// Owned block of asize + 4 bytes, size 0. 0 when a block is set, asize + 4 <= 0 or the
  /// allocation fails (the buffer then stays Empty).
  int Malloc(int asize);
  /// Replaces the block by an owned copy of asize + 4 bytes, keeping the content that fits
  /// and the offset (clamped). A borrowed block is left to its owner. 0 when asize < 0 or
  /// the allocation fails, and nothing changes.
  int Realloc(int asize);
  /// Borrows p (n bytes, starting full). 0 when a block is already set.
  int SetRawBuf(void *p, int n, bool is_const);
  int SetStr(const char *p);      ///< read-only view of the text, not copied
  int SetStrW(const wchar_t *p);  ///< read-only view of the wide text, 4 bytes a unit
  char *GetRawBuf();  ///< the block itself (not terminated), kept by its owner; null when Empty
  bool IsMalloc();
  int Zero();  ///< zeroes the whole capacity; size and offset stay
  /// Becomes an owned copy of file (name, user data and bytes; capacity size + 4), offset at
  /// the end of the copy; an empty file leaves this Empty. 0 when the allocation fails, and
  /// 0 with nothing changed when file is too large for one block.
  int Copy(CFileBase *file);
  /// Takes over from's block and state as they are; from becomes Empty. No byte is copied.
  int Transfer(CMem *from);

  /// Zero-terminated view. A writable block is terminated after the size, or in its last
  /// byte when full (which then drops out of the view); a read-only block is returned as is.
  /// Null, with the soft assertion "this->mBuf", when there is no block. The view is the
  /// block itself: it stays the CMem's (or the lender's), valid until the block changes,
  /// and the offset is not moved.
  char *CStr();
  wchar_t *CStrW();  ///< the same in 4-byte units
  char C(int i);     ///< byte i of CStr(); i must lie inside the block; 0 with no block
  wchar_t CW(int i); ///< unit i of CStrW()
  /// 1 when both texts have the same size and are equal as zero-terminated views (letter
  /// case ignored unless case_sensitive); 0 otherwise.
  int StrEqu(CMem *str, bool case_sensitive);
  /// Writes 4 x out's log level spaces, then the content, at out's offset; nothing for an
  /// empty buffer. This buffer's offset is kept.
  int Print(CFileBase *out);

 private:
  /// Drops the present block and name and returns to the default attributes and Empty.
  void Reset();
};

#endif
