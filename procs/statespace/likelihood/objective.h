// The objective the optimizers minimize on the main run path (minus the log likelihood of the
// state space model, without its constant) and its gradient from one pass of the filter with
// its derivative recursions; the closed-form gradient of the parameters whose gradient comes
// from the smoothed disturbances; and the callbacks through which the two optimizers reach them.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/likelihood/objective_pass.h"
#include "tidemark/host/optimizer_abi.h"

namespace ssm {

// The likelihood's warning that fails an evaluation (a negative quadratic form).
inline constexpr int32_t kSspObjectiveNegativeResiduals = 33;
// Status of an evaluation ended by a host error inside it.
inline constexpr int32_t kSspObjectiveAbandoned = 1;

// The steps of every evaluation up to its filter pass: parmValue where the model reads it, the
// observation side and the system at the first time point (with its transpose for a gradient).
// 0, or the failing step's status.
int32_t sspPrepareObjective(SspContext& context, bool withTranspose);

// The evaluation's records and steps on the main path (objective_pass.h), with the
// smoothed-disturbance gradient's hooks.
SspObjectivePass sspContextObjectivePass(SspContext& context);

// One filter pass at parmValue: *f = half minus twice the diffuse log likelihood (the
// likelihood's second-augmentation kind when likelihoodVariant is set). 0, or the status of the
// failing step with *f the missing value; the likelihood's warning 33 fails, 202 and 352 do not.
int32_t sspObjective(SspContext& context, double* f);

// The objective and its gradient g (parmCount values) from one pass with the derivative
// recursions of the active rows, plus a smoothing pass for the rows in smoothGradParms.
int32_t sspObjectiveGrad(SspContext& context, double* f, double* g);

// g[j] for every parameter j of smoothGradParms whose STATE item's covariance has the factor
// or the diagonal form: -sum over the item's block of smoothGradAccum times dQ (each
// off-diagonal pair counted twice); before the final halving of sspObjectiveGrad.
void sspSmoothedDisturbanceGrad(SspContext& context, double* g);

// The objective callback of the second optimizer service: x into parmValue, then the objective
// (g null) or the objective and gradient (f may be null), with the ARMA chain rule.
int32_t sspOptCallback(void* context, const double* x, double* f, double* g);

// The value and value-and-gradient callbacks of the optimizer service: the context is the
// options' context, the coordinates are parmValue itself. 0, or 1 after a failed evaluation
// (the optimizer's current value is then the missing value).
int32_t sspOptValue(OptimizerObject* optimizer);
int32_t sspOptValueGrad(OptimizerObject* optimizer);

}  // namespace ssm
