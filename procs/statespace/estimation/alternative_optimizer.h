// The hand-off to the other optimizer, `vxdoltan`: loaded, used and released within one call.
#pragma once

#include <cstdint>

#include "procs/statespace/estimation/optimize_parameters.h"
#include "procs/statespace/estimation/parameter_scaling.h"

namespace ssm {

// Minimizes the hooks' alternative objective over the parameters within their bounds and stores
// the estimates, gradient, covariance, counts and convergence code. 0; kSspOptAltMissing when
// the extension, an instance or the log attachment is missing; kSspOptStartRefused when the
// starting point is refused; kSspOptGradientFailed or kSspOptCovarianceFailed after message
// 5007 or 5008; else the status of the failing call. The optimizer works on the search's
// coordinates; the results are the model's.
int32_t sspOptimizeAlternative(SspContext& context, const SspObjectiveHooks& hooks,
                               SspScaledSearch& search);

}  // namespace ssm
