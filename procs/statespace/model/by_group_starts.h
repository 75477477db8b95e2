// The BY groups of the input data set: where each one starts and the text that heads its tables
// and graphs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/statespace/frame/step_context.h"

namespace ssm {

// The first row of each BY group of the input data set and, last, the row count (one group of
// all rows without BY variables; none without data). Empty with *failed set when the host
// refuses the BY order.
std::vector<int64_t> sspByGroupStarts(SspContext& context, bool* failed);
// "x=1 y=a": the BY variables' values in the group that starts at `firstRow` (empty without
// BY variables), the text every table and graph of that group is headed by.
std::string sspByGroupText(const SspContext& context, int64_t firstRow);

}  // namespace ssm
