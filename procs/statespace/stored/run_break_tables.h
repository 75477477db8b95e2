// The break tables of the stored-model and scoring paths: the same tables as the main path's,
// from the break statistics the final or scoring run keeps in the run model's results
// (`SspRunResults::stateBreaks`, `trendBreaks`, in the model's item order) and the items,
// time axis and ID description of the run model. Output, the no-print option and the
// summaries' settings come from the procedure context.
#pragma once

#include <cstdint>
#include <vector>

#include "procs/statespace/output/break_table_writer.h"
#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/model/run_model.h"

namespace ssm {

// The time axis of the run's BY group (its first observation row per time point from the values
// per time point), the settings and the BY pool; and the break views of every STATE item and
// every TREND item of the run model, for the shared writer (sspWriteItemBreakTables).
SspBreakRun sspRunBreakRun(SspContext& context, const SspRunModel& run);
std::vector<SspBreakItem> sspRunStateBreakItems(const SspRunModel& run);
std::vector<SspBreakItem> sspRunTrendBreakItems(const SspRunModel& run);

}  // namespace ssm
