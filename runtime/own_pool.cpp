// An extension's object made in a pool of its own (see own_pool.h).
#include "runtime/own_pool.h"

#include "runtime/messages.h"
#include "tidemark/host/creation_records.h"

void* rtAllocateInOwnPool(HostServices* host, const char* poolName, int64_t bytes,
                          HostMessageSink* sink, HostPool** pool) {
  *pool = nullptr;
  if (host == nullptr || host->createPool == nullptr) return nullptr;
  const HostPoolAttributes attributes = hostPoolAttributes();
  HostPool* made = host->createPool(host, &attributes, nullptr, poolName);
  void* object = made != nullptr ? made->allocate(made, bytes, kPoolZeroFill) : nullptr;
  // One branch serves both failures: a pool that was made but could not supply the block is
  // released here, since the caller never receives it. `*pool` is set only once the object exists,
  // so it stays null on this path.
  if (object == nullptr) {
    if (sink != nullptr) rtReportStatus(sink, 4, static_cast<int32_t>(kHostStatusNoMemory));
    if (made != nullptr) made->release(made);
    return nullptr;
  }
  *pool = made;
  return object;
}
