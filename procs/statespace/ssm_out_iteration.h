// How the optimization of a BY group of the state space procedure ended (ConvergenceStatus) and
// the optimizer's iterations (IterationHistory), with the node the optimizer's iteration
// callback records for each iteration.
#pragma once

#include <cstdint>

#include "procs/statespace/ssm_context.h"

namespace ssm {

// One iteration of the optimizer (56 bytes, zero-filled, from the BY-group pool). The context's
// iterationList points at the first node; `next` leads to the later ones.
struct SspOptIterationNode {
  SspOptIterationNode* next;
  SspOptIterationNode* previous;
  SspOptIterationNode* first;
  int32_t iteration;
  int32_t reserved;  // a second word of the optimizer's iteration record
  int32_t functionCalls;
  double objective;    // the log likelihood (the optimizer's value with its sign reversed)
  double maxGradient;  // the largest gradient element
};
static_assert(sizeof(SspOptIterationNode) == 56);

// The reason text of ConvergenceStatus for status code s (0 to 3) and the count recorded with
// it; under the no-print option the same message goes to the log. Returns 0.
int32_t sspTabConvergenceStatus(SspContext& context);

// IterationHistory: one row per node in iteration order with the change of the objective from
// the row before (missing for the first row and wherever an objective is not finite). Written
// whether or not the no-print option is set.
void sspTabIterationHistory(SspContext& context);

}  // namespace ssm
