// The DEPLAG statement handler (lagged responses with their coefficients, one SspDeplagDecl per
// statement) and the lag index that connects the DEPLAG declarations with the MODEL responses.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/handler_rules.h"

namespace ssm {

// 0; errors end the step. Without DEPLAG statements the declarations stay null.
int32_t sspHandleDeplag(SspContext& context);

// Builds the context's deplagIndex from the DEPLAG declarations and the MODEL responses (after
// the MODEL handler); nothing without DEPLAG declarations. Errors end the step.
void sspBuildDeplagIndex(SspContext& context);

// The debug listing of the DEPLAG declarations in the step's log: per declaration its name,
// response and lag terms, per term its lags, coefficient symbols or values and the number of
// estimated coefficients.
void sspDumpDeplag(ProcHost* host, const SspDeplagDecl* decls, int32_t count);

}  // namespace ssm
