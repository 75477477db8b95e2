// The stored-model and scoring paths' view of the residual diagnostics after the final
// smoothing run of a BY group (per response the prediction-error and additive-outlier series
// with their normality and over-time plots), which the shared writers draw
// (output/residual_diagnostics.h).
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/output/residual_diagnostics.h"
#include "procs/statespace/model/run_model.h"

namespace ssm {

// The BY group's results as the diagnostics' input, with the step context's plot requests.
// The filter counts as still diffuse when no response has a prediction at the last time point.
SspNormalityInput sspRunNormalityInput(const SspContext& context, const SspRunModel& run);

}  // namespace ssm
