// The thread group: worker threads arranged in levels. The caller of a job hands its items one
// at a time to idle threads of the first level and waits, polling the attention callback
// between waits. An item running on a group thread may run a job of its own: its items go to
// the threads that the running thread leads in the next level (itself included: when none of
// them is idle it runs the next item itself). A stop request lets running items finish and
// hands out no new ones. One mutex guards every hand-over; each thread waits on its own
// condition variable, the callers of jobs on a shared one.
#include "ucengine/thread_group.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "runtime/abort_handler.h"
#include "runtime/trap.h"

namespace {

constexpr int32_t kGroupMarker = -2;

// The items of one job as its caller counts them.
struct Dispatch {
  int32_t handed = 0;
  int32_t finished = 0;
  int32_t firstStatus = 0;
};

}  // namespace

struct UvcThreadMember {
  int32_t number = 0;
  std::thread thread;
  std::condition_variable wake;
  // The item handed to the thread, while `assigned`.
  bool assigned = false;
  const UvcThreadJob* job = nullptr;
  int32_t item = 0;
  int32_t level = 0;
  Dispatch* dispatch = nullptr;
  // teams[l]: the threads of level l + 1 this thread leads while it runs an item of level l
  // (itself first); empty when it is not a thread of level l or l is the last level.
  std::vector<std::vector<int32_t>> teams;
};

struct UvcThreadGroup {
  UvcThreadGroup* self = nullptr;  // set once the group is ready; a handle is valid while it holds
  int32_t marker = 0;
  std::vector<int32_t> levelCounts;
  int32_t total = 0;
  std::vector<int32_t> firstLevel;  // the threads of level 0
  int32_t pollInterval = 100;
  UvcAttentionCallback attention = nullptr;
  void* attentionContext = nullptr;

  std::mutex mutex;
  std::condition_variable done;  // callers of jobs: an item finished
  std::vector<std::unique_ptr<UvcThreadMember>> members;
  bool ending = false;
  bool busy = false;              // a job of the caller is running
  std::atomic<bool> stop{false};  // items in progress may read it without the lock
  bool interrupted = false;
  int64_t waits = 0, polls = 0;
};

namespace {

// The group thread the calling code runs on, and the level of the item it runs.
struct CurrentMember {
  UvcThreadGroup* group = nullptr;
  int32_t thread = -1;
  int32_t level = -1;
};
thread_local CurrentMember tlCurrent;

int32_t acceptAnyTrap(HostContext* context, HostTrapFrame* frame, uint32_t code, int64_t word) {
  frame->jumpBuffer->trapCode = code;
  frame->jumpBuffer->trapWord = word;
  context->unwindToFrame(context, frame, code, word);
  return 0;
}

// Runs one item on the calling group thread at `level`; a trap or an exception ends it with 3.
int32_t runItem(UvcThreadGroup* group, const UvcThreadJob* job, int32_t thread, int32_t item,
                int32_t level) {
  const CurrentMember saved = tlCurrent;
  tlCurrent = CurrentMember{group, thread, level};
  int32_t status = 0;
  try {
    if (job->trapGuard == 0) {
      status = job->run(group, thread, item, job->context);
    } else {
      HostJumpBuffer jump{};
      const bool trapped = rtRunGuarded(
          acceptAnyTrap, jump, [&] { status = job->run(group, thread, item, job->context); });
      if (trapped) status = kUvcGroupItemTrapped;
    }
  } catch (...) {
    status = kUvcGroupItemTrapped;
  }
  tlCurrent = saved;
  return status;
}

void noteFinished(Dispatch& d, int32_t status) {
  ++d.finished;
  if (status != 0 && d.firstStatus == 0) d.firstStatus = status;
}

void workerLoop(UvcThreadGroup* group, UvcThreadMember* member) {
  std::unique_lock lock(group->mutex);
  for (;;) {
    member->wake.wait(lock, [&] { return group->ending || member->assigned; });
    if (group->ending) return;
    const UvcThreadJob* job = member->job;
    const int32_t item = member->item, level = member->level;
    const bool stopped = group->stop;
    lock.unlock();
    const int32_t status =
        stopped ? kUvcGroupStopped : runItem(group, job, member->number, item, level);
    lock.lock();
    noteFinished(*member->dispatch, status);
    member->assigned = false;
    member->dispatch = nullptr;
    group->done.notify_all();
  }
}

// Hands the job's items one at a time to idle threads of `team` at `level`. A leader (a group
// thread running a job of its own) runs an item itself when no thread of its team is idle; the
// caller of a top-level job waits instead, polling the attention callback. Returns when every
// handed item finished; the lock is held on entry and exit.
int32_t dispatchItems(UvcThreadGroup* group, std::unique_lock<std::mutex>& lock,
                      const std::vector<int32_t>& team, int32_t leader, const UvcThreadJob* job,
                      int32_t items, int32_t level, Dispatch& d) {
  const bool top = leader < 0;
  int32_t next = 0;
  int32_t attentionStatus = 0;
  const auto interval = std::chrono::milliseconds(group->pollInterval);
  for (;;) {
    if (next < items && !group->stop) {
      UvcThreadMember* idle = nullptr;
      for (int32_t t : team) {
        UvcThreadMember* m = group->members[t].get();
        if (t != leader && !m->assigned) {
          idle = m;
          break;
        }
      }
      if (idle != nullptr) {
        idle->assigned = true;
        idle->job = job;
        idle->item = next++;
        idle->level = level;
        idle->dispatch = &d;
        ++d.handed;
        idle->wake.notify_one();
        continue;
      }
      if (!top) {
        const int32_t item = next++;
        ++d.handed;
        lock.unlock();
        const int32_t status = runItem(group, job, leader, item, level);
        lock.lock();
        noteFinished(d, status);
        continue;
      }
    }
    if (d.finished == d.handed && (next >= items || group->stop)) break;
    if (!top) {
      group->done.wait(lock);
      continue;
    }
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
  if (top) return attentionStatus;
  return next < items ? kUvcGroupStopped : 0;
}

void stopThreads(UvcThreadGroup* group) {
  {
    std::lock_guard lock(group->mutex);
    group->ending = true;
    for (auto& member : group->members) member->wake.notify_all();
  }
  for (auto& member : group->members)
    if (member->thread.joinable()) member->thread.join();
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

// The thread tree: level 0 is threads 0 .. count(0) - 1; each thread of level l leads
// count(l + 1) / count(l) threads of level l + 1, itself included, and the remainder of the
// last level goes one extra thread at a time to the first leaders.
void buildTree(UvcThreadGroup* group) {
  const auto levels = static_cast<int32_t>(group->levelCounts.size());
  for (int32_t t = 0; t < group->total; ++t) {
    auto member = std::make_unique<UvcThreadMember>();
    member->number = t;
    member->teams.resize(static_cast<size_t>(levels));
    group->members.push_back(std::move(member));
  }
  std::vector<int32_t> atLevel;
  for (int32_t t = 0; t < group->levelCounts[0]; ++t) atLevel.push_back(t);
  group->firstLevel = atLevel;
  int32_t nextThread = group->levelCounts[0];
  for (int32_t l = 0; l + 1 < levels; ++l) {
    const auto leaders = static_cast<int32_t>(atLevel.size());
    const int32_t per = group->levelCounts[l + 1] / leaders;
    const int32_t extra = group->levelCounts[l + 1] - per * leaders;
    std::vector<int32_t> below;
    for (int32_t i = 0; i < leaders; ++i) {
      std::vector<int32_t>& team = group->members[atLevel[i]]->teams[l];
      team.push_back(atLevel[i]);
      for (int32_t k = 1; k < per + (i < extra ? 1 : 0); ++k) team.push_back(nextThread++);
      below.insert(below.end(), team.begin(), team.end());
    }
    atLevel = std::move(below);
  }
}

// A job run from inside an item on a group thread: on the team the thread leads one level
// down.
int32_t runNested(UvcThreadGroup* group, const UvcThreadJob* job) {
  const int32_t thread = tlCurrent.thread, level = tlCurrent.level;
  const std::vector<int32_t>& team = group->members[thread]->teams[level];
  if (level + 1 >= static_cast<int32_t>(group->levelCounts.size()) || team.empty())
    return kUvcGroupNoLevel;
  if (group->stop) return kUvcGroupStopped;
  int32_t items = job->itemCount;
  if (job->split != nullptr) {
    if (const int32_t split = job->split(job->context, &items); split != 0) return split;
  }
  int32_t result = 0;
  if (items >= 1) {
    Dispatch d;
    std::unique_lock lock(group->mutex);
    const int32_t stopped = dispatchItems(group, lock, team, thread, job, items, level + 1, d);
    result = d.firstStatus != 0 ? d.firstStatus : stopped;
  }
  if (job->finish != nullptr && result == 0) result = job->finish(job->context);
  return result;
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
  try {
    group->levelCounts.assign(config->threadCounts, config->threadCounts + config->levelCount);
    group->total = group->levelCounts.back();
    group->pollInterval = config->pollInterval > 0 ? config->pollInterval : 100;
    group->attention = config->attention;
    group->attentionContext = config->attentionContext;
    buildTree(group);
    for (auto& member : group->members)
      member->thread = std::thread(workerLoop, group, member.get());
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
  if (tlCurrent.group == group) return runNested(group, job);
  {
    std::lock_guard lock(group->mutex);
    if (group->busy) return kUvcGroupNotReady;
    group->busy = true;
  }
  int32_t items = job->itemCount;
  int32_t result = 0;
  if (job->split != nullptr) result = job->split(job->context, &items);
  if (result == 0 && items >= 1) {
    Dispatch d;
    std::unique_lock lock(group->mutex);
    group->stop = false;
    const int32_t attention = dispatchItems(group, lock, group->firstLevel, -1, job, items, 0, d);
    group->interrupted = d.finished < items;
    group->stop = false;
    // A stop that came when every item had run stops nothing.
    result = attention != 0 && group->interrupted ? attention : d.firstStatus;
  }
  if (job->finish != nullptr && result == 0) result = job->finish(job->context);
  std::lock_guard lock(group->mutex);
  group->busy = false;
  return result;
}

int32_t uvcThreadGroupInterrupted(UvcThreadGroup* group, int32_t* interrupted) {
  if (group == nullptr || interrupted == nullptr) return 0;
  if (group->self != group || group->marker != kGroupMarker) return kUvcGroupBadHandle;
  std::lock_guard lock(group->mutex);
  *interrupted = group->interrupted ? 1 : 0;
  return 0;
}

int32_t uvcThreadGroupStopping(const UvcThreadGroup* group) {
  return group != nullptr && group->stop.load() ? 1 : 0;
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
