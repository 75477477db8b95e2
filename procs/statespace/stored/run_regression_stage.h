// The regression estimate tables of a stored-model BY group evaluated at fixed parameters: the
// regression layout of the run (per response its regressors and first augmented column, per
// STATE item its augmented columns and forms) with the filter pass's augmented estimates, handed
// to the stored-path regression table writer.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/model/run_model.h"

namespace ssm {

// Writes RegressionEstimates, FixedStateEstimates and StateRegressionEstimates from the last
// filter pass of the run. Always 0; nothing when the pass left no augmented estimates.
int32_t sspTabRunRegressionEstimates(SspContext& context, const SspRunModel& run);

}  // namespace ssm
