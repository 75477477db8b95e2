// Host reader-writer locks: shared (mode 0) or exclusive (mode 1), waiting or trying.
// Release needs no mode: the lock knows whether its holder is a writer.
#include <condition_variable>
#include <mutex>
#include <new>

#include "host/platform/host_impl.h"

namespace host {
namespace {

struct Lock {
  HostLock table;  // first: the table pointer is the lock
  std::mutex mutex;
  std::condition_variable changed;
  int64_t readers = 0;
  bool writer = false;
};

Lock* lockOf(HostLock* table) { return reinterpret_cast<Lock*>(table); }

int32_t lockAcquire(HostLock* table, int32_t mode, int32_t wait) {
  Lock* lock = lockOf(table);
  std::unique_lock guard(lock->mutex);
  if (mode != 0) {
    auto free = [&] { return !lock->writer && lock->readers == 0; };
    if (!free()) {
      if (!wait) return 1;
      lock->changed.wait(guard, free);
    }
    lock->writer = true;
  } else {
    auto free = [&] { return !lock->writer; };
    if (!free()) {
      if (!wait) return 1;
      lock->changed.wait(guard, free);
    }
    ++lock->readers;
  }
  return 0;
}

void lockUnlock(HostLock* table) {
  Lock* lock = lockOf(table);
  {
    std::lock_guard guard(lock->mutex);
    if (lock->writer) {
      lock->writer = false;
    } else if (lock->readers > 0) {
      --lock->readers;
    }
  }
  lock->changed.notify_all();
}

void lockRelease(HostLock* table) { delete lockOf(table); }

}  // namespace

HostLock* createLock() {
  auto* lock = new (std::nothrow) Lock;
  if (lock == nullptr) return nullptr;
  lock->table.release = lockRelease;
  lock->table.acquire = lockAcquire;
  lock->table.unlock = lockUnlock;
  return &lock->table;
}

}  // namespace host
