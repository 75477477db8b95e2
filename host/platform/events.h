// The wait behind the context's word 14: blocks until one (or all) of the events is
// signalled or the time-out in milliseconds passes (-1: no time-out). Gives 0 or 1 (timed out).
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

namespace host {
int32_t waitForEvents(int64_t count, HostEvent** events, bool waitAll, int64_t timeoutMs);
}  // namespace host
