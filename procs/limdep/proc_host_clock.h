// The host's wall clock as the procedure reads it for timings and clock-based seeds.
#pragma once

#include "tidemark/host/abi.h"

namespace limdep {

// Seconds of the host's wall clock (HostServices word 38); 0 when there is no host or the host
// offers no clock, so that a timing taken without one reads as zero elapsed time.
double ldvReadClock(HostServices* host);

}  // namespace limdep
