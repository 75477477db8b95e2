// The OUTPUT statement of the state space procedure (also FOR, FORECAST): the OUT=, OUTSTATE$=
// and OUTDELTA$= data sets, the confidence level, and the switches and limits of the
// maximal-shock, PRESS, break and additive-outlier summaries.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"

namespace ssm {

// Fills `outputDecl` and the OUTPUT settings of the context; 0. More than one OUTPUT statement
// gives message 110 and ends the step (3000) with nothing of them recorded.
int32_t sspHandleOutput(SspContext& context);

}  // namespace ssm
