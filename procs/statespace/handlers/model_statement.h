// The MODEL statement of the state space procedure: one equation per statement, a response and
// its terms (components declared by earlier statements and regression variables), with its
// PRINT= choices and the DISTRIBUTE or ACCUMULATE form of the response.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/statements/declaration_records.h"

namespace ssm {

// Fills `modelCount`, `modelDecls`, `modelTermLists` and `responseSymbols`. Always 0 when it
// returns; every refusal issues its message and ends the step.
int32_t sspHandleModel(SspContext& context);

}  // namespace ssm
