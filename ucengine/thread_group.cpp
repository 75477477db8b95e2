// The thread group: workers wait for a job, take its items one at a time from a shared
// counter and run them; the caller waits on a condition variable with the polling interval as
// its time-out and polls the attention callback between waits. A stop request lets running
// items finish and starts no new ones.
#include "ucengine/thread_group.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "runtime/abort_handler.h"
#include "runtime/trap.h"

namespace {

constexpr int32_t kGroupMarker = -2;

}  // namespace

struct UvcThreadGroup {
  UvcThreadGroup* self = nullptr;  // set once the group is ready; a handle is valid while it holds
  int32_t marker = 0;
  std::vector<int32_t> levelCounts;
  int32_t total = 0;
  int32_t pollInterval = 100;
  UvcAttentionCallback attention = nullptr;
  void* attentionContext = nullptr;

  std::mutex mutex;
  std::condition_variable wake;  // workers: a job or the end
  std::condition_variable done;  // caller: an item finished
  std::vector<std::thread> threads;
  bool ending = false;
  uint64_t generation = 0;  // one per job
  const UvcThreadJob* job = nullptr;
  int32_t itemCount = 0;
  int32_t nextItem = 0;
  int32_t finishedItems = 0;
  int32_t running = 0;
  int32_t firstStatus = 0;
  bool stop = false;
  bool interrupted = false;
  int64_t waits = 0, polls = 0;
};

namespace {

int32_t acceptAnyTrap(HostContext* context, HostTrapFrame* frame, uint32_t code, int64_t word) {
  frame->jumpBuffer->trapCode = code;
  frame->jumpBuffer->trapWord = word;
  context->unwindToFrame(context, frame, code, word);
  return 0;
}

int32_t runItem(UvcThreadGroup* group, const UvcThreadJob* job, int32_t thread, int32_t item) {
  if (job->trapGuard == 0) return job->run(group, thread, item, job->context);
  int32_t status = 0;
  HostJumpBuffer jump{};
  const bool trapped = rtRunGuarded(acceptAnyTrap, jump,
                                    [&] { status = job->run(group, thread, item, job->context); });
  return trapped ? kUvcGroupItemTrapped : status;
}

void workerLoop(UvcThreadGroup* group, int32_t thread) {
  uint64_t seen = 0;
  std::unique_lock lock(group->mutex);
  for (;;) {
    group->wake.wait(lock, [&] {
      return group->ending || (group->generation != seen && group->job != nullptr);
    });
    if (group->ending) return;
    seen = group->generation;
    while (!group->stop && group->nextItem < group->itemCount) {
      const int32_t item = group->nextItem++;
      const UvcThreadJob* job = group->job;
      ++group->running;
      lock.unlock();
      int32_t status = 0;
      try {
        status = runItem(group, job, thread, item);
      } catch (...) {
        status = kUvcGroupItemTrapped;
      }
      lock.lock();
      --group->running;
      ++group->finishedItems;
      if (status != 0 && group->firstStatus == 0) group->firstStatus = status;
      group->done.notify_all();
    }
  }
}

void stopThreads(UvcThreadGroup* group) {
  {
    std::lock_guard lock(group->mutex);
    group->ending = true;
  }
  group->wake.notify_all();
  for (std::thread& thread : group->threads)
    if (thread.joinable()) thread.join();
  group->threads.clear();
}

bool validConfig(const UvcThreadGroupConfig* config) {
  if (config->levelCount < 1 || config->threadCounts == nullptr || config->threadCounts[0] < 1)
    return false;
  for (int32_t i = 1; i < config->levelCount; ++i) {
    const int32_t previous = config->threadCounts[i - 1], count = config->threadCounts[i];
    if (count <= previous) return false;
    if (i < config->levelCount - 1 && count % previous != 0) return false;
  }
  return true;
}

}  // namespace

UvcThreadGroup* uvcThreadGroupCreate(const UvcThreadGroupConfig* config, int32_t* status) {
  int32_t local = 0;
  int32_t& out = status != nullptr ? *status : local;
  out = 0;
  if (config == nullptr) return nullptr;
  if (!validConfig(config)) {
    out = kUvcGroupBadConfig;
    return nullptr;
  }
  auto* group = new (std::nothrow) UvcThreadGroup;
  if (group == nullptr) {
    out = kUvcGroupNoResource;
    return nullptr;
  }
  group->levelCounts.assign(config->threadCounts, config->threadCounts + config->levelCount);
  group->total = group->levelCounts.back();
  group->pollInterval = config->pollInterval > 0 ? config->pollInterval : 100;
  group->attention = config->attention;
  group->attentionContext = config->attentionContext;
  try {
    group->threads.reserve(static_cast<size_t>(group->total));
    for (int32_t t = 0; t < group->total; ++t) group->threads.emplace_back(workerLoop, group, t);
  } catch (...) {
    stopThreads(group);
    delete group;
    out = kUvcGroupNoResource;
    return nullptr;
  }
  group->self = group;
  group->marker = kGroupMarker;
  return group;
}

int32_t uvcThreadGroupRun(UvcThreadGroup* group, const UvcThreadJob* job) {
  if (job == nullptr) return 0;
  if (job->context == nullptr || job->run == nullptr ||
      (job->itemCount < 1 && job->split == nullptr))
    return kUvcGroupBadConfig;
  if (group == nullptr) return 0;
  if (group->self != group || group->marker != kGroupMarker) return kUvcGroupBadHandle;
  int32_t items = job->itemCount;
  if (job->split != nullptr) {
    if (const int32_t split = job->split(job->context, &items); split != 0) return split;
  }
  if (items < 1) return job->finish != nullptr ? job->finish(job->context) : 0;
  std::unique_lock lock(group->mutex);
  if (group->job != nullptr) return kUvcGroupNotReady;
  group->job = job;
  group->itemCount = items;
  group->nextItem = 0;
  group->finishedItems = 0;
  group->firstStatus = 0;
  group->stop = false;
  group->interrupted = false;
  ++group->generation;
  group->wake.notify_all();
  int32_t attentionStatus = 0;
  const auto interval = std::chrono::milliseconds(group->pollInterval);
  while (group->finishedItems < group->itemCount && !(group->stop && group->running == 0)) {
    group->done.wait_for(lock, interval);
    ++group->waits;
    if (group->attention != nullptr && !group->stop) {
      lock.unlock();
      const int32_t asked = group->attention(group->attentionContext, 0);
      lock.lock();
      ++group->polls;
      if (asked != 0) {
        attentionStatus = asked;
        group->stop = true;
      }
    }
  }
  group->interrupted = group->finishedItems < group->itemCount;
  const int32_t itemStatus = group->firstStatus;
  group->job = nullptr;
  lock.unlock();
  int32_t result = attentionStatus != 0 ? attentionStatus : itemStatus;
  if (job->finish != nullptr && result == 0) result = job->finish(job->context);
  return result;
}

int32_t uvcThreadGroupInterrupted(UvcThreadGroup* group, int32_t* interrupted) {
  if (group == nullptr || interrupted == nullptr) return 0;
  if (group->self != group || group->marker != kGroupMarker) return kUvcGroupBadHandle;
  std::lock_guard lock(group->mutex);
  *interrupted = group->interrupted ? 1 : 0;
  return 0;
}

int32_t uvcThreadGroupThreads(const UvcThreadGroup* group) {
  return group != nullptr ? group->total : 0;
}

int32_t uvcThreadGroupDestroy(UvcThreadGroup* group) {
  if (group == nullptr) return 0;
  if (group->self != group || group->marker != kGroupMarker) return kUvcGroupBadHandle;
  group->self = nullptr;
  group->marker = 0;
  stopThreads(group);
  delete group;
  return 0;
}
