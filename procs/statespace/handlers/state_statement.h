// The STATE statement handler: one SspStateDecl per STATE statement, with the block's width,
// its transition, disturbance and initial covariances, initial state, diffuse loadings, state
// input and the predefined structures of TYPE=.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/handler_rules.h"

namespace ssm {

// 0; errors (also VARMA with P(I) and Q(I), and an A1= symbol list of the wrong length) end the
// step after their message.
int32_t sspHandleState(SspContext& context);

// Parts of the handler's work on one statement and its record.
int32_t sspStateKind(const SspHandlerScope& scope, const ProcStatement& statement,
                     SspStepAlloc& arena, SspStateDecl& record);
int32_t sspStateCov1(const SspHandlerScope& scope, const ProcStatement& statement,
                     SspStepAlloc& arena, SspStateDecl& record);
int32_t sspStateW(const SspHandlerScope& scope, const ProcStatement& statement, SspStepAlloc& arena,
                  SspStateDecl& record);

// The strictly-lower pattern of order m.
void sspInitLowerPattern(SspLowerPattern& pattern, int32_t m, SspStepAlloc& arena);
// Sorts ascending in place.
void sspSortValues(double* values, int32_t count);

}  // namespace ssm
