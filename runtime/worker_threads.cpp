// Worker threads from the host's thread-pool service: load the service, make a pool of the
// asked size, queue tasks on it, and release both when the tasks have ended.
#include "runtime/worker_threads.h"

#include "tidemark/host/service_loading.h"

int32_t rtWorkersStart(RtWorkerThreads& workers, HostServices* host, int32_t count,
                       HostMessageSink* sink) {
  workers = {};
  if (host == nullptr || host->loadExtension == nullptr || count < 1)
    return static_cast<int32_t>(kHostStatusInvalid);
  auto* service = hostLoadService<ThreadPoolService>(host, kHostThreadPoolService, sink);
  if (service == nullptr) return static_cast<int32_t>(kHostStatusNoMemory);
  HostThreadPool* pool = service->createPool(service, count, sink);
  // A pool that started fewer threads than asked would leave tasks waiting for one another.
  if (pool == nullptr || pool->threadCount(pool) < count) {
    if (pool != nullptr) pool->release(pool);
    service->release(service);
    return static_cast<int32_t>(kHostStatusNoMemory);
  }
  workers.service = service;
  workers.pool = pool;
  return 0;
}

int32_t rtWorkersSubmit(RtWorkerThreads& workers, HostTaskEntry entry, void* task) {
  if (workers.pool == nullptr) return static_cast<int32_t>(kHostStatusInvalid);
  return workers.pool->submit(workers.pool, entry, static_cast<TaskRecord*>(task), 0, 0, nullptr);
}

void rtWorkersJoin(RtWorkerThreads& workers) {
  if (workers.pool != nullptr) workers.pool->release(workers.pool);
  if (workers.service != nullptr) workers.service->release(workers.service);
  workers = {};
}
