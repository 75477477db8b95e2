// The EVAL statement of the state space procedure (also EVALUATE, COMPUTE): a named, signed
// linear combination of TREND and COMP components and regression variables, whose estimates
// are reported like a component's.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/statements/declaration_records.h"

namespace ssm {

// Fills `evalDeclCount` and `evalDecls`. 0 when done (also without EVAL statements); every
// refusal issues its message and ends the step.
int32_t sspHandleEval(SspContext& context);

// After the layout: where each term of `eval` lives (the column of a regression term, the
// block and index of a COMP or TREND term), with the coefficients of a COMP or regression term
// named twice merged into its first entry. 0 resolved; 1 a COMP term whose STATE no MODEL uses;
// 3000 a TREND term that no MODEL uses, or a TREND named twice (after message 243).
int32_t sspResolveEval(SspEvalDecl& eval, SspContext& context);

// Reads the items of an EVAL statement as written ("name = 2*a - b*0.5 + c") into the
// statement's slots: 1 the name, 2 the term names in order, 3 the first term's sign code (1
// "+", 2 "-"; absent when no sign is written) and 4 its number (1 when none), 5 and 6 the sign
// codes and numbers of the further terms. A statement that does not follow this form gets a
// message at its place and ends the step as a syntax error.
void sspReadEvalItems(SspContext& context, ProcStatement& statement);

}  // namespace ssm
