// The sort service of procedure steps: a stable external merge sort of the fixed-width records
// of a utility file, holding a bounded number of records in memory (runs on utility files,
// merged at most 64 at a time).
#pragma once

#include <cstdint>

#include "host/data/utility_files.h"
#include "host/data/value_order.h"
#include "tidemark/host/step_services_abi.h"

namespace host {

// 0, or a negative kSort status. Run files come from `folder` and are deleted before return.
int32_t runSortJob(UtilityFolder& folder, const HostSortJob& job);

}  // namespace host
