// A fixed set of worker threads taken from the host's thread-pool service (`vxgossam`): every
// caller that needs threads of its own starts them here, so that threads are made by one pool.
// Each submitted task starts on a thread of its own when no more tasks than threads are
// submitted; the join waits for every task, then gives the threads back.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"
#include "tidemark/host/task_abi.h"

struct RtWorkerThreads {
  ThreadPoolService* service = nullptr;
  HostThreadPool* pool = nullptr;
};

// Starts exactly `count` threads through `host`'s loader. 0; kHostStatusInvalid for a null
// host or a count below 1; kHostStatusNoMemory when the service or that many threads cannot be
// had (reported through the sink by the service; nothing is then held).
int32_t rtWorkersStart(RtWorkerThreads& workers, HostServices* host, int32_t count,
                       HostMessageSink* sink);

// Queues entry(task, null) on the workers. 0, or the pool's status (the task is then not run).
int32_t rtWorkersSubmit(RtWorkerThreads& workers, HostTaskEntry entry, void* task);

// Waits for every submitted task to end, then releases the threads and the service. Nothing
// for workers that were not started.
void rtWorkersJoin(RtWorkerThreads& workers);
