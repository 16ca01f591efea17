// Scratch strings of the library's own code: a CMem over a stack array for lines, words,
// list items and paths, and the text of a possibly Empty buffer. Not installed.
#ifndef DAXBASE_COMMON_MEM_INTERNAL_H
#define DAXBASE_COMMON_MEM_INTERNAL_H

#include "common/filebase_internal.h"
#include "common/mem.h"

// The zero-terminated text of mem, or "" for an Empty buffer (without CStr's assertion).
inline const char *cmem_text(CMem *mem) { return mem->GetRawBuf() ? mem->CStr() : ""; }

// A scratch string: a CMem over its own FILEBASE_LINE_BUF_SIZE-byte array (aligned for wide
// units), empty at the start. It never grows, so longer text is cut. For stack use: the
// text lives and dies with the object.
class CMemScratch : public CMem {
 public:
  CMemScratch() {
    SetRawBuf(mBytes, FILEBASE_LINE_BUF_SIZE, false);
    SetSize(0);
  }

 private:
  alignas(wchar_t) char mBytes[FILEBASE_LINE_BUF_SIZE];
};

#endif
