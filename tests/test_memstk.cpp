// CMemStk: capacity and growth, index checks, ownership of elements, comparison modes,
// sorting and binary search against std::sort and lower_bound, deep copies and path texts.
#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/memstk.h"
#include "stream_factories.h"
#include "testutil.h"
#include "text_corpus.h"
#include "platform/syslog_internal.h"

namespace {

// An element's bytes; an Empty element (no block to read) is "".
std::string Bytes(CMem *m) {
  // The length comes from GetSize(), so zero bytes inside an element, as in widened text, stay in
  // the result.
  return m->GetRawBuf() ? std::string(m->GetRawBuf(), static_cast<size_t>(m->GetSize())) : "";
}

// The elements' bytes, in index order.
std::vector<std::string> Elements(CMemStk &stk) {
  std::vector<std::string> out;
  for (int i = 0; i < stk.GetLen(); i++) out.push_back(Bytes(stk.GetElem(i)));
  return out;
}

void PushAll(CMemStk &stk, const std::vector<std::string> &texts) {
  for (const std::string &t : texts) ASSERT_EQ(stk.Push(t.c_str()), 1) << t;
}

// An element to hand over, made with plain new.
CMem *NewElem(const char *text) {
  // The caller owns the element until a PushPtr, InsElemPtr or InsOrderedPtr takes it by returning
  // 1. After a 0 the caller must still release it, for instance with DelNode.
  CMem *p = new CMem();
  CMem src(text);
  p->Copy(&src);
  return p;
}


TEST(MemStkCapacity, DoublesWhenFullAndNeverGrowsFromZero) {
  TraceCapture trace;
  {
    CMemStk stk;
    stk.Init(256);
    for (int i = 0; i < 256; i++) ASSERT_EQ(stk.Push(std::to_string(i).c_str()), 1);
    EXPECT_EQ(stk.mSize, 256);
    EXPECT_TRUE(stk.IsFull());
    EXPECT_EQ(stk.Push("257th"), 1);
    EXPECT_EQ(stk.mSize, 512);
    EXPECT_EQ(stk.GetLen(), 257);
    EXPECT_EQ(StreamBytes(stk.GetElem(0)), "0");
    EXPECT_EQ(StreamBytes(stk.GetElem(255)), "255");
    EXPECT_EQ(StreamBytes(stk.GetTopPtr()), "257th");
    // One index array comes from Init with 256 slots and one from the 257th push with 512. Each
    // push makes one CMem, 257 in all, so growth carries the element pointers over and copies no
    // element.
    EXPECT_EQ(trace.Allocs("CMem*"), 2);
    EXPECT_EQ(trace.Allocs("CMem"), 257);
    EXPECT_EQ(stk.Destroy(), 1);
    EXPECT_EQ(stk.Destroy(), 0);  // nothing left to release
  }
  EXPECT_EQ(trace.Frees(),
            trace.Allocs("CMem*") + trace.Allocs("CMem") + trace.Allocs("char"));

  // Three ways to have no slots: no Init, Init(0), and a copy of a stack with 8 slots but no
  // elements, which shows that Copy does not take over spare capacity. Growth doubles the capacity
  // and twice zero is zero, so a push cannot make room in any of them.
  CMemStk never_init, zero, copied_empty, empty_source;
  zero.Init(0);
  empty_source.Init(8);
  copied_empty.Copy(&empty_source);
  for (CMemStk *stk : {&never_init, &zero, &copied_empty}) {
    LogCapture log;
    EXPECT_EQ(stk->Push("x"), 0);
    EXPECT_EQ(stk->InsElem(0, nullptr), 0);
    EXPECT_TRUE(log.HasAssertion("!this->IsFull()")) << log.str();
    EXPECT_EQ(stk->GetLen(), 0);
    EXPECT_EQ(stk->mSize, 0);
  }
  LogCapture log;
  CMemStk negative;
  EXPECT_EQ(negative.Init(-1), 0);
  EXPECT_EQ(negative.mSize, 0);
}

TEST(MemStkCapacity, FailedAllocationsLeaveTheStackUsable) {
  CMemStk stk;
  LogCapture log;
  {
    RefuseHeapAfter none(0);
    // Init answers 1 even when its slot array is refused, so the result does not tell whether
    // there is room. Check mSize, which is 0 then.
    EXPECT_EQ(stk.Init(4), 1);
  }
  EXPECT_TRUE(log.HasAssertion("this->mIndex")) << log.str();
  EXPECT_EQ(stk.mSize, 0);

  CMemStk full;
  full.Init(2);
  PushAll(full, {"a", "b"});
  CMem *extra = NewElem("c");
  log.clear();
  {
    RefuseHeapAfter none(0);
    EXPECT_EQ(full.PushPtr(extra), 0);  // the caller keeps extra
  }
  EXPECT_TRUE(log.HasAssertion("__p__")) << log.str();
  EXPECT_TRUE(log.HasAssertion("!this->IsFull()"));
  EXPECT_EQ(full.mSize, 2);
  // The old slot array must stay until the new one exists; giving it up earlier would lose a and
  // b.
  EXPECT_EQ(Elements(full), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(full.PushPtr(extra), 1);  // room can still be made later
  EXPECT_EQ(Elements(full), (std::vector<std::string>{"a", "b", "c"}));

  {
    RefuseHeapAfter none(0);  // no scratch slots for the sort
    EXPECT_EQ(full.Sort(1), 0);
  }
  // A finished Sort(1) would give c, b, a, so the old order shows that nothing moves before the
  // scratch slots are there.
  EXPECT_EQ(Elements(full), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(MemStkAccess, IndexChecks) {
  CMemStk stk;
  stk.Init(2);
  PushAll(stk, {"a", "b"});
  CMem *p = NewElem("end");
  // Index 2 equals mTop, one past the last element: an insert accepts it, a remove does not. Both
  // slots are taken, so this insert also doubles the capacity.
  EXPECT_EQ(stk.InsElemPtr(stk.mTop, p), 1);  // appends
  EXPECT_EQ(Elements(stk), (std::vector<std::string>{"a", "b", "end"}));

  CMem key("k");
  struct Case {
    const char *name;
    int index;
    bool insert;  // InsElem, else RemoveElem
  } cases[] = {{"insert past top", 4, true},
               {"insert below 0", -1, true},
               {"remove at top", 3, false},
               {"remove below 0", -1, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    if (c.insert) {
      EXPECT_EQ(stk.InsElem(c.index, &key), 0);
      EXPECT_TRUE(log.HasAssertion("i >= 0 && i <= this->mTop")) << log.str();
    } else {
      EXPECT_EQ(stk.RemoveElem(c.index), nullptr);
      EXPECT_EQ(stk.DelElem(c.index), 0);
      EXPECT_TRUE(log.HasAssertion("index >= 0 && index < this->mTop")) << log.str();
    }
    EXPECT_EQ(stk.GetElem(c.index), nullptr);
    EXPECT_EQ(Elements(stk), (std::vector<std::string>{"a", "b", "end"}));
  }
  LogCapture log;
  EXPECT_EQ(stk.PushPtr(nullptr), 0);
  EXPECT_EQ(stk.Push(static_cast<CMem *>(nullptr)), 0);
  EXPECT_EQ(stk.InsElemPtr(0, nullptr), 0);
  EXPECT_TRUE(log.HasAssertion("mem"));
  EXPECT_EQ(stk.GetLen(), 3);
}

TEST(MemStkAccess, InsertAndRemoveShiftTheOthers) {
  CMemStk stk;
  // Starting from one slot, the four elements take the capacity from 1 to 2 to 4, and the first
  // insert has to grow and shift in one call.
  stk.Init(1);
  PushAll(stk, {"a", "c"});
  CMem b("b");
  EXPECT_EQ(stk.InsElem(1, &b), 1);
  EXPECT_EQ(stk.InsElem(0, &b), 1);
  EXPECT_EQ(Elements(stk), (std::vector<std::string>{"b", "a", "b", "c"}));
  // RemoveElem hands the element over and leaves its release to the caller, unlike DelElem, which
  // releases it.
  CMem *taken = stk.RemoveElem(1);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(StreamBytes(taken), "a");
  stk.DelNode(taken);
  // Slot 2 held c until this shift. A pointer left there would name an element that slot 1 now
  // owns.
  EXPECT_EQ(stk.DelElem(0), 1);
  EXPECT_EQ(Elements(stk), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(stk.mIndex[2], nullptr);  // vacated slots hold nothing
}

TEST(MemStkOwnership, CopiesAndHandOvers) {
  char text[] = "source";
  CMem src;
  src.SetRawBuf(text, 6, false);
  CMemStk stk;
  stk.Init(4);
  ASSERT_EQ(stk.Push(&src), 1);
  text[0] = 'X';
  EXPECT_EQ(StreamBytes(stk.GetTopPtr()), "source");  // a deep copy

  // PushPtr stores this very pointer, without a copy, and PopPtr returns it with the element still
  // alive.
  CMem *mine = NewElem("moved");
  ASSERT_EQ(stk.PushPtr(mine), 1);
  EXPECT_EQ(stk.GetTopPtr(), mine);
  EXPECT_EQ(stk.PopPtr(), mine);  // handed back: the test owns it again
  EXPECT_EQ(stk.DelNode(mine), 1);
  EXPECT_EQ(stk.DelNode(nullptr), 1);

  CMem dest;
  EXPECT_EQ(stk.Pop(&dest), 1);
  EXPECT_EQ(StreamBytes(&dest), "source");
  EXPECT_TRUE(stk.IsEmpty());

  LogCapture log;
  EXPECT_EQ(stk.Pop(&dest), 0);
  EXPECT_TRUE(log.HasAssertion("!this->IsEmpty()"));
  EXPECT_EQ(stk.PopPtr(), nullptr);
  EXPECT_EQ(stk.DelTop(), 0);
  EXPECT_EQ(stk.GetTopPtr(), nullptr);

  PushAll(stk, {"1", "2", "3"});
  // Clear drops the elements but keeps the 4 slots, so refilling up to that number needs no new
  // index array.
  EXPECT_EQ(stk.Clear(), 1);
  EXPECT_EQ(stk.GetLen(), 0);
  EXPECT_EQ(stk.mSize, 4);
}

TEST(MemStkOwnership, PushFileKeepsTheWholeStream) {
  for (const StreamFactory &f : StreamFactories()) {
    SCOPED_TRACE(f.name);
    MadeStream s = f.make("line1\nline2\n");
    CMemStk stk;
    stk.Init(1);
    EXPECT_EQ(stk.PushFile(s.get()), 1);
    EXPECT_EQ(stk.GetLen(), 1);
    EXPECT_EQ(StreamBytes(stk.GetTopPtr()), "line1\nline2\n");
  }
}

TEST(MemStkOwnership, NullSlotStopsCopyAndSaves) {
  // Each case runs on a, b, c with the middle slot emptied. SavePath, SaveLines and Copy stop at
  // the gap with an assertion and 0, and what they wrote before it stays. Print leaves the gap
  // out, goes on to c and returns 1.
  struct Case {
    const char *name;
    std::function<int(CMemStk &, CMem &)> run;  // what it writes (or copies) goes into out
    int result;
    const char *assertion;  // null: none
    std::string out;
  } cases[] = {
      {"SavePath", [](CMemStk &s, CMem &out) { return s.SavePath(&out); }, 0, "pstr", "/a"},
      {"SaveLines", [](CMemStk &s, CMem &out) { return s.SaveLines(&out); }, 0, "p", "a\r\n"},
      {"Copy",
       [](CMemStk &s, CMem &out) {
         CMemStk copy;
         int r = copy.Copy(&s);
         copy.SaveLines(&out);  // what was copied before the stop
         return r;
       },
       0, "p", "a\r\n"},
      {"Print", [](CMemStk &s, CMem &out) { return s.Print(&out); }, 1, nullptr,
       "[0]=a\r\n[2]=c\r\ntop = 3\r\nsize = 4\r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CMemStk stk;
    stk.Init(4);
    PushAll(stk, {"a", "b", "c"});
    // Put aside here and back in its slot after the call; otherwise the stack's destructor would
    // not find b and its memory would leak.
    CMem *hidden = stk.mIndex[1];
    stk.mIndex[1] = nullptr;
    CMem out;
    out.Malloc(256);
    LogCapture log;
    EXPECT_EQ(c.run(stk, out), c.result);
    stk.mIndex[1] = hidden;
    if (c.assertion)
      EXPECT_TRUE(log.HasAssertion(c.assertion)) << log.str();
    else
      EXPECT_EQ(log.str(), "");
    EXPECT_EQ(StreamBytes(&out), c.out);
  }
}

TEST(MemStkOwnership, EmptyTextElementsReadAsEmpty) {
  CMemStk stk;
  stk.Init(4);
  PushAll(stk, {"", "a", ""});
  CMem *empty = stk.GetElem(0);
  EXPECT_EQ(empty->GetRawBuf(), nullptr);  // an Empty CMem

  LogCapture log;
  CMem out;
  out.Malloc(256);
  // An empty element adds nothing to a path, not even a slash, but SaveLines still gives it a line
  // break. So the three elements make /a in one form and three lines in the other.
  EXPECT_EQ(stk.SavePath(&out), 1);
  EXPECT_EQ(StreamBytes(&out), "/a");
  EXPECT_EQ(stk.SaveLines(&out), 1);
  EXPECT_EQ(StreamBytes(&out), "\r\na\r\n\r\n");
  out.SetSize(0);
  EXPECT_EQ(stk.Print(&out), 1);
  EXPECT_EQ(StreamBytes(&out), "[0]=\r\n[1]=a\r\n[2]=\r\ntop = 3\r\nsize = 4\r\n");
  CMem key("");
  EXPECT_EQ(stk.SearchPos(&key), 0);
  EXPECT_EQ(stk.Sort(0), 1);
  EXPECT_EQ(Elements(stk), (std::vector<std::string>{"", "", "a"}));
  EXPECT_EQ(log.str(), "");  // nothing read through the missing block
}

TEST(MemStkOrder, CompareModes) {
  CMemStk lower, upper;
  lower.Init(2);
  upper.Init(2);
  PushAll(lower, {"abc"});
  PushAll(upper, {"ABC"});
  CMem key("ABC");
  EXPECT_EQ(lower.Search(&key), nullptr);
  EXPECT_EQ(lower.Equal(&upper), 0);
  // Equal goes by the mode of the stack it is called on: upper keeps its own mode and the two
  // still become equal.
  lower.SetCompMode(MEMSTK_COMP_NOCASE);
  EXPECT_EQ(lower.Search(&key), lower.GetElem(0));
  EXPECT_EQ(lower.Equal(&upper), 1);
  PushAll(upper, {"x"});
  EXPECT_EQ(lower.Equal(&upper), 0);  // lengths differ

  // Under a mode that counts every pair as equal only the lengths tell elements apart.
  struct EqualCase {
    const char *mine, *other;
    int equal;
  } equal_cases[] = {{"abc", "xyz", 1}, {"abc", "abcd", 0}, {"abcd", "a", 0}};
  for (const EqualCase &c : equal_cases) {
    SCOPED_TRACE(testing::Message() << c.mine << " " << c.other);
    CMemStk mine, other;
    mine.Init(1);
    other.Init(1);
    PushAll(mine, {c.mine});
    PushAll(other, {c.other});
    // Mode 3 is neither of the named modes: CompNode logs an assertion and returns 0, which reads
    // as equal. So abc equals xyz, while abc and abcd differ by their lengths of 3 and 4.
    mine.SetCompMode(3);
    LogCapture log;
    EXPECT_EQ(mine.Equal(&other), c.equal);
  }

  LogCapture log;
  lower.SetCompMode(3);
  CMem other("zzz");
  EXPECT_EQ(lower.CompNode(lower.GetElem(0), &other), 0);
  EXPECT_TRUE(log.HasAssertion("0"));
  log.clear();
  // A null operand also compares as 0, the same as equal texts; just the logged assertion tells
  // them apart.
  EXPECT_EQ(lower.CompNode(nullptr, &other), 0);
  EXPECT_TRUE(log.HasAssertion("mem1 && mem2"));
  EXPECT_EQ(lower.SearchPos(nullptr), -1);
  int found = 1;
  EXPECT_EQ(lower.BSearchPos(nullptr, 0, &found), 0);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(lower.Equal(nullptr), 0);
  EXPECT_TRUE(log.HasAssertion("stk"));
}

// Random texts with repeats, mixed case and (for the case-sensitive mode) high bytes.
std::vector<std::string> RandomTexts(std::mt19937 &rng, int n, bool high_bytes) {
  // Byte 0xe9 is negative as a signed char and would then sort before the letters; as an unsigned
  // byte it sorts last, after 0x7f. The texts without high bytes keep case folding to plain
  // letters.
  const std::string alphabet = high_bytes ? std::string("aAbBz\xe9\x7f") : std::string("aAbBzZ");
  std::vector<std::string> out;
  std::uniform_int_distribution<int> len(0, 5), pick(0, static_cast<int>(alphabet.size()) - 1);
  for (int i = 0; i < n; i++) {
    std::string s;
    for (int k = len(rng); k > 0; k--) s += alphabet[static_cast<size_t>(pick(rng))];
    out.push_back(s);
  }
  return out;
}

TEST(MemStkOrder, SortMatchesStdSort) {
  std::mt19937 rng(12345);
  for (int mode : {MEMSTK_COMP_CASE, MEMSTK_COMP_NOCASE}) {
    for (int order : {0, 1}) {
      for (int round = 0; round < 20; round++) {
        SCOPED_TRACE(testing::Message() << "mode " << mode << " order " << order << " round "
                                        << round);
        std::vector<std::string> texts = RandomTexts(rng, 1 + round * 7, mode == 1);
        CMemStk stk;
        stk.Init(4);
        stk.SetCompMode(mode);
        PushAll(stk, texts);
        ASSERT_EQ(stk.Sort(order), 1);
        std::vector<std::string> got = Elements(stk);
        // aB and Ab tie here and may come out in either order, so both sides are lowered before
        // they are compared.
        if (mode == MEMSTK_COMP_NOCASE) {
          for (std::string &s : got) s = Lower(s);
          for (std::string &s : texts) s = Lower(s);
        }
        std::sort(texts.begin(), texts.end());  // std::string compares bytes unsigned
        if (order != 0) std::reverse(texts.begin(), texts.end());
        EXPECT_EQ(got, texts);
      }
    }
  }
}

TEST(MemStkOrder, SortSmallExamples) {
  CMemStk stk;
  stk.Init(1);
  EXPECT_EQ(stk.Sort(0), 1);  // empty
  PushAll(stk, {"beta", "alpha", "gamma"});
  stk.Sort(0);
  EXPECT_EQ(Elements(stk), (std::vector<std::string>{"alpha", "beta", "gamma"}));
  stk.Sort(1);
  EXPECT_EQ(Elements(stk), (std::vector<std::string>{"gamma", "beta", "alpha"}));
}

TEST(MemStkOrder, BSearchPosGivesInsertionPoints) {
  // pos is where the key stands or where it has to go in to keep the order; it can equal the
  // length, as for g in b, d, f, which gives 3. With order 1 the elements descend, so e goes
  // between f and d at 1. A longer text sorts after its own prefix, so ba goes to 1.
  struct Case {
    int order;
    const char *key;
    int pos, found;
  } cases[] = {
      {0, "a", 0, 0}, {0, "b", 0, 1}, {0, "c", 1, 0}, {0, "f", 2, 1}, {0, "g", 3, 0},
      {1, "g", 0, 0}, {1, "e", 1, 0}, {1, "b", 2, 1}, {1, "a", 3, 0}, {0, "ba", 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.order << " " << c.key);
    CMemStk stk;
    stk.Init(4);
    PushAll(stk, c.order == 0 ? std::vector<std::string>{"b", "d", "f"}
                              : std::vector<std::string>{"f", "d", "b"});
    CMem key(c.key);
    int found = -1;
    EXPECT_EQ(stk.BSearchPos(&key, c.order, &found), c.pos);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(stk.BSearch(&key, c.order), c.found ? c.pos : -1);
    EXPECT_EQ(stk.BSearchNode(&key, c.order), c.found ? stk.GetElem(c.pos) : nullptr);
  }
  CMemStk empty;
  CMem key("x");
  int found = 1;
  EXPECT_EQ(empty.BSearchPos(&key, 0, &found), 0);
  EXPECT_EQ(found, 0);
}

TEST(MemStkOrder, BSearchPosAgreesWithLowerBound) {
  std::mt19937 rng(777);
  for (int round = 0; round < 30; round++) {
    std::vector<std::string> texts = RandomTexts(rng, round * 5, true);
    std::sort(texts.begin(), texts.end());
    CMemStk stk;
    stk.Init(1);
    PushAll(stk, texts);
    for (const std::string &k : RandomTexts(rng, 20, true)) {
      SCOPED_TRACE(k);
      CMem key(k.c_str());
      int found = -1;
      int pos = stk.BSearchPos(&key, 0, &found);
      auto lo = std::lower_bound(texts.begin(), texts.end(), k);
      auto hi = std::upper_bound(texts.begin(), texts.end(), k);
      EXPECT_EQ(found, lo != hi ? 1 : 0);
      // With repeats the search may land on any equal element, so a hit is checked by its text. A
      // miss has one right insertion point, the lower bound.
      if (found) {
        EXPECT_EQ(texts[static_cast<size_t>(pos)], k);
      } else {
        EXPECT_EQ(pos, lo - texts.begin());
      }
    }
  }
}

TEST(MemStkOrder, InsOrderedUniqueAndDuplicates) {
  CMemStk stk;
  stk.Init(2);
  for (const char *t : {"m", "c", "x"}) {
    CMem s(t);
    // Here 0 asks for ascending order and 1 refuses duplicates. m goes in at 0, c at 0 before it,
    // and x at 2.
    EXPECT_EQ(stk.InsOrdered(&s, 0, 1), 1);
  }
  CMem dup("c");
  EXPECT_EQ(stk.InsOrdered(&dup, 0, 1), 0);
  EXPECT_EQ(Elements(stk), (std::vector<std::string>{"c", "m", "x"}));
  EXPECT_EQ(stk.InsOrdered(&dup, 0, 0), 1);
  EXPECT_EQ(Elements(stk), (std::vector<std::string>{"c", "c", "m", "x"}));
  CMem *own = NewElem("d");
  EXPECT_EQ(stk.InsOrderedPtr(own, 0, 1), 1);
  EXPECT_EQ(stk.GetElem(2), own);
  CMem *dup_own = NewElem("d");
  EXPECT_EQ(stk.InsOrderedPtr(dup_own, 0, 1), 0);  // refused: still ours
  stk.DelNode(dup_own);
}

TEST(MemStkCopy, DeepCopyInModeOne) {
  CMemStk src;
  src.Init(2);
  src.SetCompMode(MEMSTK_COMP_NOCASE);
  PushAll(src, {"one", "two", "three"});
  CMemStk copy;
  copy.Init(1);
  PushAll(copy, {"old"});
  EXPECT_EQ(copy.Copy(&src), 1);
  // The source's mode does not travel with its elements; set it again on the copy if it matters.
  EXPECT_EQ(copy.mCompMode, MEMSTK_COMP_CASE);
  EXPECT_EQ(Elements(copy), Elements(src));
  EXPECT_NE(copy.GetElem(0), src.GetElem(0));
  copy.GetElem(0)->SetChar(0, 'O');
  EXPECT_EQ(StreamBytes(src.GetElem(0)), "one");

  // Copying a stack onto itself must leave it alone, mode included; clearing the target first
  // would destroy the source.
  EXPECT_EQ(src.Copy(&src), 1);
  EXPECT_EQ(Elements(src), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(src.mCompMode, MEMSTK_COMP_NOCASE);
}

TEST(MemStkPath, LoadPathResolvesComponents) {
  struct Case {
    const char *base;  // loaded first, or null
    const char *text;
    std::vector<std::string> parts;
  } cases[] = {
      {nullptr, "a/./b/../c", {"a", "c"}},
      {nullptr, "../x", {"x"}},
      {nullptr, "a\\b", {"a", "b"}},
      {nullptr, "a//b/", {"a", "b"}},
      {nullptr, "/", {}},
      {nullptr, "", {}},
      {nullptr, "  sp/ ace", {"sp", "ace"}},
      {nullptr, "A/..", {}},
      {"/usr/lib", "../bin", {"usr", "bin"}},
      {"/usr", "x/../../..", {}},
  };
  for (const StreamFactory &f : StreamFactories()) {
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << f.name << " " << c.text);
      CMemStk stk;
      stk.Init(2);
      if (c.base) {
        MadeStream base = f.make(c.base);
        ASSERT_EQ(stk.LoadPath(base.get()), 1);
      }
      MadeStream s = f.make(c.text);
      EXPECT_EQ(stk.LoadPath(s.get()), 1);
      EXPECT_EQ(Elements(stk), c.parts);

      // The wide reading of the same path, in 4-byte units, gives the widened components.
      CMemStk wide;
      wide.Init(2);
      if (c.base) {
        MadeStream base = f.make(Widen(c.base));
        ASSERT_EQ(wide.LoadPathW(base.get()), 1);
      }
      MadeStream ws = f.make(Widen(c.text));
      EXPECT_EQ(wide.LoadPathW(ws.get()), 1);
      std::vector<std::string> wide_parts;
      for (const std::string &part : c.parts) wide_parts.push_back(Widen(part));
      EXPECT_EQ(Elements(wide), wide_parts);
    }
  }
}

TEST(MemStkPath, LongComponentIsCut) {
  // 5000 letters are more than the FILEBASE_LINE_BUF_SIZE bytes kept of one component, and b shows
  // that reading goes on at the next separator.
  std::string path = "a/" + std::string(5000, 'x') + "/b";
  CMem text(path.c_str());
  CMemStk stk;
  stk.Init(2);
  EXPECT_EQ(stk.LoadPath(&text), 1);
  // The rest of the long component is dropped, not made a component of its own.
  EXPECT_EQ(Elements(stk),
            (std::vector<std::string>{"a", std::string(FILEBASE_LINE_BUF_SIZE, 'x'), "b"}));

  CMemStk none;  // no slots: the components cannot be kept
  LogCapture log;
  EXPECT_EQ(none.LoadPath(&text), 0);
}

TEST(MemStkPath, SavePathAndSaveLinesOnEveryWritableStream) {
  struct Case {
    std::vector<std::string> parts;
    const char *path, *lines;
  } cases[] = {
      {{}, "/", ""},
      {{"usr", "lib"}, "/usr/lib", "usr\r\nlib\r\n"},
      {{"x", "y"}, "/x/y", "x\r\ny\r\n"},
      {{"", ""}, "", "\r\n\r\n"},
  };
  for (const StreamFactory &f : StreamFactories()) {
    if (!f.writable) continue;
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << f.name << " " << c.path);
      CMemStk stk;
      stk.Init(2);
      PushAll(stk, c.parts);
      MadeStream out = f.make("old contents to be replaced");
      EXPECT_EQ(stk.SavePath(out.get()), 1);
      EXPECT_EQ(StreamBytes(out.get()), c.path);
      EXPECT_EQ(stk.SaveLines(out.get()), 1);
      EXPECT_EQ(StreamBytes(out.get()), c.lines);
    }
  }
  CMemStk stk;
  LogCapture log;
  EXPECT_EQ(stk.SavePath(nullptr), 0);
  EXPECT_EQ(stk.SaveLines(nullptr), 0);
  EXPECT_EQ(stk.LoadPath(nullptr), 0);
  EXPECT_TRUE(log.HasAssertion("file"));
}

}  // namespace
