// The host's wall clock as the procedure reads it.
#include "procs/limdep/proc_host_clock.h"

namespace limdep {

double ldvReadClock(HostServices* host) {
  if (host == nullptr || host->clock == nullptr) return 0.0;
  return host->clock(host);
}

}  // namespace limdep
