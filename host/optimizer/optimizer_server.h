// The bridges of interface 3: the optimizer server `qorcedar` and the optimization printing
// service `qorbirch`, whose entries (OptimizerBridgeEntry, tidemark/host/qorcedar_abi.h) a
// procedure reaches through ProcHost words 85 and 81.
#pragma once

#include <string_view>
#include <vector>

#include "host/optimizer/minimisation_techniques.h"
#include "tidemark/host/qorcedar_abi.h"

namespace host {

// The interface-3 entry of a bridge, or null for a name that has none.
void* hostServerBridgeEntry(std::string_view name);

// The iteration history of the server's last run (null for a block without a server).
const std::vector<optserver::IterationRecord>* serverHistory(OptimizerServerBlock* block);

}  // namespace host
