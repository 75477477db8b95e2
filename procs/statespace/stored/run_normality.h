// The residual diagnostics of the stored-model and scoring paths after the final smoothing run
// of a BY group: per response the prediction-error and additive-outlier series with their
// normality and over-time plots, then the whole-state shock statistic against chi-square
// reference levels. The main path's writers draw them; these read the run model.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/output/residual_diagnostics.h"
#include "procs/statespace/stored/run_model.h"

namespace ssm {

// The BY group's results as the diagnostics' input, with the step context's plot requests.
// The filter counts as still diffuse when no response has a prediction at the last time point.
SspNormalityInput sspRunNormalityInput(const SspContext& context, const SspRunModel& run);

// The drivers call this once per BY group after the smoothing run (when the host draws
// graphs). Nothing when plots are off or none of the residual, outlier and shock plots is
// asked for.
void sspTabPredErrorNormalityB(SspContext& context, const SspRunModel& run);

// ResidualTable and StandardizedResidualTable of response i with their plots: 0 when done or
// not asked for, 1 after message 2011 (the filter was still diffuse, or every value missing).
int32_t sspTabResidualB(SspContext& context, const SspRunModel& run, int32_t i);
int32_t sspTabStdResidualB(SspContext& context, const SspRunModel& run, int32_t i);

// MaximalShockTable and MaximalShockPlot when the shock plot is asked for, the results hold
// shock statistics and the group has two time points or more.
void sspTabMaxShockPlotB(SspContext& context, const SspRunModel& run);

}  // namespace ssm
