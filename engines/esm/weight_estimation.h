// The smoothing-weight estimation shared by every smoothing model: least squares on the
// one-step errors of the model's recursion after a backcast, started from the best of a grid
// of 20 weight vectors and refined by bounded Levenberg-Marquardt (damped Gauss-Newton)
// iterations with the derivatives of the predictions carried along the recursion. Bounds are
// met by cutting the step at the first bound it reaches and by holding weights on their bounds
// with projected directions for the ones that can still move; the search has converged when the
// share of the error sum of squares that the Gauss-Newton direction explains (the relative
// offset) is at most 1e-4.
#pragma once

#include <cstdint>

#include "engines/esm/esm_state.h"
#include "engines/esm/weight_fit_records.h"

// Adds factor·v·vᵀ to the packed lower triangle of order n, row i through ssnVecAxpy with
// factor·v_i (rows with v_i = 0 skipped). Nothing is added, and the result is 0, when an element
// of v is missing or the factor is 0 or missing; otherwise 1.
int32_t esmPackedScaledOuterUpdate(const double* v, int32_t n, double factor, double* packed);

// The same update without keeping the exception flags, for a caller that keeps them once around
// a run of rows (an FpFlagScope of statespace/fp_guard.h around its loop): the same sums, and an
// update that overflows traps as in esmPackedScaledOuterUpdate. Only the flags that the rows'
// arithmetic raises (inexact) are left to the caller's scope.
int32_t esmPackedScaledOuterRows(const double* v, int32_t n, double factor, double* packed);

// Sets the work record up for a fit of `model` on the state's fit span: step fraction 1,
// λ = 0.01, the missing limit, zero counters. The season derivative arrays are the caller's.
void esmInitFitWork(const EsmWeightModel* model, const EsmState* state, EsmFitWork* work);

// Evaluation at the iterate's weights (its side, stuck, free and interior fields set): the
// backward pass, the turn (the backcast starting states stored in the state), the forward pass
// accumulating the cross products of the prediction derivatives and errors, then the mean
// squared error, gradient, Gauss-Newton and projected directions, relative offsets and the half
// inverse diagonal. 0; -2 no used observation or too many missing; -9 overflow; a step's -7.
int32_t esmEvaluateWeights(EsmState* state, EsmFitWork* work, EsmWeightIterate* iterate);

// The bounded step from `current` with step fraction D to `candidate`, evaluated. 0 (the
// candidate's offset in force set); -9 when no weight can move or the cut step overflows; the
// evaluation's status.
int32_t esmStepWeights(EsmState* state, EsmFitWork* work, const EsmWeightIterate* current,
                       double fraction, EsmWeightIterate* candidate);

// The fit driver: checks the state, runs the grid, evaluates its best point, iterates and
// stores the estimates (also into the working weights), error variance, standard errors and
// t values; the states the forecasts start from are those of the accepted weights.
// 0; 90 not converged (the estimates stand); -2 too few valid observations for the free
// weights; -7 WINTERS on values below TINY; -8 no usable start; -100 no memory; -999 a state
// that cannot be fitted (null arrays, a seasonal model without a season length of at least 2,
// bounds that are missing or crossed, or start weights outside their bounds).
int32_t esmFitWeights(const EsmWeightModel* model, EsmState* state);

// The evaluation and the bounded step of one model: the work record is pointed at the model.
inline int32_t esmEvaluateAs(const EsmWeightModel& model, EsmState* state, EsmFitWork* work,
                             EsmWeightIterate* iterate) {
  work->model = &model;
  return esmEvaluateWeights(state, work, iterate);
}
inline int32_t esmStepAs(const EsmWeightModel& model, EsmState* state, EsmFitWork* work,
                         const EsmWeightIterate* current, double fraction,
                         EsmWeightIterate* candidate) {
  work->model = &model;
  return esmStepWeights(state, work, current, fraction, candidate);
}
