// GBK and UTF-8 character reading on every kind of stream, and the character conversions:
// Getc_GB and Getc_Utf8 cut the stream into the characters their lead bytes announce;
// ff_convert agrees with a plain scan of its tables and every mapped code converts back;
// the GBK letters read and the UTF-8 characters decoded convert there and back unchanged.
#include "fuzz_support.h"

namespace {

// What ff_convert must give: the partner of code in the table, 0 when absent.
unsigned short Lookup(unsigned short code, bool to_unicode) {
  if (code < 0x80) return code;
  const unsigned short(*table)[2] = to_unicode ? oem2uni : uni2oem;
  for (int i = 0; i < FF_CONVERT_PAIRS; i++)
    if (table[i][0] == code) return table[i][1];
  return 0;
}

void CheckCode(unsigned short code) {
  for (bool to_unicode : {true, false}) {
    unsigned short got = ff_convert(code, to_unicode);
    FUZZ_CHECK(got == Lookup(code, to_unicode));
    if (got != 0 && code >= 0x80) FUZZ_CHECK(ff_convert(got, !to_unicode) == code);
  }
}

// The code point of a UTF-8 sequence of 2 or 3 bytes when it is well formed, else -1.
int Decode(const unsigned char *u, int n) {
  for (int i = 1; i < n; i++)
    if ((u[i] & 0xC0) != 0x80) return -1;
  if (n == 2) return (u[0] & 0x1F) << 6 | (u[1] & 0x3F);
  if (n == 3) return (u[0] & 0x0F) << 12 | (u[1] & 0x3F) << 6 | (u[2] & 0x3F);
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_quiet_log();
  FuzzInput in(data, size);
  for (int i = 0; i < 2; i++) CheckCode(static_cast<unsigned short>(in.Below(0x10000)));
  FuzzSource source(in, 2048);
  CFileBase *s = source.Stream();
  const std::string &bytes = source.Bytes();
  const size_t n = bytes.size();
  auto at = [&](size_t i) { return i < n ? static_cast<unsigned char>(bytes[i]) : 0; };

  // GBK: only 0x81 .. 0xFE lead two bytes.
  s->Seek(0);
  for (size_t i = 0; i < n;) {
    unsigned char lead = at(i);
    int want = lead >= 0x81 && lead <= 0xFE ? 2 : 1;
    char letter[3] = {'x', 'x', 'x'};
    FUZZ_CHECK(s->Getc_GB(letter) == want);
    FUZZ_CHECK(static_cast<unsigned char>(letter[0]) == lead && letter[2] == 0);
    FUZZ_CHECK(static_cast<unsigned char>(letter[1]) == (want == 2 ? at(i + 1) : 0));
    i += static_cast<size_t>(want);
    FUZZ_CHECK(s->GetOffset() == static_cast<int64_t>(i < n ? i : n));
    int code = crt_gbk_char_to_unicode(letter);
    if (lead >= 0x80 && code != 0) {
      char back[3] = {'x', 'x', 'x'};
      FUZZ_CHECK(crt_unicode_char_to_gbk(code, back) == 1);
      FUZZ_CHECK(memcmp(back, letter, 3) == 0);
    }
  }
  char end[3] = {'x', 'x', 'x'};
  FUZZ_CHECK(s->Getc_GB(end) == 1 && end[0] == 0 && end[1] == 0 && end[2] == 0);

  // UTF-8: the lead byte alone tells the length; missing bytes are 0.
  s->Seek(0);
  for (size_t i = 0; i < n;) {
    unsigned char lead = at(i);
    int want = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
    unsigned char u[5] = {'x', 'x', 'x', 'x', 'x'};
    FUZZ_CHECK(s->Getc_Utf8(reinterpret_cast<char *>(u)) == want);
    for (int k = 0; k < want; k++) FUZZ_CHECK(u[k] == at(i + static_cast<size_t>(k)));
    FUZZ_CHECK(u[want] == 0);
    i += static_cast<size_t>(want);
    FUZZ_CHECK(s->GetOffset() == static_cast<int64_t>(i < n ? i : n));
    int cp = Decode(u, want);
    if (cp >= 0x80) {
      char gbk[3] = {'x', 'x', 'x'};
      FUZZ_CHECK(crt_unicode_char_to_gbk(cp, gbk) == 1);
      if (gbk[0] != 0) FUZZ_CHECK(crt_gbk_char_to_unicode(gbk) == cp);
    }
  }
  return 0;
}
