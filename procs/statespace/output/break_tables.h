// The break tables of the main run path: for every STATE and TREND item under a break check,
// the summaries of its largest or peak breaks and, on request, the detail tables, from the
// statistics the smoothing stage leaves in the item's declaration.
#pragma once

#include <cstdint>
#include <vector>

#include "procs/statespace/output/break_table_writer.h"
#include "procs/statespace/frame/step_context.h"

namespace ssm {

// The time axis, settings and pool of the BY group for the break writers.
SspBreakRun sspBreakRunOf(SspContext& context);
// The break view of STATE item i or TREND item i of the context.
SspBreakItem sspStateBreakItem(const SspContext& context, int32_t index);
SspBreakItem sspTrendBreakItem(const SspContext& context, int32_t index);

// The break views of every STATE item and every TREND item of the context, for the shared
// writer (sspWriteItemBreakTables: state items first in a BY group).
std::vector<SspBreakItem> sspStateBreakItems(const SspContext& context);
std::vector<SspBreakItem> sspTrendBreakItems(const SspContext& context);

// The overall summary of one STATE item in one form.
void sspTabStateOverallPeaks(SspContext& context, int32_t item);
void sspTabStateOverallLargest(SspContext& context, int32_t item);

}  // namespace ssm
