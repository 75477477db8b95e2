// The custom time-interval service, reached through the named value "_VXJESSAMY_".
#include "host/host_impl.h"

namespace host {

void registerCustomIntervalService(HostImpl&) {}

}  // namespace host
