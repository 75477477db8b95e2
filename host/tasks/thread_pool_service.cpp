// The thread-pool service `vxgossam` and the timer service `vxhalyard` on the standard
// library: a pool is a fixed set of worker threads over one queue of (entry, task) pairs; the
// timer reads the steady clock.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "host/platform/host_impl.h"
#include "tidemark/host/task_abi.h"

namespace host {
namespace {

// Submitted tasks wait in one first-in first-out queue, and a worker runs each of them outside the
// lock. serviceCreatePool hands out the first member of a PoolObject, the function table, and the
// pool functions turn that pointer back into the object, so table must stay first. The mutex
// guards queue and stopping, while workers is filled before the table is handed out and needs no
// lock. Release lets the workers drain the queue before the pool is deleted. The service objects
// follow the same table-first layout and are created by the factories registered at the end.
struct PoolObject {
  HostThreadPool table;  // first: the table pointer is the pool
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::pair<HostTaskEntry, TaskRecord*>> queue;
  std::vector<std::thread> workers;
  bool stopping = false;
};

PoolObject* poolOf(HostThreadPool* table) { return reinterpret_cast<PoolObject*>(table); }

void workerLoop(PoolObject* pool) {
  for (;;) {
    std::pair<HostTaskEntry, TaskRecord*> item;
    {
      std::unique_lock lock(pool->mutex);
      pool->wake.wait(lock, [pool] { return pool->stopping || !pool->queue.empty(); });
      // The queue is tested here, not stopping, so tasks still queued at release are run: with two
      // left, both are taken before a worker finds the queue empty and leaves.
      if (pool->queue.empty()) return;  // stopping with nothing left
      item = pool->queue.front();
      pool->queue.pop_front();
    }
    // Runs without the lock, so other workers can take items and the task itself may submit more.
    item.first(item.second, nullptr);
  }
}

void poolRelease(HostThreadPool* table) {
  PoolObject* pool = poolOf(table);
  {
    std::lock_guard lock(pool->mutex);
    pool->stopping = true;
  }
  pool->wake.notify_all();
  // Joining comes before the delete because the workers still use the mutex and the queue, and
  // destroying a joinable std::thread ends the process. The caller blocks until the last queued
  // task has returned.
  for (std::thread& worker : pool->workers) worker.join();
  delete pool;
}

int32_t poolSubmit(HostThreadPool* table, HostTaskEntry entry, TaskRecord* task, int64_t, int64_t,
                   HostMessageSink*) {
  if (entry == nullptr || task == nullptr) return static_cast<int32_t>(kHostStatusInvalid);
  PoolObject* pool = poolOf(table);
  try {
    std::lock_guard lock(pool->mutex);
    pool->queue.emplace_back(entry, task);
  } catch (...) {
    return static_cast<int32_t>(kHostStatusNoMemory);
  }
  pool->wake.notify_one();
  return 0;
}

int32_t poolThreadCount(HostThreadPool* table) {
  return static_cast<int32_t>(poolOf(table)->workers.size());
}

struct PoolServiceObject {
  ThreadPoolService table;
};

HostThreadPool* serviceCreatePool(ThreadPoolService*, int32_t threads, HostMessageSink* sink) {
  if (threads < 1)
    threads = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
  auto* pool = new (std::nothrow) PoolObject{};
  if (pool == nullptr) {
    sinkReport(sink, 4, kHostStatusNoMemory);
    return nullptr;
  }
  pool->table.release = poolRelease;
  pool->table.submit = poolSubmit;
  pool->table.threadCount = poolThreadCount;
  try {
    for (int32_t i = 0; i < threads; ++i) pool->workers.emplace_back(workerLoop, pool);
  } catch (...) {
    // A failed thread start is an error only when no worker runs: asked for 8 with 3 started, the
    // caller gets a pool of 3, which threadCount reports.
    if (pool->workers.empty()) {
      delete pool;
      sinkReport(sink, 4, kHostStatusNoMemory);
      return nullptr;
    }
  }
  return &pool->table;
}

void poolServiceRelease(ThreadPoolService* table) {
  delete reinterpret_cast<PoolServiceObject*>(table);
}

void* createThreadPoolService(HostServices*, HostMessageSink* sink) {
  auto* service = new (std::nothrow) PoolServiceObject{};
  if (service == nullptr) {
    sinkReport(sink, 4, kHostStatusNoMemory);
    return nullptr;
  }
  fillSiblingHeader(service->table, "vxgossam", poolServiceRelease);
  service->table.createPool = serviceCreatePool;
  return &service->table;
}

struct TimerObject {
  TimerService table;
};

void timerNow(TimerService*, int64_t* seconds, int64_t* microseconds) {
  // The epoch of steady_clock is unspecified, so only differences between readings have a meaning.
  // Both parts come from one reading: 3500000 microseconds give 3 and 500000.
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since).count();
  if (seconds != nullptr) *seconds = micros / 1000000;
  if (microseconds != nullptr) *microseconds = micros % 1000000;
}

void timerRelease(TimerService* table) { delete reinterpret_cast<TimerObject*>(table); }

void* createTimerService(HostServices*, HostMessageSink* sink) {
  auto* service = new (std::nothrow) TimerObject{};
  if (service == nullptr) {
    sinkReport(sink, 4, kHostStatusNoMemory);
    return nullptr;
  }
  fillSiblingHeader(service->table, "vxhalyard", timerRelease);
  service->table.now = timerNow;
  return &service->table;
}

}  // namespace

void registerTaskServices(HostImpl& host) {
  host.registerSibling("vxgossam", createThreadPoolService);
  host.registerSibling("vxhalyard", createTimerService);
}

}  // namespace host
