// The platform layer's process-wide counters at their load values. Only the first calls
// of a process see them, so they are a program of their own: nothing runs before them.
#include <gtest/gtest.h>

#include "platform/crt_linux.h"
#include "testutil.h"

namespace {

TEST(CrtFirstCalls, TimerStartsAtZeroAndIdentifiersAt200000) {
  {
    FakeClock clock(1700000000000);  // a reading far above one day
    EXPECT_EQ(crt_get_sys_timer(), 0u);
  }
  EXPECT_EQ(crt_get_unique_id(), 200000);
  EXPECT_EQ(crt_get_unique_id(), 200001);
  EXPECT_EQ(crt_get_unique_id(), 200002);
}

}  // namespace
