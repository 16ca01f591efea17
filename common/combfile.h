/// \file
/// CCombFile: several streams presented one after another as one read-only stream. It
/// borrows its members (never closes or frees them) and only owns the array of pointers;
/// members must outlive it and keep their sizes while positions matter. Reading moves the
/// members' own offsets. Positions are 64-bit, so the whole may exceed 2 GiB.
#ifndef DAXBASE_COMMON_COMBFILE_H
#define DAXBASE_COMMON_COMBFILE_H

#include <stdint.h>

#include "common/filebase.h"

/// Several borrowed streams read one after another as one read-only stream.
class CCombFile : public CFileBase {
 public:
  int64_t mOffset;          ///< position in the combined stream
  CFileBase **mAllFiles;    ///< the members in order; the array is owned and traced
  int mFileNum;             ///< members added
  int mMaxFileNum;          ///< slots in mAllFiles; 0 whenever there is no array

  CCombFile();
  ~CCombFile() override;
  /// Two owners of the member array would free it twice.
  CCombFile(const CCombFile &) = delete;
  CCombFile &operator=(const CCombFile &) = delete;

  int64_t GetOffset() override;
  int64_t GetSize() override;  ///< sum of the members' sizes, computed afresh
  /// Reads from the member holding the offset only, never crossing into the next member: a
  /// read that reaches a member's end returns fewer bytes than asked though more follow.
  int Read(void *buf, int n) override;
  int Write(const void *buf, int n) override;  ///< writes nothing; 0
  int SetSize(int64_t n) override;             ///< ignores n, rewinds; 1
  int64_t Seek(int64_t off) override;
  int AddBlock(int64_t n) override;            ///< does nothing; 1
  int64_t GetMaxSize() override;               ///< GetSize()

  int InitBasic();       ///< empty fields; frees nothing
  /// Room for n members. A failed allocation leaves the capacity 0 (every AddFile refused).
  int Init(int n);
  int AddFile(CFileBase *file);  ///< borrows file; 0 when full or file is null
  int Clear();                   ///< forgets the members (untouched) and rewinds; 1
  int Destroy();                 ///< frees the array and the name; members untouched
  /// Index of the member holding combined position pos and the position inside it in
  /// *local; -1 (local untouched) for a negative position, at or past the end, or without
  /// members.
  int InWhichFile(int64_t pos, int64_t *local);
};

#endif
