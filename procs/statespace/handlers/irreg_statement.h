// The IRREGULAR statement handler: one SspIrregDecl per statement, a white-noise term with one
// variance (fixed, computed by the program, or estimated).
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/handler_rules.h"

namespace ssm {

// 0; errors end the step.
int32_t sspHandleIrreg(SspContext& context);

}  // namespace ssm
