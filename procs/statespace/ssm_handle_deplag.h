// The DEPLAG statement handler (lagged responses with their coefficients, one SspDeplagDecl per
// statement) and the lag index that connects the DEPLAG declarations with the MODEL responses.
#pragma once

#include <cstdint>

#include "procs/statespace/ssm_decl_components.h"
#include "procs/statespace/ssm_handler_rules.h"

namespace ssm {

// 0; errors end the step. Without DEPLAG statements the declarations stay null.
int32_t sspHandleDeplag(const SspHandlerScope& scope, SspComponentDecls& decls);

// Builds decls.deplagIndex from the DEPLAG declarations and the MODEL responses (after the
// MODEL handler); nothing without DEPLAG declarations. Errors end the step.
void sspBuildDeplagIndex(const SspHandlerScope& scope, const SspModelResponses& models,
                         SspComponentDecls& decls);

}  // namespace ssm
