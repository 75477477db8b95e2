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

}  // namespace ssm
