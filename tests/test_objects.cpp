// The library's classes as objects: none can be copied or assigned (each owns what it
// points to), and new and delete of them pair up on the library's heap.
#include <gtest/gtest.h>

#include <new>
#include <type_traits>

#include "common/closure.h"
#include "common/combfile.h"
#include "common/file.h"
#include "common/filebase.h"
#include "common/luavm.h"
#include "common/mem.h"
#include "common/memfile.h"
#include "common/memstk.h"
#include "stream_factories.h"
#include "testutil.h"

// ======== no copies ========================================================================

// A copy would leave two owners of one block, handle, page set or state, and the second
// destructor would free it again.
template <class... T>
constexpr bool kNoneCopyable =
    ((!std::is_copy_constructible_v<T> && !std::is_copy_assignable_v<T> &&
      !std::is_move_constructible_v<T> && !std::is_move_assignable_v<T>) && ...);

static_assert(kNoneCopyable<CFileBase, CMem, CFile, CMemFile, CCombFile, CMemStk, CClosure,
                            CLuaVm>,
              "an owning class can be copied or assigned");

// ======== the library's heap ================================================================

// Every form of new takes the library's heap: refused there, it yields null (no exception,
// no constructor run); granted, it pairs with its delete.
template <class T>
void CheckHeapForms(const char *name) {
  SCOPED_TRACE(name);
  {
    RefuseHeapAfter refuse(0);
    EXPECT_EQ(new T, nullptr);
    EXPECT_EQ(new (std::nothrow) T, nullptr);
    EXPECT_EQ(new T[2], nullptr);
    EXPECT_EQ(new (std::nothrow) T[2], nullptr);
  }
  T *one = new T;
  ASSERT_NE(one, nullptr);
  delete one;
  T *many = new (std::nothrow) T[3];
  ASSERT_NE(many, nullptr);
  delete[] many;
}

TEST(HeapObjects, EveryFormOfNewUsesTheLibraryHeap) {
  CheckHeapForms<CMem>("CMem");
  CheckHeapForms<CFile>("CFile");
  CheckHeapForms<CMemFile>("CMemFile");
  CheckHeapForms<CCombFile>("CCombFile");
  CheckHeapForms<CMemStk>("CMemStk");
  CheckHeapForms<CClosure>("CClosure");
  CheckHeapForms<CLuaVm>("CLuaVm");
}

// Elements cross between the stack and its user with plain new and delete, in both
// directions; the sanitizer build reports any allocator mismatch.
TEST(HeapObjects, StackElementsHandedOverWithNewAndDelete) {
  CMemStk stk;
  stk.Init(2);
  ASSERT_EQ(stk.PushPtr(new CMem()), 1);  // released by the stack's Destroy
  ASSERT_EQ(stk.Push("made by the stack"), 1);
  ASSERT_EQ(stk.Push("also made by the stack"), 1);
  CMem *top = stk.PopPtr();
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(StreamBytes(top), "also made by the stack");
  delete top;
  CMem *first = stk.RemoveElem(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(StreamBytes(first), "made by the stack");
  delete first;
  CFileBase *stream = new CMemFile();  // through the base, as a user holds streams
  delete stream;
  EXPECT_EQ(stk.GetLen(), 1);
}
