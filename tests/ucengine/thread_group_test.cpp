// The thread group: configurations it accepts and refuses, every item of a job run once, the
// first failing item's status, a trap inside an item, and an attention stop that leaves the
// group ready for the next job.
#include "ucengine/thread_group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "host/host_fixture.h"
#include "runtime/trap.h"

namespace {

class ThreadGroupTest : public HostTest {};

struct Counting {
  std::vector<std::atomic<int32_t>> runs;
  int32_t failAt = -1;
  int32_t trapAt = -1;
  explicit Counting(int32_t n) : runs(n) {}
};

int32_t countItem(UvcThreadGroup*, int32_t, int32_t item, void* context) {
  auto* c = static_cast<Counting*>(context);
  c->runs[item].fetch_add(1);
  if (item == c->trapAt) rtRaiseTrap(0x20);  // an arithmetic trap
  return item == c->failAt ? 42 : 0;
}

UvcThreadGroup* makeGroup(std::vector<int32_t> counts, int32_t* status,
                          UvcAttentionCallback attention = nullptr, void* context = nullptr) {
  const UvcThreadGroupConfig config{
      static_cast<int32_t>(counts.size()), counts.data(), 5, nullptr, attention, context};
  return uvcThreadGroupCreate(&config, status);
}

TEST_F(ThreadGroupTest, ConfigurationsAreCheckedLevelByLevel) {
  struct Case {
    std::vector<int32_t> counts;
    int32_t status;
    int32_t threads;
  };
  const Case cases[] = {{{4}, 0, 4}, {{2, 6}, 0, 6}, {{3, 4, 8}, 7, 0},
                        {{0}, 7, 0}, {{4, 4}, 7, 0}, {{}, 7, 0}};
  for (const Case& c : cases) {
    int32_t status = -1;
    UvcThreadGroup* group = makeGroup(c.counts, &status);
    EXPECT_EQ(status, c.status) << c.counts.size();
    EXPECT_EQ(uvcThreadGroupThreads(group), c.threads);
    EXPECT_EQ(uvcThreadGroupDestroy(group), 0);
  }
}

TEST_F(ThreadGroupTest, EveryItemRunsOnceAndTheFirstFailureIsReturned) {
  int32_t status = -1;
  UvcThreadGroup* group = makeGroup({3}, &status);
  ASSERT_NE(group, nullptr);
  Counting counting(50);
  UvcThreadJob job{&counting, 50, nullptr, countItem, nullptr, 0};
  EXPECT_EQ(uvcThreadGroupRun(group, &job), 0);
  for (auto& runs : counting.runs) EXPECT_EQ(runs.load(), 1);

  // A failing item does not stop the others; its status is the job's.
  Counting failing(20);
  failing.failAt = 7;
  job.context = &failing;
  job.itemCount = 20;
  EXPECT_EQ(uvcThreadGroupRun(group, &job), 42);
  for (auto& runs : failing.runs) EXPECT_EQ(runs.load(), 1);

  // A trap inside a guarded item ends that item with 3.
  Counting trapping(6);
  trapping.trapAt = 2;
  job.context = &trapping;
  job.itemCount = 6;
  job.trapGuard = 1;
  EXPECT_EQ(uvcThreadGroupRun(group, &job), kUvcGroupItemTrapped);

  // No items and no split callback: refused.
  job.itemCount = 0;
  EXPECT_EQ(uvcThreadGroupRun(group, &job), kUvcGroupBadConfig);
  EXPECT_EQ(uvcThreadGroupDestroy(group), 0);
}

struct SlowItems {
  std::atomic<int32_t> started{0};
};
int32_t slowItem(UvcThreadGroup*, int32_t, int32_t, void* context) {
  static_cast<SlowItems*>(context)->started.fetch_add(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return 0;
}
int32_t stopAfterFirstPolls(void* context, int64_t) {
  auto* polls = static_cast<std::atomic<int32_t>*>(context);
  return polls->fetch_add(1) >= 2 ? 9 : 0;
}

TEST_F(ThreadGroupTest, AnAttentionStopEndsTheJobAndLeavesTheGroupReady) {
  std::atomic<int32_t> polls{0};
  int32_t status = -1;
  UvcThreadGroup* group = makeGroup({2}, &status, stopAfterFirstPolls, &polls);
  ASSERT_NE(group, nullptr);
  SlowItems slow;
  UvcThreadJob job{&slow, 200, nullptr, slowItem, nullptr, 1};
  EXPECT_EQ(uvcThreadGroupRun(group, &job), 9);
  int32_t interrupted = 0;
  EXPECT_EQ(uvcThreadGroupInterrupted(group, &interrupted), 0);
  EXPECT_EQ(interrupted, 1);
  EXPECT_LT(slow.started.load(), 200);

  // The group takes the next job and runs it to the end once the attention is quiet.
  polls = -1000000;
  Counting counting(10);
  UvcThreadJob next{&counting, 10, nullptr, countItem, nullptr, 0};
  EXPECT_EQ(uvcThreadGroupRun(group, &next), 0);
  EXPECT_EQ(uvcThreadGroupInterrupted(group, &interrupted), 0);
  EXPECT_EQ(interrupted, 0);
  EXPECT_EQ(uvcThreadGroupDestroy(group), 0);
}

}  // namespace
