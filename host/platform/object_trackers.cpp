// Host trackers: a registry of the objects an extension created. Objects unregister when they
// are destroyed; releasing the tracker hands every object still registered to the cleanup
// routine, newest first, so nothing an extension made outlives it.
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "host/platform/host_impl.h"

namespace host {
namespace {

struct Tracker {
  HostTracker table;  // first: the table pointer is the tracker
  std::string name;
  std::mutex mutex;
  int64_t nextHandle = 1;
  std::map<int64_t, HostTrackerEntry> entries;
  HostTrackerCleanup cleanup = nullptr;
};

Tracker* trackerOf(HostTracker* table) { return reinterpret_cast<Tracker*>(table); }

int64_t trackerRegister(HostTracker* table, int64_t, int64_t, void* object, void* outWord, int64_t,
                        int64_t, int32_t* status) {
  Tracker* tracker = trackerOf(table);
  std::lock_guard guard(tracker->mutex);
  const int64_t handle = tracker->nextHandle++;
  tracker->entries[handle] = HostTrackerEntry{table, handle, object, outWord};
  if (status != nullptr) *status = 0;
  return handle;
}

int32_t trackerInstallCleanup(HostTracker* table, int64_t, HostTrackerCleanup routine) {
  Tracker* tracker = trackerOf(table);
  std::lock_guard guard(tracker->mutex);
  tracker->cleanup = routine;
  return 0;
}

int32_t trackerUnregister(HostTracker* table, int64_t, int64_t handle, void*) {
  Tracker* tracker = trackerOf(table);
  std::lock_guard guard(tracker->mutex);
  return tracker->entries.erase(handle) == 1 ? 0 : static_cast<int32_t>(kHostStatusInvalid);
}

void trackerRelease(HostTracker* table) {
  Tracker* tracker = trackerOf(table);
  // The cleanup may unregister the object it destroys: take entries out one at a time.
  for (;;) {
    HostTrackerEntry entry;
    {
      std::lock_guard guard(tracker->mutex);
      if (tracker->entries.empty()) break;
      auto newest = std::prev(tracker->entries.end());
      entry = newest->second;
      tracker->entries.erase(newest);
    }
    if (tracker->cleanup != nullptr) tracker->cleanup(&entry, 0, 0, 0);
  }
  delete tracker;
}

}  // namespace

HostTracker* createTracker(std::string name) {
  auto* tracker = new (std::nothrow) Tracker;
  if (tracker == nullptr) return nullptr;
  tracker->table.release = trackerRelease;
  tracker->table.registerObject = trackerRegister;
  tracker->table.installCleanup = trackerInstallCleanup;
  tracker->table.unregisterObject = trackerUnregister;
  tracker->name = std::move(name);
  return &tracker->table;
}

}  // namespace host
