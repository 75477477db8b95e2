// The PARMS statements' second pass, after the state vector layout: which declared names are
// parameters of the model, their bounds, and the whole parameter vector the estimation works on
// (the PARMS parameters first, then the parameters the components create).
#pragma once

#include <cstdint>
#include <limits>

#include "procs/statespace/frame/step_context.h"

namespace ssm {

// The bound of a parameter that has none.
inline constexpr double kSspNoBound = std::numeric_limits<double>::max();

// Keeps in `parmSymbols` the PARMS names that a model component refers to (the others are left
// out after message 62), reads their bounds from LOWER= and UPPER=, and allocates the parameter
// arrays: parmValue (elementValues is its component part), parmInitial, parmLower, parmUpper,
// parmGradient, parmCovariance, the derivative blocks and the component-parameter table; sets
// parmsParmCount, componentParmCount and parmCount (and the layout's counts to match). Returns
// 0; list sizes that disagree, or a lower bound above its upper bound, end the step after
// message 222 (3000); compile errors end it with 1012.
int32_t sspParseParmsStatement(SspContext& context);

}  // namespace ssm
