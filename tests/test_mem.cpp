// CMem: its four states and transitions, capacity rules, terminated views, block
// management, and every soft assertion with its condition text.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "common/file.h"
#include "common/mem.h"
#include "stream_factories.h"
#include "testutil.h"

namespace {

// No such value is stored in a CMem; StateOf derives it from mBuf, mIsMalloc and mIsConst. Tests
// compare states through Name, so a mismatch prints words instead of numbers.
enum class State { Empty, Owned, BorrowedWritable, BorrowedReadOnly };

const char *Name(State s) {
  switch (s) {
    case State::Empty: return "Empty";
    case State::Owned: return "Owned";
    case State::BorrowedWritable: return "Borrowed, writable";
    case State::BorrowedReadOnly: return "Borrowed, read-only";
  }
  // Reached only for a value outside the enum. The switch has no default, so a compiler can warn
  // when a new state lacks a case.
  return "?";
}

// The state the fields describe, checked against the invariants of each state.
State StateOf(CMem *m) {
  // A null mBuf alone decides Empty; the other fields must then be at rest. mIsConst is true here,
  // which is why Write on an Empty buffer logs "!this->mIsConst" in the assertion table below.
  if (!m->mBuf) {
    EXPECT_FALSE(m->mIsMalloc);
    EXPECT_TRUE(m->mIsConst);
    EXPECT_EQ(m->mSize, 0);
    EXPECT_EQ(m->mOffset, 0);
    EXPECT_EQ(m->mMaxSize, 0);
    return State::Empty;
  }
  // The ordering 0 <= offset <= size <= capacity holds for owned and borrowed blocks alike. These
  // are EXPECTs, so a broken invariant is reported inside the calling test and a state is still
  // returned.
  EXPECT_LE(0, m->mOffset);
  EXPECT_LE(m->mOffset, m->mSize);
  EXPECT_LE(m->mSize, m->mMaxSize);
  // An owned block must be writable, so mIsMalloc together with mIsConst counts as a broken
  // invariant rather than a fifth state.
  if (m->mIsMalloc) {
    EXPECT_FALSE(m->mIsConst);
    return State::Owned;
  }
  return m->mIsConst ? State::BorrowedReadOnly : State::BorrowedWritable;
}

// Static storage, so borrowed views of these never outlive their memory, and pointer comparisons
// against kHello can prove that nothing was copied.
char g_scratch[16];
const char kHello[] = "hello";
const wchar_t kHelloW[] = L"hello";

// Each case starts from a fresh CMem, and StateOf then checks both the resulting state and its
// invariants. A new way of changing state belongs in this table.
TEST(MemState, EveryWayIntoEachState) {
  struct Case {
    const char *how;
    std::function<void(CMem *)> run;
    State expect;
  };
  const Case cases[] = {
      {"constructor", [](CMem *) {}, State::Empty},
      {"Init after Destroy",
       [](CMem *m) {
         m->Malloc(4);
         m->Destroy();
         m->Init();
       },
       State::Empty},
      {"Destroy of an owned block",
       [](CMem *m) {
         m->Malloc(4);
         m->Destroy();
       },
       State::Empty},
      {"source of Transfer",
       [](CMem *m) {
         m->Malloc(4);
         // The receiver dies at the end of the lambda and takes the block with it. A source that
         // still kept the pointer would be left dangling, so it has to end up Empty.
         CMem to;
         to.Transfer(m);
       },
       State::Empty},
      {"Malloc", [](CMem *m) { m->Malloc(4); }, State::Owned},
      {"AddBlock on Empty", [](CMem *m) { m->AddBlock(8); }, State::Owned},
      {"Realloc of a borrowed block",
       [](CMem *m) {
         m->SetRawBuf(g_scratch, sizeof g_scratch, false);
         m->Realloc(40);
       },
       State::Owned},
      {"Copy of a non-empty stream",
       [](CMem *m) {
         CMem src("abc");
         m->Copy(&src);
       },
       State::Owned},
      {"Copy of an empty stream",
       [](CMem *m) {
         // The target owns a block beforehand, so the case shows that copying an empty stream
         // drops the old content instead of leaving it in place.
         m->Malloc(4);
         CMem src;
         m->Copy(&src);
       },
       State::Empty},
      {"SetRawBuf writable", [](CMem *m) { m->SetRawBuf(g_scratch, sizeof g_scratch, false); },
       State::BorrowedWritable},
      {"SetRawBuf read-only", [](CMem *m) { m->SetRawBuf(g_scratch, sizeof g_scratch, true); },
       State::BorrowedReadOnly},
      {"SetStr", [](CMem *m) { m->SetStr(kHello); }, State::BorrowedReadOnly},
      {"SetStrW", [](CMem *m) { m->SetStrW(kHelloW); }, State::BorrowedReadOnly},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.how);
    CMem m;
    c.run(&m);
    EXPECT_STREQ(Name(StateOf(&m)), Name(c.expect));
  }
}

TEST(MemState, StringConstructorsView) {
  CMem narrow(kHello);
  EXPECT_STREQ(Name(StateOf(&narrow)), Name(State::BorrowedReadOnly));
  EXPECT_EQ(narrow.GetSize(), 5);
  EXPECT_EQ(narrow.CStr(), kHello);  // the very pointer, not a copy
  CMem wide(kHelloW);
  // Sizes are in bytes: five wchar_t units of 4 bytes give 20. The terminator is not counted, just
  // as the narrow text has size 5.
  EXPECT_EQ(wide.GetSize(), 20);
  EXPECT_EQ(wide.CStrW(), kHelloW);
  LogCapture log;
  // The cast selects the narrow constructor, since a bare nullptr would fit the wide one too. The
  // log capture has to exist before this line because the assertion fires during construction.
  CMem failed(static_cast<const char *>(nullptr));
  EXPECT_STREQ(Name(StateOf(&failed)), Name(State::Empty));
  EXPECT_TRUE(log.HasAssertion("p"));
}

// Destroy returns 0 and keeps the file name when there is no block to drop. With a block it
// returns 1 and clears the name as well.
TEST(MemState, DestroyOfEmptyChangesNothing) {
  CMem m;
  m.SetFileName("name");
  EXPECT_EQ(m.Destroy(), 0);
  EXPECT_STREQ(m.GetFileName(), "name");
  m.Malloc(3);
  EXPECT_EQ(m.Destroy(), 1);
  EXPECT_EQ(m.GetFileName(), nullptr);
  EXPECT_STREQ(Name(StateOf(&m)), Name(State::Empty));
}

// ---- soft assertions -----------------------------------------------------------------

TEST(MemAssertions, EachCheckLogsItsConditionAndChangesNothing) {
  enum Start { kEmpty, kOwned, kView };
  // The text is the condition as the assertion logs it, so rewording a check in CMem means
  // changing it here. "__null" is what NULL expands to under GCC and Clang. The callbacks widen
  // their results to int64_t so that one function type covers them, with 0 meaning refused.
  struct Case {
    const char *text;
    Start start;
    std::function<int64_t(CMem *)> run;
  };
  const Case cases[] = {
      {"!this->mIsConst", kEmpty, [](CMem *m) { return int64_t{m->Write("abc", 3)}; }},
      {"!this->mIsConst", kView, [](CMem *m) { return int64_t{m->Write("abc", 3)}; }},
      {"this->mBuf && buf", kOwned, [](CMem *m) { return int64_t{m->Write(nullptr, 3)}; }},
      {"this->mBuf && buf", kEmpty,
       [](CMem *m) {
         // A valid destination leaves only the mBuf half of the condition to fail. The
         // neighbouring case with a null destination and an owned block covers the other half.
         char b[4];
         return int64_t{m->Read(b, 4)};
       }},
      {"this->mBuf && buf", kOwned, [](CMem *m) { return int64_t{m->Read(nullptr, 4)}; }},
      {"asize > 0", kEmpty, [](CMem *m) { return int64_t{m->Malloc(-4)}; }},
      {"asize > 0", kEmpty, [](CMem *m) { return int64_t{m->Malloc(INT32_MAX)}; }},
      {"this->mBuf == __null", kOwned, [](CMem *m) { return int64_t{m->Malloc(10)}; }},
      {"this->mBuf == __null", kView,
       [](CMem *m) { return int64_t{m->SetRawBuf(g_scratch, 4, false)}; }},
      {"this->mBuf == __null", kOwned, [](CMem *m) { return int64_t{m->SetStr("x")}; }},
      {"this->mBuf == __null", kOwned, [](CMem *m) { return int64_t{m->SetStrW(L"x")}; }},
      {"p && n >= 0", kEmpty, [](CMem *m) { return int64_t{m->SetRawBuf(nullptr, 4, false)}; }},
      {"p", kEmpty, [](CMem *m) { return int64_t{m->SetStr(nullptr)}; }},
      {"p", kEmpty, [](CMem *m) { return int64_t{m->SetStrW(nullptr)}; }},
      {"this->mBuf", kEmpty, [](CMem *m) { return int64_t{m->Zero()}; }},
      {"!this->mIsConst", kView, [](CMem *m) { return int64_t{m->Zero()}; }},
      {"this->mBuf", kEmpty, [](CMem *m) { return m->CStr() == nullptr ? int64_t{0} : 1; }},
      {"this->mBuf", kEmpty, [](CMem *m) { return m->CStrW() == nullptr ? int64_t{0} : 1; }},
      {"this->mBuf", kEmpty, [](CMem *m) { return int64_t{m->C(0)}; }},
      {"this->mBuf", kEmpty, [](CMem *m) { return int64_t{m->CW(0)}; }},
      {"size <= CMEM_MAX_REQUEST", kOwned,
       [](CMem *m) {
         // 3 << 30 is 3221225472 bytes, above the 32-bit signed maximum of 2147483647. Copy has to
         // refuse before it gives up the target's own block, because the loop below compares
         // state, size, capacity and offset with their earlier values.
         HugeStream huge(int64_t{3} << 30);  // more than one block can hold
         return int64_t{m->Copy(&huge)};
       }},
      {"file", kOwned, [](CMem *m) { return int64_t{m->Copy(nullptr)}; }},
      {"from", kOwned, [](CMem *m) { return int64_t{m->Transfer(nullptr)}; }},
      {"str", kOwned, [](CMem *m) { return int64_t{m->StrEqu(nullptr, true)}; }},
      {"asize >= 0", kOwned, [](CMem *m) { return int64_t{m->Realloc(-1)}; }},
      {"out", kOwned, [](CMem *m) { return int64_t{m->Print(nullptr)}; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    CMem m;
    if (c.start == kOwned) {
      m.Malloc(8);
      // Leaves size and offset at 3 and capacity at 12, so an unwanted reset to zero would show up
      // in the comparisons after the call.
      m.Puts("abc");
    } else if (c.start == kView) {
      m.SetStr(kHello);
    }
    // The snapshot is taken after the setup and before the log capture starts, so only the refused
    // call can account for a difference or a logged assertion.
    State before = StateOf(&m);
    int64_t size = m.GetSize(), max = m.GetMaxSize(), off = m.GetOffset();
    LogCapture log;
    EXPECT_EQ(c.run(&m), 0);
    EXPECT_TRUE(log.HasAssertion(c.text)) << log.str();
    EXPECT_STREQ(Name(StateOf(&m)), Name(before));
    EXPECT_EQ(m.GetSize(), size);
    EXPECT_EQ(m.GetMaxSize(), max);
    EXPECT_EQ(m.GetOffset(), off);
  }
}

TEST(MemAssertions, FailedAllocationLeavesTheBufferEmpty) {
  struct Case {
    const char *what;
    std::function<int(CMem *)> run;
  };
  const Case cases[] = {
      {"Malloc", [](CMem *m) { return m->Malloc(100); }},
      {"AddBlock", [](CMem *m) { return m->AddBlock(100); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CMem m;
    LogCapture log;
    {
      // With a budget of 0 the very next allocation is refused. The inner scope ends before the
      // checks, because gtest and the later Malloc need a working heap.
      RefuseHeapAfter none(0);
      c.run(&m);
    }
    EXPECT_TRUE(log.HasAssertion("this->mBuf"));
    EXPECT_STREQ(Name(StateOf(&m)), Name(State::Empty));
    EXPECT_EQ(m.GetMaxSize(), 0);
    EXPECT_EQ(m.Write("abc", 3), 0);
    // Once memory is there again the buffer works.
    EXPECT_EQ(m.Malloc(10), 1);
    EXPECT_EQ(m.GetMaxSize(), 14);
  }
}

// Realloc must obtain the new block before it lets go of the old one. When that fails, it returns
// 0 and the pointer, the capacity of 4 + 4 = 8 and the text are unchanged.
TEST(MemAssertions, FailedReallocKeepsTheBlock) {
  CMem m;
  m.Malloc(4);
  m.Puts("abcd");
  char *block = m.GetRawBuf();
  LogCapture log;
  // Declared outside the scope so that the result can be checked once the heap works again.
  int ok;
  {
    RefuseHeapAfter none(0);
    ok = m.Realloc(100);
  }
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(m.GetRawBuf(), block);
  EXPECT_EQ(m.GetMaxSize(), 8);
  EXPECT_EQ(StreamBytes(&m), "abcd");
}

// Every block a CMem allocates, and every name, is traced with the type text "char" and
// released exactly once, whichever buffer ends up owning it.
TEST(MemTrace, EveryOwnedBlockAndNameIsTracedOnce) {
  struct Case {
    const char *what;
    std::function<void()> run;
    int allocs;
    int frees;
  };
  const Case cases[] = {
      {"Malloc and Destroy",
       [] {
         CMem m;
         m.Malloc(10);
         m.Destroy();
       },
       1, 1},
      {"AddBlock on Empty, released by the destructor",
       [] {
         CMem m;
         m.AddBlock(10);
       },
       1, 1},
      {"a borrowed block is not traced",
       [] {
         CMem m(kHello);
         m.Destroy();
       },
       0, 0},
      {"Realloc releases the block it replaces",
       [] {
         // Malloc(4) and Realloc(40) make one block each. Realloc releases the first and the
         // destructor the second, which gives 2 and 2.
         CMem m;
         m.Malloc(4);
         m.Realloc(40);
       },
       2, 2},
      {"Realloc of a borrowed block", [] {
         CMem m(kHello);
         m.Realloc(40);
       },
       1, 1},
      {"a replaced name", [] {
         CMem m;
         m.SetFileName("first");
         m.SetFileName("second");
       },
       2, 2},
      {"Copy of a named stream: its name and block",
       [] {
         // The three allocations are the source's name, the target's block and the target's own
         // copy of the name. The source's text is a borrowed view and adds nothing.
         CMem src(kHello);
         src.SetFileName("n");
         CMem m;
         m.Copy(&src);
       },
       3, 3},
      {"Transfer hands the block over",
       [] {
         CMem from, to;
         from.Malloc(8);
         to.Transfer(&from);
       },
       1, 1},
      {"a refused allocation is traced, nothing to release",
       [] {
         // The trace entry appears even though no block was obtained, so unequal counts do not
         // mean a leak in this case.
         LogCapture log;
         RefuseHeapAfter refuse(0);
         CMem m;
         m.Malloc(8);
       },
       1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Capture starts before the case runs. The buffers are local to each lambda, so their
    // destructors have released everything by the time the counts are read.
    TraceCapture trace;
    c.run();
    EXPECT_EQ(trace.Allocs("char"), c.allocs);
    EXPECT_EQ(trace.Frees(), c.frees);
  }
}

// ---- capacity, size, offset -------------------------------------------------------------

TEST(MemCapacity, RequestPlusFourBytes) {
  struct Case {
    int asize;
    int write;
    int64_t expect_max;
    int expect_written;
  };
  // Malloc(n) gives a capacity of n + 4, and Write may use those extra bytes too. Asking for 10
  // and writing 20 stores 14; asking for 0 and writing 6 stores 4.
  const Case cases[] = {{10, 20, 14, 14}, {10, 3, 14, 3}, {0, 6, 4, 4}, {1, 0, 5, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.asize);
    CMem m;
    ASSERT_EQ(m.Malloc(c.asize), 1);
    EXPECT_EQ(m.GetMaxSize(), c.expect_max);
    EXPECT_EQ(m.GetSize(), 0);
    std::string data(c.write, 'w');
    EXPECT_EQ(m.Write(data.data(), c.write), c.expect_written);
    EXPECT_EQ(m.GetSize(), c.expect_written);
    EXPECT_EQ(m.GetOffset(), c.expect_written);
  }
}

TEST(MemCapacity, SetSizeSeekAndAddBlock) {
  CMem m;
  m.Malloc(10);
  m.Puts("ab");
  // SetSize rewinds as well: the offset was 2 after Puts and is 0 afterwards.
  EXPECT_EQ(m.SetSize(5), 1);
  EXPECT_EQ(m.GetSize(), 5);
  EXPECT_EQ(m.GetOffset(), 0);
  m.Seek(3);
  // The capacity is 14, so 15 is refused rather than clamped, as is -1. A refused call leaves the
  // offset at 3 instead of rewinding it.
  EXPECT_EQ(m.SetSize(15), 0);
  EXPECT_EQ(m.SetSize(-1), 0);
  EXPECT_EQ(m.GetSize(), 5);
  EXPECT_EQ(m.GetOffset(), 3);
  // Seek clamps to the range from 0 to the size, not to the capacity: 100 lands on 5 although the
  // block holds 14 bytes. It returns the position actually reached.
  const struct {
    int64_t to, expect;
  } seeks[] = {{-1, 0}, {100, 5}, {2, 2}, {INT64_MAX, 5}, {INT64_MIN, 0}};
  for (const auto &s : seeks) {
    SCOPED_TRACE(s.to);
    EXPECT_EQ(m.Seek(s.to), s.expect);
    EXPECT_EQ(m.GetOffset(), s.expect);
  }
  // On an existing block AddBlock moves the size by the given amount, clamped to between 0 and the
  // capacity, without growing the block: 5 - 100 gives 0, then 0 + 100 gives 14.
  EXPECT_EQ(m.AddBlock(-100), 1);
  EXPECT_EQ(m.GetSize(), 0);
  EXPECT_EQ(m.AddBlock(100), 1);
  EXPECT_EQ(m.GetSize(), 14);
  EXPECT_EQ(m.AddBlock(int64_t{1} << 40), 1);  // far beyond 32 bits: still the capacity
  EXPECT_EQ(m.GetSize(), 14);
  // The low 32 bits of this value are zero, so arithmetic cut to 32 bits would leave the size at
  // 14 instead of reaching 0.
  EXPECT_EQ(m.AddBlock(-(int64_t{1} << 40)), 1);
  EXPECT_EQ(m.GetSize(), 0);

  // With no block yet, AddBlock allocates like Malloc, 100 + 4 bytes, and the size stays 0 instead
  // of growing by 100.
  CMem fresh;
  EXPECT_EQ(fresh.AddBlock(100), 1);
  EXPECT_EQ(fresh.GetMaxSize(), 104);
  EXPECT_EQ(fresh.GetSize(), 0);
  EXPECT_TRUE(fresh.IsMalloc());
}

TEST(MemCapacity, ReadIsCutAtTheSize) {
  CMem m("abcdef");
  m.Seek(4);
  // Zero-filled so that the two bytes read are already terminated for the string comparison; Read
  // adds no terminator that this test could rely on.
  char buf[8] = {};
  EXPECT_EQ(m.Read(buf, 8), 2);
  EXPECT_STREQ(buf, "ef");
  EXPECT_EQ(m.Read(buf, 8), 0);
  EXPECT_EQ(m.Read(buf, -1), 0);
}

TEST(MemCapacity, ZeroFillsTheWholeCapacity) {
  char raw[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
  CMem m;
  m.SetRawBuf(raw, sizeof raw, false);
  m.SetSize(2);
  m.Seek(1);
  EXPECT_EQ(m.Zero(), 1);
  // Compared with explicit lengths because the bytes are NULs. Six zeros with a size of 2 show
  // that Zero goes by capacity and leaves size and offset alone.
  EXPECT_EQ(std::string(raw, sizeof raw), std::string(6, '\0'));
  EXPECT_EQ(m.GetSize(), 2);
  EXPECT_EQ(m.GetOffset(), 1);
}

// ---- terminated views -----------------------------------------------------------------

TEST(MemViews, CStrTerminatesWritableBlocks) {
  char raw[FILEBASE_LINE_BUF_SIZE];
  // Filling with 'z' means the NUL later found at raw[3] must have been written by the buffer and
  // was not there by chance.
  std::memset(raw, 'z', sizeof raw);
  CMem m;
  m.SetRawBuf(raw, sizeof raw, false);
  EXPECT_EQ(m.GetSize(), FILEBASE_LINE_BUF_SIZE);  // starts full
  m.SetSize(0);
  m.Puts("abc");
  EXPECT_EQ(m.CStr(), raw);
  EXPECT_STREQ(m.CStr(), "abc");
  EXPECT_EQ(raw[3], '\0');
  EXPECT_EQ(m.C(1), 'b');

  m.SetSize(0);
  // A borrowed block gets no extra bytes, so a full one has no room for a terminator. CStr then
  // overwrites the last byte: the text reads one character short while the size still reports the
  // full block.
  std::string full(FILEBASE_LINE_BUF_SIZE, 'f');
  EXPECT_EQ(m.Puts(full.c_str()), FILEBASE_LINE_BUF_SIZE);
  EXPECT_EQ(std::strlen(m.CStr()), static_cast<size_t>(FILEBASE_LINE_BUF_SIZE - 1));
  EXPECT_EQ(m.GetSize(), FILEBASE_LINE_BUF_SIZE);  // the size stays

  char ro[4] = {'a', 'b', 'c', 'd'};
  CMem view;
  // The view covers only "ab", so a terminator would land on the 'c'. The check over four bytes
  // would catch that write.
  view.SetRawBuf(ro, 2, true);
  EXPECT_EQ(view.CStr(), ro);
  EXPECT_EQ(std::string(ro, 4), "abcd");  // a read-only block is never written
}

TEST(MemViews, CStrWTerminatesInUnits) {
  struct Case {
    const char *what;
    int capacity;  // bytes of the borrowed block
    int size;      // bytes in use
    int zero_unit; // the unit that must be 0 afterwards
  };
  // The zeroed unit is the smaller of size / 4 and capacity / 4 - 1, in whole units. Size 9 of 16
  // gives 2, so the partial unit is overwritten; 16 of 16 gives 3, sacrificing the last unit; 12
  // of 14 gives 2, because only three whole units fit.
  const Case cases[] = {
      {"room after the units", 16, 8, 2},
      {"partial unit in use", 16, 9, 2},
      {"full", 16, 16, 3},
      {"capacity not a unit multiple", 14, 12, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Offset by one byte: the block need not be aligned for wchar_t.
    char storage[32];
    // 'x' is the byte 0x78, so an untouched four-byte unit reads as 0x78787878 below, and the
    // bytes on either side of the block reveal a stray write.
    std::memset(storage, 'x', sizeof storage);
    CMem m;
    m.SetRawBuf(storage + 1, c.capacity, false);
    m.SetSize(c.size);
    char *view = reinterpret_cast<char *>(m.CStrW());
    EXPECT_EQ(view, storage + 1);
    EXPECT_EQ(std::string(view + 4 * c.zero_unit, 4), std::string(4, '\0'));
    EXPECT_EQ(m.CW(c.zero_unit), 0);
    EXPECT_EQ(m.CW(0), static_cast<wchar_t>(0x78787878));
    EXPECT_EQ(storage[0], 'x');
    EXPECT_EQ(storage[1 + c.capacity], 'x');  // nothing written past the block
  }
}

TEST(MemViews, StrEqu) {
  struct Case {
    const char *a, *b;
    bool case_sensitive;
    int expect;
  };
  const Case cases[] = {
      {"Abc", "aBC", false, 1}, {"Abc", "aBC", true, 0}, {"abc", "abc", true, 1},
      {"ab", "abc", false, 0},  {"ab", "abc", true, 0},  {"", "", true, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.a) + "|" + c.b);
    CMem a(c.a), b(c.b);
    EXPECT_EQ(a.StrEqu(&b, c.case_sensitive), c.expect);
    // Owned copies compare the same way.
    CMem ca, cb;
    ca.Malloc(8);
    ca.Puts(c.a);
    cb.Malloc(8);
    cb.Puts(c.b);
    EXPECT_EQ(ca.StrEqu(&cb, c.case_sensitive), c.expect);
  }
  // CStr on an Empty buffer logs an assertion, so StrEqu has to handle this case without setting
  // it off; the log must stay empty.
  CMem e1, e2;
  LogCapture log;
  EXPECT_EQ(e1.StrEqu(&e2, true), 1);  // two Empty buffers hold the same (no) text
  EXPECT_EQ(log.str(), "");
}

// ---- block management -------------------------------------------------------------------

TEST(MemBlocks, ReallocOfAReadOnlyViewMakesAnOwnedCopy) {
  char text[] = "hello";
  CMem m(static_cast<const char *>(text));
  // The offset must survive the move to a new block. Puts then overwrites from position 3, turning
  // "hello" into "helLO" in the copy only.
  m.Seek(3);
  EXPECT_EQ(m.Realloc(100), 1);
  EXPECT_TRUE(m.IsMalloc());
  EXPECT_FALSE(m.mIsConst);
  EXPECT_NE(m.GetRawBuf(), text);
  EXPECT_EQ(m.GetMaxSize(), 104);
  EXPECT_EQ(StreamBytes(&m), "hello");
  EXPECT_EQ(m.GetOffset(), 3);
  EXPECT_EQ(m.Puts("LO"), 2);
  EXPECT_EQ(StreamBytes(&m), "helLO");
  EXPECT_STREQ(text, "hello");  // the caller's text is left alone
}

TEST(MemBlocks, ReallocSmallerKeepsThePrefix) {
  CMem m;
  m.Malloc(5);
  m.Puts("abcde");
  // The size is cut to the requested 2, not to the new capacity of 2 + 4 = 6, and the offset is
  // pulled back from 5 to stay within it.
  EXPECT_EQ(m.Realloc(2), 1);
  EXPECT_EQ(m.GetSize(), 2);
  EXPECT_EQ(m.GetOffset(), 2);
  EXPECT_EQ(m.GetMaxSize(), 6);
  EXPECT_EQ(StreamBytes(&m), "ab");
}

TEST(MemBlocks, CopyTakesBytesNameAndUserData) {
  TempDir dir;
  std::string path = dir / "seven.txt";
  // The temporary stream is destroyed at the end of this statement, so the bytes are flushed and
  // the file closed before CFile opens it.
  std::ofstream(path, std::ios::binary) << "1234567";
  CFile f;
  ASSERT_EQ(f.OpenFile(path.c_str(), "rb"), 1);
  f.SetFileName("src-name");
  int token = 0;
  f.SetUserData(&token);
  // Copy has to take the content from the start wherever the source stands, then put the source
  // back at 2. The target ends up positioned after its 7 bytes.
  f.Seek(2);
  CMem m;
  m.SetFileName("replaced");
  m.SetLogLevel(3);
  EXPECT_EQ(m.Copy(&f), 1);
  EXPECT_STREQ(Name(StateOf(&m)), Name(State::Owned));
  EXPECT_EQ(m.GetMaxSize(), 11);
  EXPECT_EQ(m.GetSize(), 7);
  EXPECT_EQ(m.GetOffset(), 7);
  EXPECT_EQ(StreamBytes(&m), "1234567");
  EXPECT_STREQ(m.GetFileName(), "src-name");
  EXPECT_EQ(m.GetUserData(), &token);
  EXPECT_EQ(m.GetLogLevel(), 0);
  EXPECT_EQ(f.GetOffset(), 2);

  EXPECT_EQ(m.Copy(&m), 1);  // itself: nothing changes
  EXPECT_EQ(StreamBytes(&m), "1234567");
  EXPECT_EQ(m.GetOffset(), 7);
}

TEST(MemBlocks, TransferMovesTheBlockWithoutCopying) {
  CMem from;
  from.Malloc(8);
  from.Puts("abc");
  from.Seek(1);
  from.SetFileName("stays");
  char *block = from.GetRawBuf();
  CMem to;
  // The receiver starts as a view, so Transfer must drop what it holds before taking over the
  // block. Size and offset travel with the block; the file name does not.
  to.SetStr(kHello);
  EXPECT_EQ(to.Transfer(&from), 1);
  EXPECT_EQ(to.GetRawBuf(), block);
  EXPECT_STREQ(Name(StateOf(&to)), Name(State::Owned));
  EXPECT_EQ(to.GetOffset(), 1);
  EXPECT_EQ(StreamBytes(&to), "abc");
  EXPECT_STREQ(Name(StateOf(&from)), Name(State::Empty));
  EXPECT_STREQ(from.GetFileName(), "stays");
  EXPECT_EQ(to.GetFileName(), nullptr);
  // Transfer to itself must be a successful no-op, since clearing the receiver first would lose
  // the very block being moved.
  EXPECT_EQ(to.Transfer(&to), 1);
  EXPECT_EQ(to.GetRawBuf(), block);
}

TEST(MemStrings, PrintIndentsByTheOutputLevel) {
  struct Case {
    const char *content;
    int level;
    std::string expect;
  };
  // Indentation is four spaces per level, and the level is read from the output stream, not from
  // the buffer being printed. Empty content prints nothing, not even the indent, so level 3 still
  // gives "".
  const Case cases[] = {{"abc", 1, "    abc"}, {"abc", 0, "abc"}, {"x", 2, "        x"}, {"", 3, ""}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.level);
    CMem m(c.content);
    CMem out;
    out.Malloc(64);
    out.SetLogLevel(c.level);
    EXPECT_EQ(m.Print(&out), 1);
    EXPECT_EQ(StreamBytes(&out), c.expect);
  }
}

TEST(MemStrings, StrCpyFromTextsReplacesTheContent) {
  CMem m;
  m.Malloc(16);
  m.Puts("0123456789");
  // The old ten characters are dropped, not partly overwritten, so the size falls to 3. The wide
  // version counts bytes: two units of 4 give 8.
  EXPECT_EQ(m.StrCpy("abc"), 1);
  EXPECT_EQ(StreamBytes(&m), "abc");
  EXPECT_EQ(m.GetOffset(), 3);
  EXPECT_EQ(m.StrCpyW(L"ab"), 1);
  EXPECT_EQ(m.GetSize(), 8);
  EXPECT_EQ(m.CW(1), L'b');
}

}  // namespace
