// The thread group: worker threads arranged in levels. The caller of a job hands its items one
// at a time to idle threads of the first level and waits, polling the attention callback
// between waits. An item running on a group thread may run a job of its own: its items go to
// the threads that the running thread leads in the next level (itself included: when none of
// them is idle it runs the next item itself). A stop request lets running items finish and
// hands out no new ones. One mutex guards every hand-over; each thread waits on its own
// condition variable, the callers of jobs on a shared one. The threads are the host thread
// pool's: each runs one thread's loop for the life of the group. Callers name a group by a
// handle that the table of groups resolves; a call holds the group's slot while it uses the
// group, so a destroy frees the group only after the last such call has left it.
#include "ucengine/thread_group.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "runtime/abort_handler.h"
#include "runtime/host_binding.h"
#include "runtime/trap.h"
#include "runtime/worker_threads.h"

namespace {

// The items of one job as its caller counts them.
struct Dispatch {
  int32_t handed = 0;
  int32_t finished = 0;
  int32_t firstStatus = 0;
};

}  // namespace

struct UvcThreadGroup;

struct UvcThreadMember {
  int32_t number = 0;
  UvcThreadGroup* group = nullptr;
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
  UvcThreadGroupHandle handle = kUvcNoThreadGroup;  // what the items' run callback is given
  std::vector<int32_t> levelCounts;
  int32_t total = 0;
  std::vector<int32_t> firstLevel;  // the threads of level 0
  int32_t pollInterval = 100;
  UvcAttentionCallback attention = nullptr;
  void* attentionContext = nullptr;

  std::mutex mutex;
  std::condition_variable done;  // callers of jobs: an item finished
  std::vector<std::unique_ptr<UvcThreadMember>> members;
  RtWorkerThreads workers;  // one pool thread per member
  bool ending = false;
  bool busy = false;              // a job of the caller is running
  std::atomic<bool> stop{false};  // items in progress may read it without the lock
  bool interrupted = false;
  bool destroying = false;  // a destroy waits for the running job: it gets no new items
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
      status = job->run(group->handle, thread, item, job->context);
    } else {
      HostJumpBuffer jump{};
      const bool trapped = rtRunGuarded(acceptAnyTrap, jump, [&] {
        status = job->run(group->handle, thread, item, job->context);
      });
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

// The pool's entry for a member's loop: the task is the member.
void memberEntry(TaskRecord* task, void*) {
  auto* member = reinterpret_cast<UvcThreadMember*>(task);
  workerLoop(member->group, member);
}

// Starts one pool thread per member; false when the threads cannot all be had.
bool startThreads(UvcThreadGroup* group) {
  if (rtWorkersStart(group->workers, rtHost(), group->total, nullptr) != 0) return false;
  for (auto& member : group->members)
    if (rtWorkersSubmit(group->workers, memberEntry, member.get()) != 0) return false;
  return true;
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
  rtWorkersJoin(group->workers);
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
    member->group = group;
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

// The table of groups. It is constant-initialised and trivially destructible, so nothing runs
// for it when the module is loaded or unloaded, and it holds a group's address only while the
// group lives: the slot lets go of it before the group is freed.
constexpr uint32_t kGroupSlots = 256;

struct GroupSlot {
  uint32_t generation;    // part of the handle of the slot's group; changes at each destroy
  int32_t users;          // calls using the group through a lease
  bool reserved;          // taken by a group being created or destroyed: no lease is given
  UvcThreadGroup* group;  // the live group, or null
};

struct GroupTable {
  std::mutex mutex;
  GroupSlot slots[kGroupSlots];
};

constinit GroupTable gGroups{};

UvcThreadGroupHandle handleOf(uint32_t slot, uint32_t generation) {
  return (uint64_t{generation} << 32) | (slot + 1);
}

// The slot a handle names when its generation still matches, or null; the table's lock is held.
GroupSlot* slotOf(UvcThreadGroupHandle handle) {
  const uint64_t low = handle & 0xffffffffu;
  if (low == 0 || low > kGroupSlots) return nullptr;
  GroupSlot& slot = gGroups.slots[low - 1];
  return slot.generation == static_cast<uint32_t>(handle >> 32) ? &slot : nullptr;
}

// A call's hold on a live group: the group is not freed while the lease is held.
class GroupLease {
 public:
  explicit GroupLease(UvcThreadGroupHandle handle) {
    std::lock_guard lock(gGroups.mutex);
    GroupSlot* slot = slotOf(handle);
    if (slot == nullptr || slot->reserved || slot->group == nullptr) return;
    ++slot->users;
    slot_ = slot;
  }
  ~GroupLease() {
    if (slot_ == nullptr) return;
    std::lock_guard lock(gGroups.mutex);
    --slot_->users;
  }
  GroupLease(const GroupLease&) = delete;
  GroupLease& operator=(const GroupLease&) = delete;
  UvcThreadGroup* group() const { return slot_ != nullptr ? slot_->group : nullptr; }

 private:
  GroupSlot* slot_ = nullptr;
};

// Reserves a free slot for a group being created; its handle, or kUvcNoThreadGroup when every
// slot is in use.
UvcThreadGroupHandle reserveSlot() {
  std::lock_guard lock(gGroups.mutex);
  for (uint32_t i = 0; i < kGroupSlots; ++i) {
    GroupSlot& slot = gGroups.slots[i];
    if (slot.reserved || slot.group != nullptr) continue;
    slot.reserved = true;
    return handleOf(i, slot.generation);
  }
  return kUvcNoThreadGroup;
}

// Gives the slot up: a later handle of the slot differs from every earlier one.
void freeSlot(GroupSlot& slot) {
  slot.group = nullptr;
  slot.reserved = false;
  slot.generation = slot.generation + 1;
}

}  // namespace

UvcThreadGroupHandle uvcThreadGroupCreate(const UvcThreadGroupConfig* config, int32_t* status) {
  int32_t local = 0;
  int32_t& out = status != nullptr ? *status : local;
  out = 0;
  if (config == nullptr) return kUvcNoThreadGroup;
  if (!validConfig(config)) {
    out = kUvcGroupBadConfig;
    return kUvcNoThreadGroup;
  }
  const UvcThreadGroupHandle handle = reserveSlot();
  auto* group = handle != kUvcNoThreadGroup ? new (std::nothrow) UvcThreadGroup : nullptr;
  if (group == nullptr) {
    if (handle != kUvcNoThreadGroup) {
      std::lock_guard lock(gGroups.mutex);
      freeSlot(*slotOf(handle));
    }
    out = kUvcGroupNoResource;
    return kUvcNoThreadGroup;
  }
  try {
    group->handle = handle;
    group->levelCounts.assign(config->threadCounts, config->threadCounts + config->levelCount);
    group->total = group->levelCounts.back();
    group->pollInterval = config->pollInterval > 0 ? config->pollInterval : 100;
    group->attention = config->attention;
    group->attentionContext = config->attentionContext;
    buildTree(group);
    if (!startThreads(group)) throw std::bad_alloc();
  } catch (...) {
    stopThreads(group);
    delete group;
    std::lock_guard lock(gGroups.mutex);
    freeSlot(*slotOf(handle));
    out = kUvcGroupNoResource;
    return kUvcNoThreadGroup;
  }
  std::lock_guard lock(gGroups.mutex);
  GroupSlot* slot = slotOf(handle);
  slot->group = group;
  slot->reserved = false;
  return handle;
}

int32_t uvcThreadGroupRun(UvcThreadGroupHandle handle, const UvcThreadJob* job) {
  if (job == nullptr) return 0;
  if (job->context == nullptr || job->run == nullptr ||
      (job->itemCount < 1 && job->split == nullptr))
    return kUvcGroupBadConfig;
  if (handle == kUvcNoThreadGroup) return 0;
  const GroupLease lease(handle);
  UvcThreadGroup* group = lease.group();
  if (group == nullptr) return kUvcGroupBadHandle;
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
    group->stop = group->destroying;
    const int32_t attention = dispatchItems(group, lock, group->firstLevel, -1, job, items, 0, d);
    group->interrupted = d.finished < items;
    group->stop = false;
    // A stop that came when every item had run stops nothing.
    result = attention != 0 && group->interrupted ? attention : d.firstStatus;
    if (result == 0 && group->interrupted) result = kUvcGroupStopped;  // stopped by a destroy
  }
  if (job->finish != nullptr && result == 0) result = job->finish(job->context);
  std::lock_guard lock(group->mutex);
  group->busy = false;
  return result;
}

int32_t uvcThreadGroupInterrupted(UvcThreadGroupHandle handle, int32_t* interrupted) {
  if (handle == kUvcNoThreadGroup || interrupted == nullptr) return 0;
  const GroupLease lease(handle);
  UvcThreadGroup* group = lease.group();
  if (group == nullptr) return kUvcGroupBadHandle;
  std::lock_guard lock(group->mutex);
  *interrupted = group->interrupted ? 1 : 0;
  return 0;
}

int32_t uvcThreadGroupStopping(UvcThreadGroupHandle handle) {
  const GroupLease lease(handle);
  return lease.group() != nullptr && lease.group()->stop.load() ? 1 : 0;
}

int32_t uvcThreadGroupThreads(UvcThreadGroupHandle handle) {
  const GroupLease lease(handle);
  return lease.group() != nullptr ? lease.group()->total : 0;
}

int32_t uvcThreadGroupDestroy(UvcThreadGroupHandle handle) {
  if (handle == kUvcNoThreadGroup) return 0;
  UvcThreadGroup* group = nullptr;
  {
    std::lock_guard lock(gGroups.mutex);
    GroupSlot* slot = slotOf(handle);
    if (slot == nullptr || slot->reserved || slot->group == nullptr) return kUvcGroupBadHandle;
    // Its own thread would wait for itself below.
    if (tlCurrent.group == slot->group) return kUvcGroupNotReady;
    slot->reserved = true;  // no new lease; a second destroy is refused
    group = slot->group;
  }
  {
    // A running job hands out no more items; the items in progress finish.
    std::lock_guard lock(group->mutex);
    group->destroying = true;
    group->stop = true;
  }
  for (;;) {
    {
      std::lock_guard lock(gGroups.mutex);
      GroupSlot* slot = slotOf(handle);
      if (slot->users == 0) {
        freeSlot(*slot);
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  stopThreads(group);
  delete group;
  return 0;
}
