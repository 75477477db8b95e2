// The debug listing of the state space procedure (DBCHECK MODE= above 0): the parameter values,
// the system matrices at the first time point and their derivatives by every parameter, each
// as a matrix output.
#pragma once

#include "procs/statespace/frame/step_context.h"

namespace ssm {

void sspDebugDumpParms(SspContext& context);

}  // namespace ssm
