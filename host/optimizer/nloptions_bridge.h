// The host's bridges that procedures load by name through their ProcHost: today the
// optimizer-options bridge `qorcedar`, which reads the NLOPTIONS statement into an optimizer
// options block.
#pragma once

#include <string_view>

namespace host {

// The entry routine of a built-in bridge, or null for a name that is none.
void* hostBridgeEntry(std::string_view name);

}  // namespace host
