// The break tables of the stored-model and scoring paths: the same tables as the main path's,
// from the break statistics the final or scoring run keeps in the run model's results
// (`SspRunResults::stateBreaks`, `trendBreaks`, in the model's item order) and the items,
// time axis and ID description of the run model. Output, the no-print option and the
// summaries' settings come from the procedure context.
#pragma once

#include <cstdint>

#include "procs/statespace/output/break_table_writer.h"
#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/stored/run_model.h"

namespace ssm {

// Every STATE item's, and every TREND item's, break tables (the main path's writers over the
// run model's items, time axis and ID description).
void sspTabStateBreaksB(SspContext& context, const SspRunModel& run);
void sspTabTrendBreaksB(SspContext& context, const SspRunModel& run);

}  // namespace ssm
