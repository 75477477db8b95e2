// How the optimization of a BY group of the state space procedure ended (ConvergenceStatus) and
// the optimizer's iterations (IterationHistory) from the nodes the optimizer's iteration
// callback records (SspIterationNode).
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/optimization/optimize_parameters.h"

namespace ssm {

// ConvergenceStatus of both run paths for status code s and the iteration count m: the table,
// or under the no-print option the same message in the log. Returns 0.
int32_t sspReportConvergence(const SspContext& context, int32_t s, int32_t m);

// The log's warning of both run paths that the search stopped before it converged (status code
// s, nonzero): the estimates shown are those it stopped at. Nothing for s = 0.
void sspWarnNotConverged(const SspContext& context, int32_t s);

// The reason text of ConvergenceStatus for status code s (0 to 3) and the count recorded with
// it; under the no-print option the same message goes to the log. Returns 0.
int32_t sspTabConvergenceStatus(SspContext& context);

// IterationHistory: one row per node in iteration order with the change of the objective from
// the row before (missing for the first row and wherever an objective is not finite). Written
// whether or not the no-print option is set.
void sspTabIterationHistory(SspContext& context);

}  // namespace ssm
