// The host's wall clock and its information queries as the procedure reads them.
#include "procs/limdep/frame/host_clock.h"
#include "procs/limdep/frame/host_thunks.h"

#include "tidemark/host/system_info_abi.h"

namespace limdep {
namespace {

// Reads the clock and the system information through the host. The clock goes through hostClock,
// which marks its service group, while both information queries share systemQuery, which calls the
// host's entry directly, marks no group and gives kHostStatusInvalid when the host, entry or
// buffer is null.
int32_t systemQuery(HostServices* host, int32_t kind, void* buffer, uint32_t flags) {
  if (host == nullptr || host->statusAfterTrap == nullptr || buffer == nullptr)
    return static_cast<int32_t>(kHostStatusInvalid);
  return host->statusAfterTrap(kind, buffer, flags);
}

}  // namespace

double ldvReadClock(HostServices* host) {
  return hostClock(host);
}

int32_t ldvQuerySystemInfo(HostServices* host, void* buffer200) {
  return systemQuery(host, kHostQuerySystemInfo, buffer200, kHostQuerySystemFlags);
}

int32_t ldvQueryProcessorInfo(HostServices* host, void** buffer45) {
  return systemQuery(host, kHostQueryProcessorInfo, buffer45, kHostQueryProcessorFlags);
}

}  // namespace limdep
