// The thread group: configurations it accepts and refuses, every item of a job run once, the
// first failing item's status, a trap inside an item, an attention stop that leaves the group
// ready for the next job, stale handles and a destroy during a job, and jobs nested level by
// level on the thread tree.
#include "ucengine/thread_group.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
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

int32_t countItem(UvcThreadGroupHandle, int32_t, int32_t item, void* context) {
  auto* c = static_cast<Counting*>(context);
  c->runs[item].fetch_add(1);
  if (item == c->trapAt) rtRaiseTrap(0x20);  // an arithmetic trap
  return item == c->failAt ? 42 : 0;
}

UvcThreadGroupHandle makeGroup(std::vector<int32_t> counts, int32_t* status,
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
    UvcThreadGroupHandle group = makeGroup(c.counts, &status);
    EXPECT_EQ(status, c.status) << c.counts.size();
    EXPECT_EQ(uvcThreadGroupThreads(group), c.threads);
    EXPECT_EQ(uvcThreadGroupDestroy(group), 0);
  }
}

TEST_F(ThreadGroupTest, EveryItemRunsOnceAndTheFirstFailureIsReturned) {
  int32_t status = -1;
  UvcThreadGroupHandle group = makeGroup({3}, &status);
  ASSERT_NE(group, kUvcNoThreadGroup);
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
int32_t slowItem(UvcThreadGroupHandle, int32_t, int32_t, void* context) {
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
  UvcThreadGroupHandle group = makeGroup({2}, &status, stopAfterFirstPolls, &polls);
  ASSERT_NE(group, kUvcNoThreadGroup);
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

// A handle kept past its group's destroy, or one that never named a group, is refused with 8 by
// every operation (under ASan a read of the freed group would be reported); a group created
// later in the same slot of the table is not reached through the old handle.
TEST_F(ThreadGroupTest, AStaleOrForeignHandleIsRefused) {
  int32_t status = -1;
  const UvcThreadGroupHandle gone = makeGroup({2}, &status);
  ASSERT_NE(gone, kUvcNoThreadGroup);
  ASSERT_EQ(uvcThreadGroupDestroy(gone), 0);
  const UvcThreadGroupHandle kept = makeGroup({2}, &status);
  ASSERT_NE(kept, kUvcNoThreadGroup);
  EXPECT_NE(kept, gone);
  Counting counting(4);
  const UvcThreadJob job{&counting, 4, nullptr, countItem, nullptr, 0};
  for (const UvcThreadGroupHandle handle :
       {gone, UvcThreadGroupHandle{0x5eed00000001}, UvcThreadGroupHandle{0x7fffffff}}) {
    int32_t interrupted = -1;
    EXPECT_EQ(uvcThreadGroupDestroy(handle), kUvcGroupBadHandle) << handle;
    EXPECT_EQ(uvcThreadGroupRun(handle, &job), kUvcGroupBadHandle) << handle;
    EXPECT_EQ(uvcThreadGroupInterrupted(handle, &interrupted), kUvcGroupBadHandle) << handle;
    EXPECT_EQ(interrupted, -1);
    EXPECT_EQ(uvcThreadGroupThreads(handle), 0);
    EXPECT_EQ(uvcThreadGroupStopping(handle), 0);
  }
  for (auto& runs : counting.runs) EXPECT_EQ(runs.load(), 0);
  EXPECT_EQ(uvcThreadGroupThreads(kept), 2);
  EXPECT_EQ(uvcThreadGroupRun(kept, &job), 0);
  for (auto& runs : counting.runs) EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(uvcThreadGroupDestroy(kept), 0);
  EXPECT_EQ(uvcThreadGroupDestroy(kept), kUvcGroupBadHandle);
}

struct DestroyFromItem {
  std::atomic<int32_t> status{-1};
};
int32_t destroyOwnGroup(UvcThreadGroupHandle group, int32_t, int32_t, void* context) {
  static_cast<DestroyFromItem*>(context)->status = uvcThreadGroupDestroy(group);
  return 0;
}

// A destroy while another thread's job runs stops handing out items and frees the group only
// when the job has ended; a destroy from an item of the group itself is refused with 4.
TEST_F(ThreadGroupTest, ADestroyWaitsForTheRunningJobAndIsRefusedFromItsOwnThreads) {
  int32_t status = -1;
  const UvcThreadGroupHandle group = makeGroup({2}, &status);
  ASSERT_NE(group, kUvcNoThreadGroup);
  DestroyFromItem own;
  const UvcThreadJob ownJob{&own, 1, nullptr, destroyOwnGroup, nullptr, 0};
  EXPECT_EQ(uvcThreadGroupRun(group, &ownJob), 0);
  EXPECT_EQ(own.status.load(), kUvcGroupNotReady);

  SlowItems slow;
  const UvcThreadJob job{&slow, 400, nullptr, slowItem, nullptr, 0};
  std::atomic<int32_t> runStatus{-1};
  std::thread caller([&] { runStatus = uvcThreadGroupRun(group, &job); });
  while (slow.started.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(uvcThreadGroupDestroy(group), 0);
  caller.join();
  EXPECT_EQ(runStatus.load(), kUvcGroupStopped);
  EXPECT_LT(slow.started.load(), 400);
  EXPECT_EQ(uvcThreadGroupRun(group, &job), kUvcGroupBadHandle);
}

// Items running at once, and the most seen.
struct Peak {
  std::atomic<int32_t> now{0}, most{0};
  void enter() {
    const int32_t value = now.fetch_add(1) + 1;
    int32_t seen = most.load();
    while (value > seen && !most.compare_exchange_weak(seen, value)) {
    }
  }
  void leave() { now.fetch_sub(1); }
};

// Top items each run a nested job of sub-items that sleep a little, so that the threads of a
// level are all busy at once; every sub-item notes the thread it ran on.
struct Nesting {
  Peak top, sub;
  Peak perTeam[2];
  std::mutex mutex;
  std::set<int32_t> threadsOf[2];  // by the top item's thread
  int32_t subItems = 6;
  int32_t nestedStatus[4] = {};
};

struct SubJob {
  Nesting* nesting;
  int32_t leader;
};

int32_t subItem(UvcThreadGroupHandle, int32_t thread, int32_t, void* context) {
  auto* job = static_cast<SubJob*>(context);
  Nesting& n = *job->nesting;
  n.sub.enter();
  n.perTeam[job->leader].enter();
  {
    std::lock_guard lock(n.mutex);
    n.threadsOf[job->leader].insert(thread);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  n.perTeam[job->leader].leave();
  n.sub.leave();
  return 0;
}

int32_t topItem(UvcThreadGroupHandle group, int32_t thread, int32_t item, void* context) {
  auto* n = static_cast<Nesting*>(context);
  n->top.enter();
  SubJob sub{n, thread};
  const UvcThreadJob job{&sub, n->subItems, nullptr, subItem, nullptr, 0};
  n->nestedStatus[item] = uvcThreadGroupRun(group, &job);
  n->top.leave();
  return 0;
}

TEST_F(ThreadGroupTest, ANestedJobRunsOnTheThreadsItsThreadLeadsInTheNextLevel) {
  // {2, 6}: threads 0 and 1 take the top items; thread 0 leads 0, 2, 3 and thread 1 leads 1,
  // 4, 5 in the second level.
  int32_t status = -1;
  UvcThreadGroupHandle group = makeGroup({2, 6}, &status);
  ASSERT_NE(group, kUvcNoThreadGroup);
  Nesting nesting;
  const UvcThreadJob job{&nesting, 4, nullptr, topItem, nullptr, 0};
  EXPECT_EQ(uvcThreadGroupRun(group, &job), 0);
  for (int32_t s : nesting.nestedStatus) EXPECT_EQ(s, 0);
  EXPECT_EQ(nesting.top.most.load(), 2);
  EXPECT_EQ(nesting.perTeam[0].most.load(), 3);
  EXPECT_EQ(nesting.perTeam[1].most.load(), 3);
  EXPECT_LE(nesting.sub.most.load(), 6);
  EXPECT_GE(nesting.sub.most.load(), 4);  // both teams at work together
  EXPECT_EQ(nesting.threadsOf[0], (std::set<int32_t>{0, 2, 3}));
  EXPECT_EQ(nesting.threadsOf[1], (std::set<int32_t>{1, 4, 5}));
  EXPECT_EQ(uvcThreadGroupDestroy(group), 0);
}

TEST_F(ThreadGroupTest, AJobNestedBelowTheLastLevelIsRefused) {
  int32_t status = -1;
  UvcThreadGroupHandle group = makeGroup({2}, &status);
  ASSERT_NE(group, kUvcNoThreadGroup);
  Nesting nesting;
  const UvcThreadJob job{&nesting, 2, nullptr, topItem, nullptr, 0};
  EXPECT_EQ(uvcThreadGroupRun(group, &job), 0);
  EXPECT_EQ(nesting.nestedStatus[0], kUvcGroupNoLevel);
  EXPECT_EQ(nesting.nestedStatus[1], kUvcGroupNoLevel);
  EXPECT_EQ(nesting.sub.most.load(), 0);
  EXPECT_EQ(uvcThreadGroupDestroy(group), 0);
}

// A computation nested two levels deep whose pieces are written by index and summed in index
// order: 8 top items, each 6 middle items, each 5 leaf values.
struct Tree {
  double leaves[8][6][5] = {};
  double middles[8][6] = {};
  double tops[8] = {};
};
struct Middle {
  Tree* tree;
  int32_t top;
  int32_t middle;
};
struct Top {
  Tree* tree;
  int32_t top;
  Middle middles[6];
};

// Runs the job on the group's next level, or in this thread, in item order, when there is no
// group or no level below.
int32_t runOrInline(UvcThreadGroupHandle group, const UvcThreadJob& job) {
  const int32_t status =
      group != kUvcNoThreadGroup ? uvcThreadGroupRun(group, &job) : kUvcGroupNoLevel;
  if (status != kUvcGroupNoLevel) return status;
  for (int32_t item = 0; item < job.itemCount; ++item)
    if (int32_t s = job.run(group, 0, item, job.context); s != 0) return s;
  return 0;
}

int32_t leafItem(UvcThreadGroupHandle, int32_t, int32_t leaf, void* context) {
  auto* m = static_cast<Middle*>(context);
  const double x = 1.0 + m->top * 30 + m->middle * 5 + leaf;
  m->tree->leaves[m->top][m->middle][leaf] = std::sin(x) / x;
  return 0;
}
int32_t middleItem(UvcThreadGroupHandle group, int32_t, int32_t middle, void* context) {
  auto* t = static_cast<Top*>(context);
  Middle& m = t->middles[middle];
  m = Middle{t->tree, t->top, middle};
  const UvcThreadJob job{&m, 5, nullptr, leafItem, nullptr, 0};
  if (const int32_t s = runOrInline(group, job); s != 0) return s;
  double sum = 0.0;
  for (double v : t->tree->leaves[t->top][middle]) sum += v;
  t->tree->middles[t->top][middle] = sum;
  return 0;
}
int32_t topOfTree(UvcThreadGroupHandle group, int32_t, int32_t top, void* context) {
  auto* tops = static_cast<Top*>(context);
  Top& t = tops[top];
  const UvcThreadJob job{&t, 6, nullptr, middleItem, nullptr, 0};
  if (const int32_t s = runOrInline(group, job); s != 0) return s;
  double sum = 0.0;
  for (double v : t.tree->middles[top]) sum += v;
  t.tree->tops[top] = sum;
  return 0;
}

TEST_F(ThreadGroupTest, NestedResultsAreTheSameForEveryThreadTree) {
  // The same sums in the calling thread alone.
  Tree serial;
  Top serialTops[8];
  for (int32_t i = 0; i < 8; ++i) {
    serialTops[i].tree = &serial;
    serialTops[i].top = i;
    ASSERT_EQ(topOfTree(kUvcNoThreadGroup, 0, i, serialTops), 0);
  }
  const std::vector<std::vector<int32_t>> trees = {{1}, {3}, {2, 4}, {2, 6}, {2, 5}, {2, 4, 8}};
  for (const auto& counts : trees) {
    int32_t status = -1;
    UvcThreadGroupHandle group = makeGroup(counts, &status);
    ASSERT_NE(group, kUvcNoThreadGroup) << counts.size();
    Tree tree;
    Top tops[8];
    for (int32_t i = 0; i < 8; ++i) {
      tops[i].tree = &tree;
      tops[i].top = i;
    }
    const UvcThreadJob job{tops, 8, nullptr, topOfTree, nullptr, 0};
    EXPECT_EQ(uvcThreadGroupRun(group, &job), 0);
    EXPECT_EQ(std::memcmp(tree.tops, serial.tops, sizeof serial.tops), 0) << counts.back();
    EXPECT_EQ(uvcThreadGroupDestroy(group), 0);
  }
}

}  // namespace
