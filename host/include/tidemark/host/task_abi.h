// Binary interface of the host's thread-pool service `vxgossam` and its timer service
// `vxhalyard`, two sibling extensions loaded through host word 9. A pool runs submitted tasks
// on its worker threads; the submitter supplies the routine that runs a task (it guards the
// task with its own trap frame and counts it down), so the pool knows nothing of the task's
// record beyond its address. Word N of a table sits at byte offset 8N.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

extern "C" {

struct TaskRecord;
struct HostThreadPool;

// What a worker calls for each task: (task, null).
typedef void (*HostTaskEntry)(TaskRecord* task, void* unused);

// A pool of worker threads. Tasks start in the order they were submitted.
struct HostThreadPool {
  void* reserved0;
  void* reserved1;
  void (*release)(HostThreadPool* pool);  // word 2: waits for the queued tasks, then stops
  // word 3: queues the task; the worker calls entry(task, null). 0, or kHostStatusNoMemory
  // (the task is then not run and the caller must count it down itself).
  int32_t (*submit)(HostThreadPool* pool, HostTaskEntry entry, TaskRecord* task, int64_t zero,
                    int64_t zero2, HostMessageSink* journal);
  int32_t (*threadCount)(HostThreadPool* pool);  // word 4
};

// The service `vxgossam` (its first words are an extension header).
struct ThreadPoolService {
  uint64_t magic;                               // word 0: kExtensionMagic
  const char* name;                             // word 1: "vxgossam"
  void (*release)(ThreadPoolService* service);  // word 2
  ExtensionVersionQuery interfaceVersion;       // word 3
  ExtensionVersionQuery componentVersion;       // word 4
  void* reserved5[4];
  // word 9: a pool of `threads` workers (below 1: one per processor); null when no thread
  // can be started (reported through the sink).
  HostThreadPool* (*createPool)(ThreadPoolService* service, int32_t threads, HostMessageSink* sink);
};

// The service `vxhalyard`: a monotonic clock.
struct TimerService {
  uint64_t magic;                          // word 0: kExtensionMagic
  const char* name;                        // word 1: "vxhalyard"
  void (*release)(TimerService* service);  // word 2
  ExtensionVersionQuery interfaceVersion;  // word 3
  ExtensionVersionQuery componentVersion;  // word 4
  void* reserved5[4];
  // word 9: the time since an arbitrary fixed start, as whole seconds and the microseconds
  // beyond them.
  void (*now)(TimerService* service, int64_t* seconds, int64_t* microseconds);
};

}  // extern "C"

TM_PIN_WORD(HostThreadPool, release, 2);
TM_PIN_WORD(HostThreadPool, submit, 3);
TM_PIN_WORD(HostThreadPool, threadCount, 4);
TM_PIN_WORD(ThreadPoolService, release, 2);
TM_PIN_WORD(ThreadPoolService, createPool, 9);
TM_PIN_WORD(TimerService, release, 2);
TM_PIN_WORD(TimerService, now, 9);
