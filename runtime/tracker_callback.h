// The cleanup routine that engine extensions install on their trackers: when a tracker is
// released with objects still registered, each object is destroyed through its own word 2.
// Any object registered on such a tracker must keep its destroy operation in that word. It is
// the model manager's routine, kept in the runtime so that the framework can install it too.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

extern "C" {

// The destroy operation a tracked object keeps in its word 2: the object and the three words
// the tracker handed to the cleanup routine; 0 on success.
typedef int32_t (*MgrTrackedDestroy)(void* object, int64_t a, int64_t b, int64_t c);

// The first words of every object registered on an engine extension's tracker.
struct MgrTrackedObject {
  uint64_t magic;             // word 0
  void* reserved1;            // word 1
  MgrTrackedDestroy destroy;  // word 2
};

// Destroys the object of the tracker entry (its third word) through the object's word 2 with
// the three words; gives that operation's nonzero result, else 0. An entry without an object,
// or an object without a destroy operation, is left alone (0).
int64_t rtTrackerCallback(HostTrackerEntry* entry, int64_t a, int64_t b, int64_t c);

}  // extern "C"
