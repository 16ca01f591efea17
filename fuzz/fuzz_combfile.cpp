// Random operation sequences on a CCombFile of CMem members, against a CMem holding the
// members' bytes one after another. Reads must stop at member ends and give the model's
// bytes; writes, growth and edits must be refused without touching a byte; members edited
// in place or added later show at once; copies out of the combined stream (which read
// across members) give the model's bytes.
#include "fuzz_support.h"

namespace {

const int kMaxMembers = 8;
const int kMemberRoom = 512;

struct Comb {
  CCombFile comb;
  CMem members[kMaxMembers];
  int count = 0;
  CMem model;

  Comb() {
    comb.Init(kMaxMembers);
    model.Malloc(kMaxMembers * kMemberRoom);
  }
  void Add(const std::string &bytes) {
    CMem &mem = members[count++];
    mem.Malloc(kMemberRoom);
    mem.Write(bytes.data(), static_cast<int>(bytes.size()));
    FUZZ_CHECK(comb.AddFile(&mem) == 1);
    int64_t off = model.GetOffset();
    model.SeekEnd();
    model.Write(bytes.data(), static_cast<int>(bytes.size()));
    model.Seek(off);
  }
  // Index of the member holding pos and the position inside it; -1 past the end.
  int Holder(int64_t pos, int64_t *local) {
    int64_t start = 0;
    for (int i = 0; i < count; i++) {
      int64_t end = start + members[i].GetSize();
      if (pos >= 0 && pos < end) {
        *local = pos - start;
        return i;
      }
      start = end;
    }
    return -1;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_quiet_log();
  FuzzInput in(data, size);
  Comb c;
  for (int i = 1 + in.Byte() % 4; i > 0; i--) c.Add(in.Bytes(64));
  CCombFile &comb = c.comb;
  CMem &m = c.model;
  for (int step = 0; step < 64 && !in.Empty(); step++) {
    int64_t len = m.GetSize();
    switch (in.Byte() % 12) {
      case 0: {
        int n = static_cast<int>(in.Below(300));
        int64_t off = m.GetOffset(), local = 0;
        int holder = c.Holder(off, &local);
        int64_t want = holder < 0 ? 0 : c.members[holder].GetSize() - local;
        if (want > n) want = n;
        std::string a(static_cast<size_t>(n), '\0');
        FUZZ_CHECK(comb.Read(&a[0], n) == want);
        FUZZ_CHECK(a.substr(0, static_cast<size_t>(want)) ==
                   fuzz_content(&m).substr(static_cast<size_t>(off), static_cast<size_t>(want)));
        m.Seek(off + want);
        break;
      }
      case 1: {
        int64_t off = in.Position(len);
        FUZZ_CHECK(comb.Seek(off) == m.Seek(off));
        break;
      }
      case 2:
        FUZZ_CHECK(comb.Getc() == m.Getc());
        break;
      case 3:
        FUZZ_CHECK(comb.UnGetc() == m.UnGetc());
        break;
      case 4: {
        int64_t i = in.Position(len);
        FUZZ_CHECK(comb.CharAt(i) == m.CharAt(i));
        break;
      }
      case 5: {  // refused: Write, Putc, SetChar, Insert, FillBlock; accepted and ignored: SetSize
        std::string bytes = in.Bytes(16);
        CMem from;
        from.SetRawBuf(&bytes[0], static_cast<int>(bytes.size()), true);
        FUZZ_CHECK(comb.Write(bytes.data(), static_cast<int>(bytes.size())) == 0);
        FUZZ_CHECK(comb.Insert(&from) == 0);
        int64_t off = comb.GetOffset();
        FUZZ_CHECK(comb.SetSize(in.Position(len)) == 1 && comb.GetOffset() == 0);
        comb.Seek(off);
        break;
      }
      case 6: {
        int64_t n = in.Position(len);
        int64_t off = comb.GetOffset();
        FUZZ_CHECK(comb.Delete(n) == 0);
        comb.Seek(off);
        break;
      }
      case 7: {  // a member edited in place
        if (len == 0) break;
        int64_t pos = in.Below(static_cast<uint32_t>(len)), local = 0;
        char ch = static_cast<char>(in.Byte());
        int holder = c.Holder(pos, &local);
        c.members[holder].SetChar(local, ch);
        m.SetChar(pos, ch);
        break;
      }
      case 8:
        if (c.count < kMaxMembers) c.Add(in.Bytes(64));
        break;
      case 9: {  // a copy out of the combined stream, across members
        int64_t start = in.Position(len), n = in.Position(len);
        CMem a, b;
        a.Malloc(kMaxMembers * kMemberRoom);
        b.Malloc(kMaxMembers * kMemberRoom);
        FUZZ_CHECK(a.WriteFile(&comb, start, n) == b.WriteFile(&m, start, n));
        FUZZ_CHECK(fuzz_content(&a) == fuzz_content(&b));
        FUZZ_CHECK(a.Insert(&comb, start, n) == b.Insert(&m, start, n));
        FUZZ_CHECK(fuzz_content(&a) == fuzz_content(&b));
        break;
      }
      case 10: {
        int64_t pos = in.Position(len), local = -7, want = -7;
        FUZZ_CHECK(comb.InWhichFile(pos, &local) == c.Holder(pos, &want));
        FUZZ_CHECK(local == want);
        break;
      }
      default: {
        std::string bytes = in.Bytes(4);
        CMem pattern;
        pattern.SetRawBuf(&bytes[0], static_cast<int>(bytes.size()), true);
        FUZZ_CHECK(comb.SearchBin(&pattern) == m.SearchBin(&pattern));
      }
    }
    fuzz_check_same(&comb, &m);
  }
  return 0;
}
