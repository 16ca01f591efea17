/// \file
/// CFile: the stream over an operating-system file, with its own 64-bit position and
/// recorded length, and an optional read window that serves small reads, forwards and
/// backwards, from memory. Not a cache of writes: writes go straight to the file (the bytes
/// of the window they cover are updated to match); the length is not refreshed when others
/// change the file.
#ifndef DAXBASE_COMMON_FILE_H
#define DAXBASE_COMMON_FILE_H

#include <stdint.h>

#include "common/filebase.h"

/// The stream over an operating-system file, with an optional read window.
class CFile : public CFileBase {
 public:
  int fp;             ///< the open handle; -1 when closed
  char *file_buf;     ///< read window, owned and traced; null when unbuffered
  int buf_len;        ///< valid bytes in file_buf
  int buf_size;       ///< capacity of file_buf
  int64_t offset;     ///< the stream's position
  int64_t size;       ///< recorded length
  int64_t buf_start;  ///< file position of file_buf[0]; -1 when the window holds nothing

  CFile();
  ~CFile() override;
  CFile(const CFile &) = delete;  ///< two owners of one handle would close it twice
  CFile &operator=(const CFile &) = delete;

  int64_t GetOffset() override;
  int64_t GetSize() override;      ///< the recorded length, not a fresh query
  int Read(void *buf, int n) override;         ///< how far the offset moved
  int Write(const void *buf, int n) override;  ///< how far the offset moved
  int SetSize(int64_t n) override;  ///< records the length, rewinds; a negative one is refused (0); the file on disk is kept
  int64_t Seek(int64_t off) override;
  int AddBlock(int64_t n) override;  ///< does nothing; 1
  int64_t GetMaxSize() override;     ///< the current length

  int InitBasic();  ///< empty fields; closes and frees nothing
  int Init();       ///< as InitBasic
  int Destroy();    ///< CloseFile

  /// 0 when a file is already open (it stays open), for a null path or mode, or when the
  /// path cannot be opened or is a directory. The offset is not changed; a buffered stream
  /// gets its window filled from position 0.
  int OpenFile(const char *path, const char *mode);
  int CloseFile();  ///< closes, frees the window, empties every field; 1
  int IsOpened();
  static int FindFile(const char *path);  ///< 1 when the path opens for reading
  int HasBuffer();
  /// Only on a closed stream (0 otherwise). A failed allocation leaves the stream
  /// unbuffered and still returns 1.
  int SetBufSize(int n);
  /// Fills the window from file position pos (negative taken as 0); offset unchanged.
  /// 0 without a window.
  int BufferBlock(int64_t pos);
  /// Leaves the window as a Read of the n bytes at pos leaves it: as it is when it holds
  /// them, else filled in the direction of travel (ending where a read before the window
  /// ends, starting where any other read starts). 0 without a window or when the fill
  /// fails; offset unchanged.
  int PlaceWindow(int64_t pos, int n);
  int64_t GetSizeReal();  ///< asks the system for the length and records it
};

#endif
