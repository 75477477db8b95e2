// The adjoint gradient of the objective: one filter pass and one smoothing pass give the
// smoothed disturbance information r r' - N of every step and the smoothed observation
// quantities, and every parameter that enters only the disturbance covariance, the initial
// covariance, the observation-noise variances or the loadings gets its derivative from them
// (half the trace against the covariance derivative, half of u^2 - D for an observation-noise
// variance, u a - (V z + C x) / H against a loading derivative). The remaining rows (the
// "active" rows: parameters that reach the transition or other parts) still run the filter's
// derivative recursions in the same pass.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/likelihood/objective_pass.h"
#include "statespace/filter_records.h"

namespace ssm {

// The objective (half minus twice the diffuse log likelihood) and its gradient g (parmCount
// values) at parmValue. 0, or the status of the failing step with *f the missing value; the
// likelihood's warning 33 fails the evaluation.
int32_t sspObjectiveAdjoint(SspContext& context, double* f, double* g);

// sspObjectiveAdjoint in its two halves, which it runs one right after the other: the filter
// pass (g, when given, zeroed; the objective in filtered->half), then the smoothing pass and the
// gradient over the records the filter pass left (*f the missing value on failure). 0, or the
// failing step's status.
int32_t sspObjectiveAdjointFilter(SspContext& context, SspAdjointFiltered* filtered, double* g);
int32_t sspObjectiveAdjointSmooth(SspContext& context, const SspAdjointFiltered& filtered,
                                  double* f, double* g);

// Whether parameter row `row` still needs the filter's derivative recursions under the adjoint
// gradient (its derivatives reach more than the covariances, the observation noise and the
// loadings, or it loads a response without an observation noise of its own).
bool sspAdjointRowActive(const SspContext& context, int32_t row);

}  // namespace ssm
