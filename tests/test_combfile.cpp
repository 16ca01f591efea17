// CCombFile: layouts of members, member boundaries, positions beyond 2 GiB, and the
// operations every stream shares, checked on every kind of stream from one table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/combfile.h"
#include "common/mem.h"
#include "stream_factories.h"
#include "testutil.h"

namespace {

// Members of every kind, holding consecutive pieces of contents.
MadeStream MakeCombined(const std::string &contents) {
  std::vector<StreamFactory> kinds = StreamFactories();
  std::vector<MadeStream> members;
  size_t piece = contents.size() / kinds.size();
  size_t at = 0;
  for (size_t i = 0; i < kinds.size(); i++) {
    // Integer division leaves a remainder, which goes to the last kind so that no byte is lost:
    // 300 bytes over five kinds give 60 each, 303 give 60 four times and then 63.
    size_t len = i + 1 == kinds.size() ? contents.size() - at : piece;
    members.push_back(kinds[i].make(contents.substr(at, len)));
    at += len;
  }
  members.push_back(MakeMemStream(""));  // an empty member at the end covers nothing
  return CombOf(std::move(members));
}

// The shared factories and a combined stream of members of every kind.
std::vector<StreamFactory> AllKindsOfStreams() {
  // Marked not writable, because a combined stream refuses writes; the overwrite test skips it for
  // that reason.
  return StreamFactoriesAnd({"CCombFile", false, MakeCombined});
}

// Makes c the concatenation of exactly these members.
void Combine(CCombFile *c, std::initializer_list<CFileBase *> members) {
  // ASSERT_EQ leaves just this helper, not the calling test, when it fails. The array is sized to
  // the exact member count, so a later AddFile on c would be refused. c keeps pointers to the
  // members, so they must outlive its use.
  ASSERT_EQ(c->Init(static_cast<int>(members.size())), 1);
  for (CFileBase *m : members) ASSERT_EQ(c->AddFile(m), 1);
}

// Reads from the current offset to the end and leaves the offset there, so callers seek first;
// StreamBytes, in contrast, starts at 0 and restores the offset.
std::string ReadInChunks(CFileBase *s, int chunk) {
  std::string out, buf(static_cast<size_t>(chunk), '\0');
  int64_t calls = s->GetSize() + 1;  // bounded: a stream that stops moving cannot hang
  // The worst case is one byte per read: 300 bytes with chunk 1 need 300 reads and a last one that
  // returns 0, 301 calls in all.
  for (int n; calls-- > 0 && (n = s->Read(&buf[0], chunk)) > 0;) {
    EXPECT_LE(n, chunk);
    // Takes n bytes and not the whole buffer, since a short read leaves bytes of an earlier one
    // behind it.
    out.append(buf, 0, static_cast<size_t>(n));
  }
  return out;
}

// ---- operations every stream shares ----------------------------------------------

const int64_t kContractLen = 300;

TEST(StreamContract, SeekClampsIntoTheStream) {
  // The last target, 1 << 32, has all its low 32 bits clear: an offset cut to 32 bits would land
  // on 0 instead of the end.
  struct Case {
    int64_t target, expected;
  } cases[] = {{0, 0},
               {-5, 0},
               {INT64_MIN, 0},
               {150, 150},
               {kContractLen, kContractLen},
               {kContractLen + 1, kContractLen},
               {INT64_MAX, kContractLen},
               {int64_t{1} << 32, kContractLen}};
  for (const StreamFactory &f : AllKindsOfStreams()) {
    SCOPED_TRACE(f.name);
    MadeStream s = f.make(PatternBytes(kContractLen));
    // Checked before the seeks, because the expected values assume a stream of exactly 300 bytes.
    ASSERT_EQ(s->GetSize(), kContractLen);
    for (const Case &c : cases) {
      SCOPED_TRACE(c.target);
      EXPECT_EQ(s->Seek(c.target), c.expected);
      EXPECT_EQ(s->GetOffset(), c.expected);
    }
  }
}

TEST(StreamContract, ReadsInChunksGiveTheBytesFromTheOffset) {
  const std::string bytes = PatternBytes(kContractLen);
  // The chunks run from single bytes to more than the whole stream. Starting at 299 leaves one
  // byte, at 300 none. The combined stream has members of 60 bytes here, so chunks of 64 are cut
  // at member boundaries and a start at 150 falls inside the third member.
  struct Case {
    int64_t start;
    int chunk;
  } cases[] = {{0, 1}, {0, 7}, {0, 64}, {0, 1000}, {5, 3}, {299, 10}, {300, 10}, {150, 150}};
  for (const StreamFactory &f : AllKindsOfStreams()) {
    SCOPED_TRACE(f.name);
    MadeStream s = f.make(bytes);
    for (const Case &c : cases) {
      SCOPED_TRACE(std::to_string(c.chunk) + " at " + std::to_string(c.start));
      s->Seek(c.start);
      EXPECT_EQ(ReadInChunks(s.get(), c.chunk), bytes.substr(static_cast<size_t>(c.start)));
      EXPECT_EQ(s->GetOffset(), kContractLen);
      char b;
      EXPECT_EQ(s->Read(&b, 1), 0);
    }
  }
}

TEST(StreamContract, NonPositiveCountsMoveNothing) {
  for (const StreamFactory &f : AllKindsOfStreams()) {
    SCOPED_TRACE(f.name);
    MadeStream s = f.make(PatternBytes(kContractLen));
    s->Seek(20);
    char buf[4] = {1, 2, 3, 4};
    // The buffer has 4 bytes, so a negative count taken as a large unsigned one would run far past
    // it. Read-only kinds must return 0 from Write here as well.
    for (int n : {0, -1, -4096}) {
      EXPECT_EQ(s->Read(buf, n), 0);
      EXPECT_EQ(s->Write(buf, n), 0);
      EXPECT_EQ(s->GetOffset(), 20);
    }
    EXPECT_EQ(StreamBytes(s.get()), PatternBytes(kContractLen));
  }
}

// A null buffer is misuse: a soft assertion, nothing moved, no crash.
TEST(StreamContract, NullBuffersAreRefused) {
  for (const StreamFactory &f : AllKindsOfStreams()) {
    SCOPED_TRACE(f.name);
    MadeStream s = f.make(PatternBytes(kContractLen));
    s->Seek(20);
    // A new capture for each kind, so a message logged by one stream cannot satisfy the check for
    // the next.
    LogCapture log;
    EXPECT_EQ(s->Read(nullptr, 5), 0);
    EXPECT_NE(log.str().find("assertion fail"), std::string::npos);
    EXPECT_EQ(s->GetOffset(), 20);
    if (f.writable) {
      // Drops the assertion logged by the null Read; otherwise the search below would find that
      // one even if Write logged nothing.
      log.clear();
      EXPECT_EQ(s->Write(nullptr, 5), 0);
      EXPECT_NE(log.str().find("assertion fail"), std::string::npos);
      EXPECT_EQ(s->GetOffset(), 20);
    }
    EXPECT_EQ(StreamBytes(s.get()), PatternBytes(kContractLen));
  }
}

TEST(StreamContract, WritesOverwriteAndExtendWritableStreams) {
  struct Case {
    const char *name;
    int64_t pos;
    std::string text;
  } cases[] = {{"inside", 10, "hello"},
               {"ending at the end", kContractLen - 3, "xyz"},
               {"straddling the end", kContractLen - 2, "0123456789"},
               {"at the end", kContractLen, std::string(1000, 'q')},
               {"a long one from 0", 0, PatternBytes(40000)}};
  for (const StreamFactory &f : AllKindsOfStreams()) {
    if (!f.writable) continue;
    SCOPED_TRACE(f.name);
    for (const Case &c : cases) {
      SCOPED_TRACE(c.name);
      std::string model = PatternBytes(kContractLen);
      // Each case needs its own stream, because the SetSize(7) at the end of the previous one cuts
      // its stream down.
      MadeStream s = f.make(model);
      s->Seek(c.pos);
      int n = static_cast<int>(c.text.size());
      // The full count is expected because the longest text, 40000 bytes, fits in the
      // kStreamGrowRoom bytes of spare room. With pages of 256 bytes it also crosses many pages of
      // the CMemFile entry.
      EXPECT_EQ(s->Write(c.text.data(), n), n);
      EXPECT_EQ(s->GetOffset(), c.pos + n);
      // The model grows only when the write passes its end: 10 bytes at 298 make it 308 long,
      // while 3 bytes at 297 leave it at 300.
      if (static_cast<int64_t>(model.size()) < c.pos + n) model.resize(static_cast<size_t>(c.pos + n));
      model.replace(static_cast<size_t>(c.pos), c.text.size(), c.text);
      EXPECT_EQ(s->GetSize(), static_cast<int64_t>(model.size()));
      EXPECT_EQ(StreamBytes(s.get()), model);
      // A successful SetSize rewinds.
      EXPECT_EQ(s->SetSize(7), 1);
      EXPECT_EQ(s->GetOffset(), 0);
      EXPECT_EQ(s->GetSize(), 7);
      EXPECT_EQ(StreamBytes(s.get()), model.substr(0, 7));
    }
  }
}

// ---- the combined stream ----------------------------------------------------------

TEST(CCombFileTest, ReadsStopAtMemberBoundaries) {
  // The members are declared before c, so they are destroyed after it.
  CMem a("abc"), b("de");
  CCombFile c;
  Combine(&c, {&a, &b});
  EXPECT_EQ(c.GetSize(), 5);
  EXPECT_EQ(c.GetMaxSize(), 5);
  char buf[5];
  EXPECT_EQ(c.Read(buf, 5), 3);
  EXPECT_EQ(std::string(buf, 3), "abc");
  EXPECT_EQ(c.Read(buf, 5), 2);
  EXPECT_EQ(std::string(buf, 2), "de");
  EXPECT_EQ(c.Read(buf, 5), 0);
  EXPECT_EQ(c.GetOffset(), 5);

  EXPECT_EQ(c.Seek(4), 4);
  ASSERT_EQ(c.Read(buf, 1), 1);
  EXPECT_EQ(buf[0], 'e');
  // Position 4 is local offset 1 of b, which starts at 3; reading one byte there leaves b at 2.
  EXPECT_EQ(b.GetOffset(), 2) << "reading moves the member's own offset";
  // A read of nothing still places the member where the read would start.
  c.Seek(3);
  EXPECT_EQ(c.Read(buf, 0), 0);
  // b stood at 2 after the previous read, so 0 shows that the empty read moved it.
  EXPECT_EQ(b.GetOffset(), 0);
  EXPECT_EQ(c.GetOffset(), 3);
}

TEST(CCombFileTest, PositionsSkipEmptyMembers) {
  CMem m0(""), m1("abc"), m2(""), m3("de");
  CCombFile c;
  Combine(&c, {&m0, &m1, &m2, &m3});
  // A position goes to the member that holds a byte there, so 3 belongs to m3 and not to the empty
  // m2. The end, 5, has no byte and gives -1. The value -7 is a marker showing that local is left
  // untouched when no member is found.
  struct Case {
    int64_t pos;
    int member;
    int64_t local;
  } cases[] = {{0, 1, 0}, {2, 1, 2}, {3, 3, 0}, {4, 3, 1}, {5, -1, -7}, {100, -1, -7},
               {-1, -1, -7}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.pos);
    int64_t local = -7;
    EXPECT_EQ(c.InWhichFile(k.pos, &local), k.member);
    EXPECT_EQ(local, k.local);
  }
  EXPECT_EQ(c.Seek(100), 5);
  char b;
  EXPECT_EQ(c.Read(&b, 1), 0);
  EXPECT_EQ(c.Seek(-1), 0);
  ASSERT_EQ(c.Read(&b, 1), 1);
  EXPECT_EQ(b, 'a');
  c.Seek(3);
  ASSERT_EQ(c.Read(&b, 1), 1);
  EXPECT_EQ(b, 'd');

  LogCapture log;
  EXPECT_EQ(c.InWhichFile(0, nullptr), -1);
  EXPECT_TRUE(log.HasAssertion("local"));
  // Without members no position is held.
  ASSERT_EQ(c.Clear(), 1);
  int64_t local = -7;
  EXPECT_EQ(c.InWhichFile(0, &local), -1);
  EXPECT_EQ(local, -7);
}

// Every Read stays inside one member, for members of every kind, a nested combined
// stream among them, and the bytes read are the members' bytes in order.
TEST(CCombFileTest, MixedMembersReadAsTheirConcatenation) {
  const std::string bytes = PatternBytes(1000);
  std::vector<MadeStream> members;
  std::vector<int64_t> ends;
  size_t at = 0;
  const size_t lens[] = {100, 0, 250, 17, 333, 41, 9};
  std::vector<StreamFactory> kinds = AllKindsOfStreams();
  // Each kind takes its length from lens by index, so a new kind needs a new entry; this stops the
  // test before it reads past the array.
  ASSERT_LE(kinds.size(), sizeof lens / sizeof lens[0]);
  for (size_t i = 0; i < kinds.size(); i++) {
    members.push_back(kinds[i].make(bytes.substr(at, lens[i])));
    at += lens[i];
    ends.push_back(static_cast<int64_t>(at));
  }
  MadeStream made = CombOf(std::move(members));
  CFileBase &c = *made;
  for (int chunk : {1, 3, 7, 64, 1000}) {
    SCOPED_TRACE(chunk);
    c.Seek(0);
    std::string out, buf(static_cast<size_t>(chunk), '\0');
    int64_t calls = c.GetSize() + 1;
    for (int n; calls-- > 0 && (n = c.Read(&buf[0], chunk)) > 0;) {
      int64_t from = static_cast<int64_t>(out.size());
      int64_t end = 0;
      // The first end beyond from closes the member being read. The ends are 100, 100, 350, 367,
      // 700 and 741; at 100 both equal ends are passed over, the second being the empty member's,
      // and 350 is the limit.
      for (int64_t e : ends) {
        if (from < e) {
          end = e;
          break;
        }
      }
      EXPECT_LE(from + n, end) << "a read crossed into the next member at " << from;
      out.append(buf, 0, static_cast<size_t>(n));
    }
    EXPECT_EQ(out, bytes.substr(0, at));
  }
}

// A member whose own Read would go past its size (a file whose recorded length was
// lowered) still ends where its size ends.
TEST(CCombFileTest, AReadNeverPassesTheMemberSize) {
  TempFileStream file("0123456789", 0);
  ASSERT_EQ(file.SetSize(4), 1);
  CMem tail("abc");
  CCombFile c;
  Combine(&c, {&file, &tail});
  EXPECT_EQ(ReadInChunks(&c, 10), "0123abc");
}

TEST(CCombFileTest, SizeFollowsTheMembers) {
  CMem grow;
  ASSERT_EQ(grow.Malloc(100), 1);
  CMem fixed("xyz");
  CCombFile c;
  // Room for three, one more than added at first, so that late can still join below.
  ASSERT_EQ(c.Init(3), 1);
  c.AddFile(&fixed);
  c.AddFile(&grow);
  EXPECT_EQ(c.GetSize(), 3);
  grow.Write("12345", 5);
  EXPECT_EQ(c.GetSize(), 8);
  c.Seek(2);
  // The reads give "z", "1234" and "5". The write left grow's own offset at 5, yet its bytes are
  // read from its start.
  EXPECT_EQ(ReadInChunks(&c, 4), "z12345");
  // Added after reading began: the size grows at once.
  CMem late("!");
  ASSERT_EQ(c.AddFile(&late), 1);
  EXPECT_EQ(c.GetSize(), 9);
}

TEST(CCombFileTest, IsReadOnlyAndKeepsItsSize) {
  CMem a("abc");
  CCombFile c;
  Combine(&c, {&a});
  c.Seek(2);
  EXPECT_EQ(c.Write("zz", 2), 0);
  EXPECT_EQ(c.GetSize(), 3);
  // Reports success and rewinds, although the size stays that of the members.
  EXPECT_EQ(c.SetSize(10), 1);
  EXPECT_EQ(c.GetOffset(), 0);
  EXPECT_EQ(c.GetSize(), 3);
  EXPECT_EQ(c.AddBlock(10), 1);
  EXPECT_EQ(c.GetSize(), 3);
  // Deleting the last bytes moves nothing and only asks for the size: still refused.
  for (int64_t n : {2, 10}) {
    // From offset 1 of 3, a count of 2 reaches exactly the end and 10 goes past it.
    c.Seek(1);
    EXPECT_EQ(c.Delete(n), 0);
    EXPECT_EQ(c.GetSize(), 3);
    EXPECT_EQ(c.GetOffset(), 1);
  }
  EXPECT_EQ(StreamBytes(&a), "abc");
}

TEST(CCombFileTest, MemberArrayLimitsAndMisuse) {
  LogCapture log;
  CMem a("a"), b("b"), d("d");
  CCombFile c;
  EXPECT_EQ(c.AddFile(&a), 0) << "no array before Init";
  EXPECT_TRUE(log.HasAssertion("this->mFileNum < this->mMaxFileNum"));
  ASSERT_EQ(c.Init(2), 1);
  EXPECT_EQ(c.AddFile(&a), 1);
  EXPECT_EQ(c.AddFile(nullptr), 0);
  EXPECT_TRUE(log.HasAssertion("file"));
  // Succeeds because the refused null took no slot; b fills the second and last one.
  EXPECT_EQ(c.AddFile(&b), 1);
  // The same assertion text was logged before Init, so the log must be emptied for the next check
  // to mean anything.
  log.clear();
  EXPECT_EQ(c.AddFile(&d), 0);
  EXPECT_TRUE(log.HasAssertion("this->mFileNum < this->mMaxFileNum"));
  EXPECT_EQ(c.GetSize(), 2);

  // Clear forgets the members but keeps the capacity.
  c.Seek(1);
  EXPECT_EQ(c.Clear(), 1);
  EXPECT_EQ(c.GetSize(), 0);
  EXPECT_EQ(c.GetOffset(), 0);
  EXPECT_EQ(c.AddFile(&d), 1);
  EXPECT_EQ(StreamBytes(&c), "d");

  // Destroy leaves the members alone and refuses members afterwards.
  ASSERT_EQ(c.SetFileName("joined"), 1);
  EXPECT_EQ(c.Destroy(), 1);
  EXPECT_EQ(c.GetFileName(), nullptr);
  EXPECT_EQ(c.GetSize(), 0);
  EXPECT_EQ(StreamBytes(&d), "d");
  log.clear();
  EXPECT_EQ(c.AddFile(&a), 0);
  EXPECT_TRUE(log.HasAssertion("this->mFileNum < this->mMaxFileNum"));

  EXPECT_EQ(c.Init(0), 0);
  EXPECT_TRUE(log.HasAssertion("n > 0"));
  EXPECT_EQ(c.mMaxFileNum, 0);
}

TEST(CCombFileTest, RefusedArrayAcceptsNoMembers) {
  LogCapture log;
  CMem a("a");
  CCombFile c;
  {
    RefuseHeapAfter refuse(0);
    EXPECT_EQ(c.Init(4), 0);
  }
  EXPECT_TRUE(log.HasAssertion("this->mAllFiles"));
  // With the capacity still 0, AddFile is refused by its count check and never stores into the
  // missing array.
  EXPECT_EQ(c.mMaxFileNum, 0);
  EXPECT_EQ(c.AddFile(&a), 0);
  EXPECT_EQ(c.GetSize(), 0);
}

TEST(CCombFileTest, PositionsBeyondTwoGiB) {
  const int64_t kGiB = int64_t{1} << 30;
  HugeStream first(3 * kGiB), last(2 * kGiB + 5);
  CMem middle("tail");
  CCombFile c;
  Combine(&c, {&first, &middle, &last});
  // The sizes add up as 3 GiB + 4 + 2 GiB + 5, so middle starts at 3 GiB and last at 3 GiB + 4.
  const int64_t total = 5 * kGiB + 9;
  EXPECT_EQ(c.GetSize(), total);
  EXPECT_EQ(c.Seek(INT64_MAX), total);

  struct Case {
    int64_t pos;
    int member;
    int64_t local;
    std::string bytes;  // expected from a 4-byte read; empty: compute from the huge member
  } cases[] = {
      {(int64_t{1} << 31) + 7, 0, (int64_t{1} << 31) + 7, ""},
      {(int64_t{1} << 32) - 2, 2, (int64_t{1} << 32) - 2 - (3 * kGiB + 4), ""},
      {3 * kGiB - 2, 0, 3 * kGiB - 2, ""},
      {3 * kGiB, 1, 0, "tail"},
      {3 * kGiB + 2, 1, 2, "il"},
      {3 * kGiB + 4, 2, 0, ""},
      {3 * kGiB + 4 + (int64_t{1} << 31), 2, int64_t{1} << 31, ""},
      {total - 1, 2, 2 * kGiB + 4, ""},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.pos);
    int64_t local = -1;
    EXPECT_EQ(c.InWhichFile(k.pos, &local), k.member);
    EXPECT_EQ(local, k.local);
    EXPECT_EQ(c.Seek(k.pos), k.pos);
    EXPECT_EQ(c.GetOffset(), k.pos);
    std::string expected = k.bytes;
    if (expected.empty()) {
      int64_t size = k.member == 0 ? first.GetSize() : last.GetSize();
      // Stops at the member's end, as Read does: 3 GiB - 2 yields two bytes and total - 1 a single
      // one. ByteAt mixes in i >> 29, so positions 4 GiB apart hold different bytes and a
      // truncated offset shows.
      for (int64_t i = k.local; i < k.local + 4 && i < size; i++) expected += HugeStream::ByteAt(i);
    }
    char buf[4];
    int n = c.Read(buf, 4);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), expected);
    EXPECT_EQ(c.GetOffset(), k.pos + n);
  }
}

}  // namespace
