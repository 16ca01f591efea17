// Random operation sequences on a CMemFile of small pages, each also applied to a CMem that
// holds the same bytes: after every step both must report the same result, offset, size
// and content. The sequence mixes the virtual operations with the editing operations that
// are built on them (Insert, Delete, FillBlock, Reverse, ExpandFromOff, ...), so page edges
// meet every kind of access.
#include "fuzz_support.h"

namespace {

// Every length stays below this, so neither stream ever runs out of room.
const int kLimit = 4096;

struct Pair {
  CMemFile file;
  CMem model;

  // Both start with zeros in all the room they may use, so that bytes uncovered by growth
  // are the same in both.
  explicit Pair(int page_size) {
    file.Init(page_size, kLimit / page_size + 4);
    model.Malloc(kLimit * 2);
    model.Zero();
    std::string zeros(kLimit * 2, '\0');
    file.Write(zeros.data(), static_cast<int>(zeros.size()));
    file.SetSize(0);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_quiet_log();
  FuzzInput in(data, size);
  Pair p(32 << (in.Byte() % 6));
  CMemFile &f = p.file;
  CMem &m = p.model;
  for (int step = 0; step < 64 && !in.Empty(); step++) {
    int64_t len = m.GetSize();
    int64_t room = kLimit - len;
    switch (in.Byte() % 16) {
      case 0: {
        std::string bytes = in.Bytes(300);
        if (m.GetOffset() + static_cast<int64_t>(bytes.size()) > kLimit) break;
        int n = static_cast<int>(bytes.size());
        FUZZ_CHECK(f.Write(bytes.data(), n) == m.Write(bytes.data(), n));
        break;
      }
      case 1: {
        int n = static_cast<int>(in.Below(300));
        std::string a(static_cast<size_t>(n), '\0'), b(static_cast<size_t>(n), '\0');
        FUZZ_CHECK(f.Read(&a[0], n) == m.Read(&b[0], n));
        FUZZ_CHECK(a == b);
        break;
      }
      case 2: {
        int64_t off = in.Position(len);
        FUZZ_CHECK(f.Seek(off) == m.Seek(off));
        break;
      }
      case 3: {
        int64_t n = in.Position(kLimit);
        if (n > kLimit) break;
        FUZZ_CHECK(f.SetSize(n) == m.SetSize(n));
        break;
      }
      case 4: {
        std::string bytes = in.Bytes(300);
        CMem from;
        from.SetRawBuf(&bytes[0], static_cast<int>(bytes.size()), true);
        int64_t start = in.Position(static_cast<int64_t>(bytes.size()));
        int64_t n = in.Position(static_cast<int64_t>(bytes.size()));
        if (n > room) break;
        FUZZ_CHECK(f.Insert(&from, start, n) == m.Insert(&from, start, n));
        break;
      }
      case 5: {
        int64_t n = in.Position(len);
        FUZZ_CHECK(f.Delete(n) == m.Delete(n));
        break;
      }
      case 6: {
        int64_t n = in.Position(2 * len + 8) - len;
        if (n > room) break;
        FUZZ_CHECK(f.AddBlock(n) == m.AddBlock(n));
        break;
      }
      case 7: {
        char c = static_cast<char>(in.Byte());
        if (m.GetOffset() >= kLimit) break;
        FUZZ_CHECK(f.Putc(c) == m.Putc(c));
        break;
      }
      case 8:
        FUZZ_CHECK(f.Getc() == m.Getc());
        break;
      case 9:
        FUZZ_CHECK(f.UnGetc() == m.UnGetc());
        break;
      case 10: {
        int64_t i = in.Position(len);
        char c = static_cast<char>(in.Byte());
        FUZZ_CHECK(f.CharAt(i) == m.CharAt(i));
        FUZZ_CHECK(f.SetChar(i, c) == m.SetChar(i, c));
        break;
      }
      case 11: {
        int64_t n = in.Below(300);
        char c = static_cast<char>(in.Byte());
        if (m.GetOffset() + n > kLimit) break;
        FUZZ_CHECK(f.FillBlock(n, c) == m.FillBlock(n, c));
        break;
      }
      case 12: {
        int64_t a = in.Position(len), b = in.Position(len);
        FUZZ_CHECK(f.Reverse(a, b) == m.Reverse(a, b));
        break;
      }
      case 13: {
        int64_t n = in.Position(room);
        if (m.GetOffset() + n > kLimit) break;
        FUZZ_CHECK(f.ExpandFromOff(n) == m.ExpandFromOff(n));
        break;
      }
      case 14: {
        int64_t n = in.Position(len);
        FUZZ_CHECK(f.DeleteLast(n) == m.DeleteLast(n));
        break;
      }
      default: {
        std::string bytes = in.Bytes(4);
        CMem pattern;
        pattern.SetRawBuf(&bytes[0], static_cast<int>(bytes.size()), true);
        FUZZ_CHECK(f.SearchBin(&pattern) == m.SearchBin(&pattern));
      }
    }
    fuzz_check_same(&f, &m);
  }
  return 0;
}
