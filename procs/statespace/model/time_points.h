// The rows of a BY group's time points: with ID values the time-point table of the data
// loading, else one row per time point.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"

namespace ssm {

// Whether the BY group has ID values.
bool sspHasIdValues(const SspContext& context);
// The first row of time point t: from the time-point table with ID values, else t.
int64_t sspFirstRowOfTime(const SspContext& context, int32_t t);

}  // namespace ssm
