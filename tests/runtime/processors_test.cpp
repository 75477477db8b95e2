#include "runtime/processors.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <thread>

// The count follows the affinity mask: a thread allowed one processor sees one, and with its
// mask back it sees as many as before (at most the machine's).
TEST(ProcessorsTest, TheAffinityMaskSetsTheCount) {
  cpu_set_t saved;
  CPU_ZERO(&saved);
  ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
  const int32_t before = rtAvailableProcessors();
  EXPECT_EQ(before, CPU_COUNT(&saved));
  EXPECT_LE(before, static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency())));
  int first = 0;
  while (!CPU_ISSET(first, &saved)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  EXPECT_EQ(rtAvailableProcessors(), 1);
  ASSERT_EQ(sched_setaffinity(0, sizeof(saved), &saved), 0);
  EXPECT_EQ(rtAvailableProcessors(), before);
}
