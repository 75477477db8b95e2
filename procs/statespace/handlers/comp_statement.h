// The COMP (COMPONENT, RTERM) statement handler: one SspCompDecl per statement, a linear
// combination of the elements of a STATE block or a TREND's state.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/handler_rules.h"

namespace ssm {

// 0; errors end the step.
int32_t sspHandleComp(SspContext& context);

// Whether `symbol` names the state of a TREND: a TREND name followed by "_STATE_" (the suffix in
// any letter case).
bool sspIsTrendStateName(const HostProgramSymbol* symbol, const SspSymbolList& trendNames);

}  // namespace ssm
