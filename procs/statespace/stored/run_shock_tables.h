// The additive-outlier and maximal-shock summaries of the stored-model and scoring paths, from
// the per-time results of the final filter and smoother runs. The main path's writer draws
// them; these read the run model.
#pragma once

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/output/shock_summaries.h"
#include "procs/statespace/model/run_model.h"

namespace ssm {

// The BY group's results as the summary writer's input: the run's item model gives the time
// layout (offsets, the first observation row of every time point), the results the statistics,
// the step context the significance levels and row limits; no shock statistics when the time
// layout does not cover their time points. The shock summary lists the largest statistics
// without the peak selection. The drivers write AOSummary for every BY group after the final
// filter and smoother runs, and MaximalShockSummary when the results were asked for it
// (SspRunResults::wantShockSummary), with the shared writers (output/shock_summaries.h).
SspShockSummaryInput sspRunShockSummaryInput(const SspContext& context, const SspRunModel& run);

}  // namespace ssm
