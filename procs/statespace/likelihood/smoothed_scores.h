// The pieces of the smoothed-disturbance scores that both run paths' gradients share: the
// smoothing step's r r' - N (the score of the disturbance covariance per unit, with the diffuse
// effects' correction), the trace of such a sum against a covariance derivative over one item's
// block, and the score of an observation's loading row.
#pragma once

#include <cstdint>

#include "procs/statespace/statements/component_records.h"
#include "statespace/filter_records.h"

namespace ssm {

// S = r* r*' - N* of the smoothing step (packed of order m) in work + m(m+1)/2; `work` holds
// m(m+1) doubles. Null when the step carries no score cumulant.
const double* sspSmoothedScoreStep(const SmoothedStateRecord& smoothed, int32_t m, double* work);

// The smoothing step of time t adds its S to `sum` (packed of order m) when 1 <= t < timeCount:
// at time t the cumulant belongs to the predicted state of t, whose disturbance entered with the
// transition from t - 1, so the step of time 0 (the initial state's) and the steps after the
// data carry no disturbance of Q. `work` as for sspSmoothedScoreStep.
void sspAddSmoothedScore(const SmoothedStateRecord& smoothed, int32_t t, int32_t timeCount,
                         int32_t m, double* work, double* sum);

// sum over the block [first, first + order) of S[p,q] G[p,q] (each off-diagonal pair counted
// twice), or over its diagonal only; S and G packed symmetric.
double sspCovBlockTrace(const double* S, const double* G, int64_t first, int64_t order,
                        bool diagonalOnly);

// The covariance form that component parameter k of a STATE item enters: its covariance's, or
// for a parameter of a local linear item's slope covariance that one's. Item: the main path's
// SspStateDecl or the stored path's SspElement.
template <class Item>
int32_t sspStateParmCovForm(const Item& item, int32_t k) {
  const auto& slope = item.slopeCov;
  if (item.kind == kSspStateLocalLinear && slope.freeElements > 0 &&
      k >= slope.firstElementParameter && k < slope.firstElementParameter + slope.freeElements)
    return slope.form;
  return item.cov.form;
}

// Gradient entry j of a parameter whose STATE item, block [first, first + width) of the state,
// has a covariance of the full or the diagonal form: minus the trace over the block of the
// smoothing pass's sum of r r' - N against dQ_j (before the final halving), which
// derive(model, j) writes into `derivative` (0 when it did). Another form, a block outside the
// state or a failed derivative leave g[j] as it is.
struct SspSmoothedCovTrace {
  void* model = nullptr;
  const double* sum = nullptr;
  const double* derivative = nullptr;
  int32_t stateDim = 0;
  int32_t (*derive)(void* model, int32_t j) = nullptr;
};
void sspSmoothedCovEntry(const SspSmoothedCovTrace& trace, int32_t j, int64_t first, int64_t width,
                         int32_t form, double* g);

// The score of the loading row z of one observation value (m values) in `score`:
//   d log L / d z = E[(y - z'a - x'beta) a | y] / H = u a-hat - (V z + C x) / H,
// with H the value's noise variance (positive), u its smoothing error, a-hat, V and C the
// smoothed state of its time, its variance and its covariance with the d diffuse effects (C is
// left out when d is 0 or x is null), x the value's row of the diffuse columns.
void sspLoadingScore(const SmoothedStateRecord& smoothed, const double* z, const double* x,
                     int32_t d, double H, double u, int32_t m, double* score);

}  // namespace ssm
