// CFileBase: reading one GBK or UTF-8 character. Both readers take the bytes as they come,
// from a CMem's block directly, else one Read per byte; missing bytes are 0.
#include "common/filebase.h"
#include "common/filebase_span_internal.h"
#include "common/mem.h"
#include "platform/syslog_internal.h"

// Reads one byte into *c, or stores 0 when nothing can be read: straight from the block
// of mem (this stream when it is exactly a CMem), where a one-byte Read would copy it from,
// otherwise through the stream's Read.
static void ReadByte(CFileBase *file, CMem *mem, char *c) {
  if (mem && mem->mBuf && mem->mOffset < mem->mSize) {
    *c = mem->mBuf[mem->mOffset++];
  } else if (file->Read(c, 1) != 1) {
    *c = 0;
  }
}

int CFileBase::Getc_GB(char *letter) {
  ASSERT_RET(letter, 0);
  CMem *mem = filebase_span_mem(this);
  ReadByte(this, mem, &letter[0]);
  letter[2] = 0;
  // Only 0x81..0xFE lead a two-byte character; 0x80 is the one-byte euro sign.
  const unsigned char lead = static_cast<unsigned char>(letter[0]);
  if (lead < 0x81 || lead == 0xFF) {
    letter[1] = 0;
    return 1;
  }
  ReadByte(this, mem, &letter[1]);
  return 2;
}

int CFileBase::Getc_Utf8(char *utf8) {
  ASSERT_RET(utf8, 0);
  CMem *mem = filebase_span_mem(this);
  ReadByte(this, mem, &utf8[0]);
  unsigned char lead = static_cast<unsigned char>(utf8[0]);
  // The lead byte alone decides the length; anything that is neither ASCII nor a 2- or
  // 3-byte lead (a stray continuation byte included) counts as a 4-byte lead.
  int n = 4;
  if (lead < 0x80) {
    n = 1;
  } else if ((lead & 0xE0) == 0xC0) {
    n = 2;
  } else if ((lead & 0xF0) == 0xE0) {
    n = 3;
  }
  for (int i = 1; i < n; i++) ReadByte(this, mem, &utf8[i]);
  utf8[n] = 0;
  return n;
}
