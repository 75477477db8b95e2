// What the likelihood preparation writes for the analytic gradient besides the values: the
// observation-variance derivatives and the derivative loading rows of the PARMS parameters.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/model/observation_eval.h"

namespace ssm::likelihood {

// Value k's observation-variance derivative by every PARMS parameter that the variance of
// `irreg` depends on, read from the program's derivatives after the current run. Nothing for a
// parameter without a derivative vector.
void writeVarianceDerivatives(SspContext& context, const SspIrregDecl& irreg, int64_t k);

// Value k's derivative loading row (MODEL `model`) by every PARMS parameter that enters one of
// the MODEL's COMP coefficients: the coefficient's derivative at its state column.
void writeLoadingDerivatives(SspContext& context, const SspObservationRecord& record,
                             int32_t model, int64_t k);

}  // namespace ssm::likelihood
