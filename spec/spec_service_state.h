// The private state of a SpecService and the helpers its files share: the optional lock taken
// for every registry operation, and the lookup of upper-cased names in the registry tree. The
// handle, its table and its state are one zero-filled allocation from the extension pool.
#pragma once

#include <cstdint>

#include "spec/spec_service.h"

struct SpecServiceState {
  SpecServiceOptions options;
  HostServices* host;
  ExtensionHeader* extension;
  HostPool* pool;  // the service pool: entries and nodes
  int64_t trackerHandle;
  HostMessageSink* journal;         // in use: the options' journal or the one made here
  HostMessageSink* createdJournal;  // made here, or null
  HostTranscoder* transcoder;       // in use
  HostLock* lock;                   // locked services only
  RtTaggedWord nodeCounter;         // names of the nodes of a service that keeps no names
  HostContainer* registry;          // the ordering rule of the registry tree (key 16 bytes in)
  void* registryRoot;
  uint8_t clearing;
};

struct SpecServiceObject {
  SpecService service;
  SpecServiceTable table;
  SpecServiceState state;
};

inline SpecServiceState* specServiceStateOf(SpecService* service) {
  return service != nullptr && service->magic == kExtensionMagic && service->table != nullptr
             ? service->table->state
             : nullptr;
}

namespace spec_service {

// Holds the service's lock (when it has one) for a scope; a lock that cannot be taken leaves
// held() false.
class RegistryLock {
 public:
  explicit RegistryLock(const SpecServiceState* state) : lock_(state->lock) {
    held_ = lock_ == nullptr || lock_->acquire(lock_, 1, 1) == 0;
  }
  ~RegistryLock() {
    if (held_ && lock_ != nullptr) lock_->unlock(lock_);
  }
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;
  bool held() const { return held_; }

 private:
  HostLock* lock_;
  bool held_ = false;
};

// Copies a name of 1 to 32 units into `upper` upper-cased; false for a missing or bad name.
bool upperName(const char16_t* name, int64_t length, char16_t (&upper)[32]);

// The entry registered under an upper-cased name, or null.
SpecRegistryEntry* findEntry(SpecServiceState* state, const char16_t* upper, int32_t length);

// Destroys every registered node (their blocks stay with the service pool) and forgets them.
void destroyAllNodes(SpecServiceState* state);

}  // namespace spec_service
