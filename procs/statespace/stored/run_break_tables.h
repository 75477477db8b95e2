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

// The time axis of the run's BY group (its first observation row per time point from the
// values per time point), the settings and the BY pool.
SspBreakRun sspBreakRunOfB(SspContext& context, const SspRunModel& run);
// The break view of STATE item i or TREND item i of the run model.
SspBreakItem sspStateBreakItemB(const SspRunModel& run, int32_t index);
SspBreakItem sspTrendBreakItemB(const SspRunModel& run, int32_t index);

void sspTabStateBreaksB(SspContext& context, const SspRunModel& run);
void sspTabTrendBreaksB(SspContext& context, const SspRunModel& run);

void sspTabStateOverallPeaksB(SspContext& context, const SspRunModel& run, int32_t item);
void sspTabStateOverallLargestB(SspContext& context, const SspRunModel& run, int32_t item);
void sspTabStateElementPeaksB(SspContext& context, const SspRunModel& run, int32_t item);
void sspTabStateElementLargestB(SspContext& context, const SspRunModel& run, int32_t item);
void sspTabTrendOverallPeaksB(SspContext& context, const SspRunModel& run, int32_t item);
void sspTabTrendOverallLargestB(SspContext& context, const SspRunModel& run, int32_t item);
void sspTabTrendElementPeaksB(SspContext& context, const SspRunModel& run, int32_t item);
void sspTabTrendElementLargestB(SspContext& context, const SspRunModel& run, int32_t item);

}  // namespace ssm
