// The host's wall clock and its system and processor information as the procedure reads them
// for timings and clock-based seeds.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

namespace limdep {

// Seconds of the host's wall clock (HostServices word 38); 0 when there is no host or the host
// offers no clock, so that a timing taken without one reads as zero elapsed time.
double ldvReadClock(HostServices* host);

// The host's system query (word 33) with kind 8 and flags 0x10000000 into a buffer of 200
// bytes (a HostSystemInfo: word 5 is the tick counter seeds mix with the clock); the host's
// status, kHostStatusInvalid without a host or a query.
int32_t ldvQuerySystemInfo(HostServices* host, void* buffer200);

// The same query with kind 16 and flags 0x10200000 into 45 pointers: entry 43 leads to the
// processor's identification record (a HostProcessorInfo) or is null.
int32_t ldvQueryProcessorInfo(HostServices* host, void** buffer45);

}  // namespace limdep
