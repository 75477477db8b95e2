// The utility and file services `vxtallow` and `vxbrant`: temporary files for the modules'
// per-step stores and snapshots.
#include "host/host_impl.h"

namespace host {

void registerFileServices(HostImpl&) {}

}  // namespace host
