// The OUTPUT statement of the state space procedure (also FOR, FORECAST): the OUT=, OUTSTATE$=
// and OUTDELTA$= data sets, the confidence level, and the switches and limits of the
// maximal-shock, PRESS, break and additive-outlier summaries.
#pragma once

#include <cstdint>

#include "procs/statespace/ssm_context.h"

namespace ssm {

// Fills `outputDecl` and the OUTPUT settings of the context. 0, or 3000 after message 110 when
// the step has more than one OUTPUT statement (then nothing of them is recorded).
int32_t sspHandleOutput(SspContext& context);

}  // namespace ssm
