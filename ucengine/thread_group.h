// The extension's thread group: worker threads arranged in levels that run the items of a job
// (the bootstrap's chunks) in parallel, while the caller waits and polls the run's attention
// callback so that a user interrupt stops the job. An item may run a job of its own on the
// threads its thread leads in the next level. The threads come from the host's thread pool;
// locks and condition variables are the standard library's.
#pragma once

#include <cstdint>

#include "ucengine/pelt_records.h"

// A group is named by a handle, never by its address: the handle is a slot of the module's
// table of groups and that slot's generation, which changes when the group is destroyed. A
// handle kept past its group's destroy (or one that never named a group) matches no slot, so
// it is refused with kUvcGroupBadHandle without anything being read through it.
using UvcThreadGroupHandle = uint64_t;
inline constexpr UvcThreadGroupHandle kUvcNoThreadGroup = 0;

struct UvcThreadGroupConfig {
  // Levels: counts increase, and every count but the last is a multiple of the one before.
  // A thread of level l leads count(l + 1) / count(l) threads of level l + 1, itself included
  // (the remainder of the last count goes one extra thread at a time to the first leaders).
  int32_t levelCount;              // at least 1
  const int32_t* threadCounts;     // per level; the last is the group's thread total
  int32_t pollInterval;            // ms between attention polls; 0 gives 100
  void* attentionSource;           // not used by this build: the callback is polled
  UvcAttentionCallback attention;  // non-zero result: stop
  void* attentionContext;
};

struct UvcThreadJob {
  void* context;  // required
  int32_t itemCount;
  // Gives the item count when present (overrides itemCount); non-zero status ends the job.
  int32_t (*split)(void* context, int32_t* itemCount);
  // Runs one item; required.
  int32_t (*run)(UvcThreadGroupHandle group, int32_t thread, int32_t item, void* context);
  int32_t (*finish)(void* context);
  uint8_t trapGuard;  // run every item under a trap frame (a trap ends the item with 3)
};

// Statuses of the thread group.
enum : int32_t {
  kUvcGroupNoResource = 1,
  kUvcGroupItemTrapped = 3,
  kUvcGroupNotReady = 4,  // busy with a job of another caller; or destroyed from its own thread
  kUvcGroupBadConfig = 7,
  kUvcGroupBadHandle = 8,
  kUvcGroupNoLevel = 9,  // a nested job with no level below the running item
  kUvcGroupStopped = 10,
};

// A new group with its threads started, or kUvcNoThreadGroup (status in *status: 7 bad
// configuration, 1 no memory, no thread or no free slot in the table of groups).
UvcThreadGroupHandle uvcThreadGroupCreate(const UvcThreadGroupConfig* config, int32_t* status);
// Runs the job's items on the group's first-level threads and waits for them, polling the
// attention callback. Called from inside an item running on a group thread, runs the items on
// the threads that thread leads in the next level, the calling thread among them (9 when there
// is no level below; 10 when the group was asked to stop before every item ran). Returns the
// first non-zero status of the items, the attention or the finish callback, or 0. A stopped
// job leaves the group ready for the next one.
int32_t uvcThreadGroupRun(UvcThreadGroupHandle group, const UvcThreadJob* job);
// *interrupted = 1 when the last job stopped before every item ran; 0 otherwise.
int32_t uvcThreadGroupInterrupted(UvcThreadGroupHandle group, int32_t* interrupted);
// 1 while the running job has been asked to stop (items in progress may end early); any
// thread may ask. 0 for a handle that names no group.
int32_t uvcThreadGroupStopping(UvcThreadGroupHandle group);
// The group's thread total; 0 for a handle that names no group.
int32_t uvcThreadGroupThreads(UvcThreadGroupHandle group);
// Stops the threads and frees the group; 0 for kUvcNoThreadGroup. 8 for a handle that names no
// live group: one destroyed before, or never a group. A job still running on the group is asked
// to stop and the destroy waits for it to end; a destroy from one of the group's own threads is
// refused with 4.
int32_t uvcThreadGroupDestroy(UvcThreadGroupHandle group);
