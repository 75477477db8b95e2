// Worker threads from the host's pool: every submitted task runs, each on a thread of its own
// and all at the same time (a barrier that every task must reach before any may leave), and a
// start without a host or without a thread is refused without holding anything.
#include "runtime/worker_threads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "host/host_fixture.h"

namespace {

class WorkerThreadsTest : public HostTest {};

// Each task waits until all have arrived; with fewer threads than tasks the wait times out.
struct Barrier {
  std::mutex mutex;
  std::condition_variable arrived;
  int32_t expected = 0;
  int32_t count = 0;
  int32_t timedOut = 0;
  std::set<std::thread::id> threads;
};

struct BarrierTask {
  Barrier* barrier;
};

void meetAtBarrier(TaskRecord* record, void*) {
  Barrier& b = *reinterpret_cast<BarrierTask*>(record)->barrier;
  std::unique_lock lock(b.mutex);
  b.threads.insert(std::this_thread::get_id());
  ++b.count;
  b.arrived.notify_all();
  if (!b.arrived.wait_for(lock, std::chrono::seconds(20), [&] { return b.count >= b.expected; }))
    ++b.timedOut;
}

TEST_F(WorkerThreadsTest, EveryTaskRunsAtOnceOnAThreadOfItsOwn) {
  for (int32_t count : {1, 3, 8}) {
    Barrier barrier;
    barrier.expected = count;
    std::vector<BarrierTask> tasks(static_cast<size_t>(count), BarrierTask{&barrier});
    RtWorkerThreads workers;
    ASSERT_EQ(rtWorkersStart(workers, services_, count, nullptr), 0) << count;
    for (BarrierTask& task : tasks) EXPECT_EQ(rtWorkersSubmit(workers, meetAtBarrier, &task), 0);
    rtWorkersJoin(workers);  // returns once every task has ended
    EXPECT_EQ(workers.pool, nullptr);
    EXPECT_EQ(barrier.count, count);
    EXPECT_EQ(barrier.timedOut, 0) << count;
    EXPECT_EQ(static_cast<int32_t>(barrier.threads.size()), count);
    EXPECT_EQ(barrier.threads.count(std::this_thread::get_id()), 0u);
  }
}

TEST_F(WorkerThreadsTest, AStartWithoutHostOrThreadsIsRefused) {
  RtWorkerThreads workers;
  EXPECT_EQ(rtWorkersStart(workers, nullptr, 2, nullptr), static_cast<int32_t>(kHostStatusInvalid));
  EXPECT_EQ(rtWorkersStart(workers, services_, 0, nullptr),
            static_cast<int32_t>(kHostStatusInvalid));
  EXPECT_EQ(workers.pool, nullptr);
  EXPECT_EQ(workers.service, nullptr);
  BarrierTask task{nullptr};
  EXPECT_EQ(rtWorkersSubmit(workers, meetAtBarrier, &task),
            static_cast<int32_t>(kHostStatusInvalid));
  rtWorkersJoin(workers);  // nothing to join
}

}  // namespace
