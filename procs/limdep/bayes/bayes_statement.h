// The BAYES statement of a step: whether the step is a Bayesian run, the model features the
// sampler cannot take, the sampler settings and the output requests.
#pragma once

#include <cstdint>

#include "procs/limdep/bayes/run_records.h"

namespace limdep {

struct ProcedureContext;

// Reads the step's BAYES statement into `step` (left inactive without one). 0 to go on; 1 when
// the step is to end (its message issued).
int32_t bayProcessBayesStatement(ProcedureContext& context, LdvBayesStep& step);

}  // namespace limdep
