// Wait objects, host-started threads and the wall clock behind host words 36 to 38 and the
// context's word 15. A wait object is clear or signalled with a status; a thread runs one
// routine under a base trap frame of its own and signals its end object when the routine ends.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

namespace host {

// Null when it cannot be made.
HostWaitObject* createWaitObject(bool signalled);
// The index of the first signalled object in list order, or `count` when none was signalled
// within `timeoutMs` milliseconds (-1: no limit).
int64_t waitAnyObject(int64_t count, HostWaitObject* const* objects, int64_t timeoutMs);
// Null when the routine is missing or no thread can be started.
HostThread* startHostThread(const HostThreadStart& start);
// Seconds of wall-clock time since the epoch.
double wallClockSeconds();

}  // namespace host
