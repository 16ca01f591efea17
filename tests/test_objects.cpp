// The library's classes as objects: none can be copied or assigned (each owns what it
// points to), and new and delete of them pair up on the library's heap.
#include <gtest/gtest.h>

#include <type_traits>

#include "common/closure.h"
#include "common/combfile.h"
#include "common/file.h"
#include "common/filebase.h"
#include "common/luavm.h"
#include "common/mem.h"
#include "common/memfile.h"
#include "common/memstk.h"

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
