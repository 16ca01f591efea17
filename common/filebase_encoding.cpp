// CFileBase: reading one GBK or UTF-8 character. Both readers take the bytes as they come,
// from a CMem's block directly, else one Read per byte; missing bytes are 0.
#include "common/filebase.h"
#include "common/filebase_span_internal.h"
#include "platform/syslog_internal.h"

namespace {

// The bytes of one character, one at a time from the offset on: straight from the block of
// a CMem (where a one-byte Read would copy them from, its offset set once at the end),
// otherwise through the stream's Read. A byte that cannot be read is 0.
class Bytes {
 public:
  explicit Bytes(CFileBase *s) : s_(s), block_(filebase_span_block(s, &span_)) {}
  ~Bytes() {
    if (block_) filebase_span_block_seek(s_, span_.off);
  }
  Bytes(const Bytes &) = delete;
  Bytes &operator=(const Bytes &) = delete;

  char Next() {
    char c = 0;
    if (block_) {
      if (span_.at < span_.hi) {
        c = *span_.at++;
        span_.off++;
      }
    } else if (s_->Read(&c, 1) != 1) {
      c = 0;
    }
    return c;
  }

 private:
  CFileBase *s_;
  FileSpan span_ = {nullptr, nullptr, nullptr, 0, false, false};
  const bool block_;
};

}  // namespace

int CFileBase::Getc_GB(char *letter) {
  ASSERT_RET(letter, 0);
  Bytes in(this);
  letter[0] = in.Next();
  letter[2] = 0;
  // Only 0x81..0xFE lead a two-byte character; 0x80 is the one-byte euro sign.
  const unsigned char lead = static_cast<unsigned char>(letter[0]);
  if (lead < 0x81 || lead == 0xFF) {
    letter[1] = 0;
    return 1;
  }
  letter[1] = in.Next();
  return 2;
}

int CFileBase::Getc_Utf8(char *utf8) {
  ASSERT_RET(utf8, 0);
  Bytes in(this);
  utf8[0] = in.Next();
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
  for (int i = 1; i < n; i++) utf8[i] = in.Next();
  utf8[n] = 0;
  return n;
}
