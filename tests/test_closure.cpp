// CClosure: every slot type stored and read back, index checks, owned copies and their
// release, refused allocations, the callback run, and copies between closures.
#include <math.h>
#include <stdint.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "common/closure.h"
#include "testutil.h"

namespace {

// Checks the slots of CClosure through its public calls: typed values go in, come back out through
// the matching getter, and are refused by the others. Owned values (strings, blocks, weak
// pointers) are also followed through replacement, failed allocation and copying between closures.
// The tests watch two side channels besides return values, the captured log for assertion texts
// and the captured trace for heap requests and releases. Assertion texts are matched literally, so
// rewording a condition in the library, such as the index check named here, breaks these tests.
const char kIndexCheck[] = "index >= 0 && index < 16";

// While alive, the heap refuses its next request and grants the ones after it.
class RefuseOnce : public RefuseHeap {
 public:
  // A true result refuses the request. std::exchange yields the old flag while setting it, so the
  // first call gives !false = true and later calls give !true = false. The lambda has to be
  // mutable because the flag is its own captured state.
  RefuseOnce() : RefuseHeap([refused = false](size_t) mutable { return !std::exchange(refused, true); }) {}
};

// Crosses the table of setters with the table of getters on slot 5. The matching read has to
// succeed silently; each getter of another type has to return its failure value, log its own
// condition and leave the slot as it was.
TEST(ClosureSlots, EachTypeRoundTripsAndOtherGettersRefuseIt) {
  int object = 0;
  struct Case {
    const char *name;
    std::function<void(CClosure &)> set;
    int code;
    std::function<void(CClosure &)> check;
  };
  // The values are picked to expose narrowing. INT64_MIN + 3 has 3 in its low 32 bits, so a store
  // that kept only those would read back 3, and -1.25e300 is far outside the range of float.
  const Case cases[] = {
      {"pointer", [&](CClosure &c) { c.SetParamPointer(5, &object); }, PARAM_TYPE_POINTER,
       [&](CClosure &c) { EXPECT_EQ(c.GetParamPointer(5), &object); }},
      {"int", [](CClosure &c) { c.SetParamInt(5, -7); }, PARAM_TYPE_INT,
       [](CClosure &c) {
         EXPECT_EQ(c.GetParamInt(5), -7);
         EXPECT_EQ(c.m_Params[5], -7);  // widened with its sign
       }},
      {"int64", [](CClosure &c) { c.SetParamInt64(5, INT64_MIN + 3); }, PARAM_TYPE_INT64,
       [](CClosure &c) { EXPECT_EQ(c.GetParamInt64(5), INT64_MIN + 3); }},
      {"double", [](CClosure &c) { c.SetParamDouble(5, -1.25e300); }, PARAM_TYPE_DOUBLE,
       [](CClosure &c) { EXPECT_EQ(c.GetParamDouble(5), -1.25e300); }},
      {"float", [](CClosure &c) { c.SetParamFloat(5, 3.1415927f); }, PARAM_TYPE_FLOAT,
       [](CClosure &c) { EXPECT_EQ(c.GetParamFloat(5), 3.1415927f); }},
      {"string", [](CClosure &c) { c.SetParamString(5, "hello"); }, PARAM_TYPE_STRING,
       [](CClosure &c) { EXPECT_STREQ(c.GetParamString(5), "hello"); }},
      {"block", [](CClosure &c) { c.Malloc(5, "xyz", 3); }, PARAM_TYPE_MALLOC,
       [](CClosure &c) {
         EXPECT_EQ(c.GetMallocSize(5), 3);
         EXPECT_EQ(std::string(static_cast<char *>(c.GetParamPointer(5)), 3), "xyz");
       }},
      {"weak", [&](CClosure &c) { c.SetParamWeakPointer(5, &object, 42); }, PARAM_TYPE_WEAKPTR,
       [&](CClosure &c) {
         int n = 0;
         EXPECT_EQ(c.GetParamWeakPointer(5, &n), &object);
         EXPECT_EQ(n, 42);
         EXPECT_EQ(c.GetParamWeakPointer(5, nullptr), &object);  // the count is optional
       }},
  };
  // Each getter, the code it accepts (a second one for GetParamPointer) and its check text.
  struct Getter {
    // The value -1 in also means that the getter accepts no second type.
    int code, also;
    const char *text;
    std::function<bool(CClosure &)> gives_failure;
  };
  // GetParamPointer serves plain pointers and owned blocks alike, and the text expected from it is
  // a bare "0" rather than a type comparison. For the weak pointer, n has to stay 99: a refused
  // read leaves the caller's count untouched.
  const Getter getters[] = {
      {PARAM_TYPE_INT, -1, "m_Types[index] == PARAM_TYPE_INT",
       [](CClosure &c) { return c.GetParamInt(5) == 0; }},
      {PARAM_TYPE_INT64, -1, "m_Types[index] == PARAM_TYPE_INT64",
       [](CClosure &c) { return c.GetParamInt64(5) == 0; }},
      {PARAM_TYPE_DOUBLE, -1, "m_Types[index] == PARAM_TYPE_DOUBLE",
       [](CClosure &c) { return c.GetParamDouble(5) == 0.0; }},
      {PARAM_TYPE_FLOAT, -1, "m_Types[index] == PARAM_TYPE_FLOAT",
       [](CClosure &c) { return c.GetParamFloat(5) == 0.0f; }},
      {PARAM_TYPE_STRING, -1, "m_Types[index] == PARAM_TYPE_STRING",
       [](CClosure &c) { return c.GetParamString(5) == nullptr; }},
      {PARAM_TYPE_POINTER, PARAM_TYPE_MALLOC, "0",
       [](CClosure &c) { return c.GetParamPointer(5) == nullptr; }},
      {PARAM_TYPE_WEAKPTR, -1, "m_Types[index] == PARAM_TYPE_WEAKPTR",
       [](CClosure &c) {
         int n = 99;
         return c.GetParamWeakPointer(5, &n) == nullptr && n == 99;
       }},
      {PARAM_TYPE_MALLOC, -1, "m_Types[index] == PARAM_TYPE_MALLOC",
       [](CClosure &c) { return c.GetMallocSize(5) == 0; }},
  };
  for (const Case &tc : cases) {
    SCOPED_TRACE(tc.name);
    CClosure c;
    tc.set(c);
    EXPECT_EQ(c.GetParamType(5), tc.code);
    // Capturing starts after the setter has run, so the empty log below speaks for the matching
    // read alone.
    LogCapture log;
    tc.check(c);
    EXPECT_EQ(log.str(), "");
    for (const Getter &g : getters) {
      if (g.code == tc.code || g.also == tc.code) continue;
      SCOPED_TRACE(g.text);
      // Without clearing, a message from an earlier getter could satisfy this check.
      log.clear();
      EXPECT_TRUE(g.gives_failure(c));
      EXPECT_TRUE(log.HasAssertion(g.text)) << log.str();
    }
    tc.check(c);  // the failed reads changed nothing
  }
}

TEST(ClosureSlots, IndexOutsideTheSlotsIsRefused) {
  int x = 0;
  // Each entry returns true when the call gave its failure value: 0 for setters and numeric
  // getters, null for pointers.
  const std::function<bool(CClosure &, int)> ops[] = {
      [&](CClosure &c, int i) { return c.SetParamPointer(i, &x) == 0; },
      [](CClosure &c, int i) { return c.SetParamInt(i, 1) == 0; },
      [](CClosure &c, int i) { return c.SetParamInt64(i, 1) == 0; },
      [](CClosure &c, int i) { return c.SetParamDouble(i, 1) == 0; },
      [](CClosure &c, int i) { return c.SetParamFloat(i, 1) == 0; },
      [](CClosure &c, int i) { return c.SetParamString(i, "s") == 0; },
      [&](CClosure &c, int i) { return c.SetParamWeakPointer(i, &x, 1) == 0; },
      [](CClosure &c, int i) { return c.Malloc(i, 8) == nullptr; },
      [](CClosure &c, int i) { return c.Malloc(i, "abc", 3) == nullptr; },
      [](CClosure &c, int i) { return c.GetParamInt(i) == 0; },
      [](CClosure &c, int i) { return c.GetParamPointer(i) == nullptr; },
      [](CClosure &c, int i) { return c.GetParamType(i) == 0; },
      [](CClosure &c, int i) { return c.FreeParam(i) == 0; },
  };
  TraceCapture trace;
  // These are the nearest index on either side of the valid range 0 to 15, and one far beyond it.
  for (int index : {-1, 16, 1000}) {
    for (size_t k = 0; k < sizeof ops / sizeof ops[0]; k++) {
      SCOPED_TRACE(testing::Message() << "index " << index << " op " << k);
      // A fresh closure for each call makes a slot changed by a refused call show up in the loop
      // over m_Types.
      CClosure c;
      LogCapture log;
      EXPECT_TRUE(ops[k](c, index));
      EXPECT_TRUE(log.HasAssertion(kIndexCheck)) << log.str();
      for (int i = 0; i < CLOSURE_MAX_PARAMS; i++) EXPECT_EQ(c.m_Types[i], PARAM_TYPE_NONE);
    }
  }
  EXPECT_EQ(trace.Allocs("char"), 0);  // the check comes before any allocation
}

// A string, a block and a weak pointer each hold one heap allocation in their slot. Overwriting
// the slot with a plain int has to release it exactly once: no release would leak, and two would
// free the same memory twice.
TEST(ClosureSlots, ReplacingAValueFreesTheOldAllocation) {
  int x = 0;
  const std::function<void(CClosure &)> owners[] = {
      [](CClosure &c) { c.SetParamString(4, "owned"); },
      [](CClosure &c) { c.Malloc(4, 16); },
      [&](CClosure &c) { c.SetParamWeakPointer(4, &x, 1); },
  };
  for (const auto &own : owners) {
    TraceCapture trace;
    CClosure c;
    own(c);
    // Filling an empty slot frees nothing, so the single release counted below belongs to
    // SetParamInt.
    ASSERT_EQ(trace.Frees(), 0);
    c.SetParamInt(4, 9);
    EXPECT_EQ(trace.Frees(), 1);
    EXPECT_EQ(c.GetParamType(4), PARAM_TYPE_INT);
    EXPECT_EQ(c.GetParamInt(4), 9);
  }
}

TEST(ClosureSlots, StringCopiesAreCutAndOwned) {
  char text[] = "abcdef";
  CClosure c;
  // The third argument limits the characters copied, and the copy is still terminated: 3 of
  // "abcdef" gives "abc".
  EXPECT_EQ(c.SetParamString(2, text, 3), 1);
  EXPECT_STREQ(c.GetParamString(2), "abc");
  EXPECT_EQ(c.SetParamString(3, text, 100), 1);  // stops at the terminator
  // Changing the caller's buffer after the store shows that the slot holds its own copy.
  text[0] = 'X';
  EXPECT_STREQ(c.GetParamString(3), "abcdef");
  // A limit of 0 is valid and stores an empty string, unlike the limit of -1 below, which is
  // refused and leaves the slot alone.
  EXPECT_EQ(c.SetParamString(4, text, 0), 1);
  EXPECT_STREQ(c.GetParamString(4), "");

  LogCapture log;
  EXPECT_EQ(c.SetParamString(2, nullptr), 0);
  // Both arguments are bad here, and only the string's assertion may appear, which fixes the order
  // of the two checks.
  EXPECT_EQ(c.SetParamString(99, nullptr, 1), 0);  // the string test comes first
  EXPECT_TRUE(log.HasAssertion("str"));
  EXPECT_FALSE(log.HasAssertion(kIndexCheck));
  EXPECT_EQ(c.SetParamString(2, text, -1), 0);
  EXPECT_STREQ(c.GetParamString(2), "abc");
}

TEST(ClosureSlots, BlocksKeepTheirLength) {
  CClosure c;
  // Without a source the block is handed back for the caller to fill, and it is the very memory
  // the getter later returns.
  char *data = static_cast<char *>(c.Malloc(3, 10));
  ASSERT_NE(data, nullptr);
  for (int i = 0; i < 10; i++) data[i] = static_cast<char>('a' + i);
  EXPECT_EQ(c.GetParamPointer(3), data);
  EXPECT_EQ(c.GetMallocSize(3), 10);

  c.SetParamInt(6, 5);
  LogCapture log;
  // A size of zero or less returns null without an assertion, and the int already in the slot
  // survives.
  EXPECT_EQ(c.Malloc(6, 0), nullptr);
  EXPECT_EQ(c.Malloc(6, -3), nullptr);
  EXPECT_EQ(c.Malloc(6, "x", 0), nullptr);
  EXPECT_EQ(log.str(), "");
  EXPECT_EQ(c.GetParamInt(6), 5);
}

// The source of the new value lies inside the allocation being replaced. The copy therefore has to
// be finished before the old memory is released; freeing first would read released memory. Six of
// the twenty characters are kept, so both kinds end as "012345".
TEST(ClosureSlots, SlotRefilledFromItsOwnValue) {
  const std::string text = "0123456789abcdefghij";
  const int kept = 6;
  struct Case {
    const char *name;
    std::function<void(CClosure &)> fill;    // slot 3 holds text
    std::function<void(CClosure &)> refill;  // slot 3 from its own first bytes
    std::function<std::string(CClosure &)> read;
  };
  const Case cases[] = {
      {"block", [&](CClosure &c) { c.Malloc(3, text.data(), static_cast<int>(text.size())); },
       [&](CClosure &c) { EXPECT_NE(c.Malloc(3, c.GetParamPointer(3), kept), nullptr); },
       [](CClosure &c) {
         return std::string(static_cast<char *>(c.GetParamPointer(3)),
                            static_cast<size_t>(c.GetMallocSize(3)));
       }},
      {"string", [&](CClosure &c) { c.SetParamString(3, text.c_str()); },
       [&](CClosure &c) { EXPECT_EQ(c.SetParamString(3, c.GetParamString(3), kept), 1); },
       [](CClosure &c) { return std::string(c.GetParamString(3)); }},
  };
  for (const Case &tc : cases) {
    SCOPED_TRACE(tc.name);
    CClosure c;
    tc.fill(c);
    tc.refill(c);
    EXPECT_EQ(tc.read(c), text.substr(0, kept));
  }
}

// A store has to obtain its new memory before it gives up the old value, so that a refused request
// leaves "old" readable. The expected texts are the names of the receiving pointers, which the
// allocation macro logs on failure; renaming those variables changes the messages.
TEST(ClosureSlots, FailedAllocationKeepsTheOldValue) {
  int x = 0;
  struct Case {
    const char *text;
    std::function<bool(CClosure &)> store_fails;
  };
  const Case cases[] = {
      {"tmp", [](CClosure &c) { return c.SetParamString(1, "new") == 0; }},
      {"tmp", [&](CClosure &c) { return c.SetParamWeakPointer(1, &x, 2) == 0; }},
      {"p", [](CClosure &c) { return c.Malloc(1, 32) == nullptr; }},
      {"p", [](CClosure &c) { return c.Malloc(1, "abcd", 4) == nullptr; }},
  };
  for (const Case &tc : cases) {
    CClosure c;
    c.SetParamString(1, "old");
    LogCapture log;
    {
      // The inner scope ends the refusal before the results are examined.
      RefuseOnce once;
      EXPECT_TRUE(tc.store_fails(c));
    }
    EXPECT_TRUE(log.HasAssertion(tc.text)) << log.str();
    EXPECT_STREQ(c.GetParamString(1), "old");
  }
}

// Reads the event from slot 0 and a call counter from slot 1. Adding 100 to the event makes the
// result prove both that the callback ran and which event it saw: event 3 gives 103.
int CountCalls(CClosure *c) {
  int *calls = static_cast<int *>(c->GetParamPointer(1));
  ++*calls;
  return 100 + c->GetParamInt(0);
}

TEST(ClosureRun, StoresTheEventAndCallsBack) {
  CClosure bare;
  // Without a function Run returns 0, yet it still stores the event in slot 0 and leaves bit 0 of
  // m_Flags clear.
  EXPECT_EQ(bare.Run(7), 0);
  EXPECT_EQ(bare.GetParamType(0), PARAM_TYPE_INT);
  EXPECT_EQ(bare.GetParamInt(0), 7);
  EXPECT_EQ(bare.m_Flags & 1u, 0u);

  int calls = 0;
  CClosure c(CountCalls);
  c.SetParamPointer(1, &calls);
  c.SetParamString(0, "replaced by the event");
  EXPECT_EQ(c.Run(3), 103);
  // Without an argument the callback finds the 3 left by the previous run, hence 103 again.
  EXPECT_EQ(c.Run(), 103);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(c.m_Flags & 1u, 1u);

  // Destroy drops the function too, so the later Run returns 0 and the counter stays at 2.
  c.Destroy();
  EXPECT_EQ(c.m_Func, nullptr);
  EXPECT_EQ(c.Run(1), 0);
  EXPECT_EQ(calls, 2);
}

TEST(ClosureCopy, CopiesAreDeepAndIndependent) {
  int shared = 0;
  CClosure src(CountCalls);
  src.SetParamString(1, "text");
  src.Malloc(2, "\x01\x02\x03", 3);
  src.SetParamWeakPointer(3, &shared, 77);
  src.SetParamPointer(4, &shared);
  src.SetParamDouble(5, 2.5);
  // A nonzero flag in the source lets the check on the copy show that flags are not carried over.
  src.m_Flags = 1;

  // Tracing starts once the source is filled, so it counts the copy's requests only: two of "char"
  // for the string and the block, one of "int_ptr_t" for the weak pointer.
  TraceCapture trace;
  CClosure copy;
  copy.SetParamInt(9, 1);  // empty in the source: Copy starts from nothing
  ASSERT_EQ(copy.Copy(&src), 1);
  EXPECT_EQ(trace.Allocs("char"), 2);
  EXPECT_EQ(trace.Allocs("int_ptr_t"), 1);
  EXPECT_EQ(copy.m_Func, src.m_Func);
  EXPECT_EQ(copy.m_Flags, 0u);
  EXPECT_EQ(copy.GetParamType(9), PARAM_TYPE_NONE);

  EXPECT_NE(copy.GetParamString(1), src.GetParamString(1));
  EXPECT_STREQ(copy.GetParamString(1), "text");
  EXPECT_NE(copy.GetParamPointer(2), src.GetParamPointer(2));
  EXPECT_EQ(copy.GetMallocSize(2), 3);
  EXPECT_EQ(std::string(static_cast<char *>(copy.GetParamPointer(2)), 3), "\x01\x02\x03");
  int n = 0;
  EXPECT_EQ(copy.GetParamWeakPointer(3, &n), &shared);
  EXPECT_EQ(n, 77);
  // The copy is deep only for memory the closure owns; a plain pointer still leads to the same
  // object.
  EXPECT_EQ(copy.GetParamPointer(4), &shared);
  EXPECT_EQ(copy.GetParamDouble(5), 2.5);

  copy.SetParamString(1, "changed");
  static_cast<char *>(copy.GetParamPointer(2))[0] = 9;
  EXPECT_STREQ(src.GetParamString(1), "text");
  EXPECT_EQ(static_cast<char *>(src.GetParamPointer(2))[0], 1);
}

// CopyParams overlays the source on the target, unlike Copy, which empties the target first: slot
// 7 has no counterpart in the source and survives.
TEST(ClosureCopy, CopyParamsKeepsSlotsEmptyInTheSource) {
  CClosure src, dst;
  src.SetParamInt(0, 1);
  dst.SetParamString(0, "overwritten");
  dst.SetParamString(7, "kept");
  EXPECT_EQ(dst.CopyParams(&src), 1);
  EXPECT_EQ(dst.GetParamInt(0), 1);
  EXPECT_STREQ(dst.GetParamString(7), "kept");
}

TEST(ClosureCopy, SelfAndNullSources) {
  CClosure c;
  c.SetParamString(1, "mine");
  c.Malloc(2, "ab", 2);
  // Since Copy starts by emptying its target, copying onto itself has to be recognised first, or
  // the values would be lost. A null source is likewise refused before anything is cleared.
  EXPECT_EQ(c.Copy(&c), 1);
  EXPECT_EQ(c.CopyParams(&c), 1);
  EXPECT_STREQ(c.GetParamString(1), "mine");
  EXPECT_EQ(std::string(static_cast<char *>(c.GetParamPointer(2)), 2), "ab");

  LogCapture log;
  EXPECT_EQ(c.Copy(nullptr), 0);
  EXPECT_TRUE(log.HasAssertion("closure"));
  EXPECT_STREQ(c.GetParamString(1), "mine");
}

TEST(ClosureCopy, FailedSlotCopyIsReported) {
  CClosure src, dst;
  src.SetParamString(1, "a");
  src.SetParamInt(2, 5);
  LogCapture log;
  {
    RefuseOnce once;
    // The one refused request is the string's copy in slot 1. The int in slot 2 needs no heap, so
    // it arrives although the call as a whole reports 0.
    EXPECT_EQ(dst.CopyParams(&src), 0);
  }
  EXPECT_EQ(dst.GetParamType(1), PARAM_TYPE_NONE);
  EXPECT_EQ(dst.GetParamInt(2), 5);  // the other slots are still copied
}

}  // namespace
