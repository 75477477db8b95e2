// Starting values of the parameters and the natural bounds of the parameters that the
// components create, set once per step after the system matrices are assembled.
#pragma once

#include "procs/statespace/frame/step_context.h"

namespace ssm {

// PARMS parameters without a value get one from their bounds (also written to their program
// symbol); every component parameter gets the start and bounds of its kind (variances positive,
// damping factors and ARMA coefficients inside the unit interval, VARMA factors and angles within
// their ranges). Ends by copying parmValue into parmInitial.
void sspStartingValues(SspContext& context);

// The start of a PARMS parameter without a value, from its bounds (kSspNoBound: none).
double sspParmStartFromBounds(double lower, double upper);

}  // namespace ssm
