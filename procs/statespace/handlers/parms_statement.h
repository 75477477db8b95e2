// The PARMS statement of the state space procedure (also PARM, PARAMETERS, PARAMETER), first
// pass: the list of parameter symbols that the programming statements use. The parameters'
// values and bounds are read later, with the estimation.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"

namespace ssm {

// Fills `parmSymbols` and marks every parameter as a declared name. 0, or -1 when the list
// ends with another number of entries than the names given; refusals issue their message and
// end the step.
int32_t sspCollectParms(SspContext& context);

}  // namespace ssm
