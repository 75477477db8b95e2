// The step's check after the model assembly that every variance the statements fix, as a
// number or as a programming-statement symbol whose value is constant, is zero or positive: a
// negative one ends the step before any data are read, on both run paths.
#pragma once

#include "procs/statespace/frame/step_context.h"

namespace ssm {

// Ends the step with a message that names the component and the value when a used TREND's
// fixed variance, or a diagonal entry of a used STATE block's fixed disturbance, slope or
// initial covariance, is negative. Variances that depend on parameters or follow the data are
// left to the likelihood's own checks.
void sspCheckFixedVariances(SspContext& context);

}  // namespace ssm
