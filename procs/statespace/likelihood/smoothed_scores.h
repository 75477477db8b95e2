// The pieces of the smoothed-disturbance scores that both run paths' gradients share: the
// smoothing step's r r' - N (the score of the disturbance covariance per unit, with the diffuse
// effects' correction), the trace of such a sum against a covariance derivative over one item's
// block, the score of an observation's loading row, and the observation-noise and loading scores
// of one smoothing step summed into a gradient.
#pragma once

#include <algorithm>
#include <cstdint>

#include "procs/statespace/statements/component_records.h"
#include "runtime/missing.h"
#include "statespace/dense_algebra.h"
#include "statespace/filter_records.h"
#include "statespace/small_kernels.h"
#include "statespace/vector_kernels.h"

namespace ssm {

// S = r* r*' - N* of the smoothing step (packed of order m) in work + m(m+1)/2; `work` holds
// m(m+1) doubles. Null when the step carries no score cumulant.
// The orders whose score step runs as one loop (the small systems the passes take with the
// order as a constant).
inline constexpr int32_t kSspInlineScoreOrder = 8;

// Inline, as the two functions after it: the smoothing passes take them at every step.
[[gnu::always_inline]] inline const double* sspSmoothedScoreStep(
    const SmoothedStateRecord& smoothed, int32_t m, double* work) {
  if (m <= 0 || smoothed.scoreCumulant == nullptr || smoothed.scoreCumulantVariance == nullptr ||
      work == nullptr)
    return nullptr;
  const auto packed = static_cast<int32_t>(int64_t{m} * (m + 1) / 2);
  double* outer = work;
  double* score = work + packed;
  if (m == 1) {
    // The kernels' one product and sum, without the calls at every smoothing step.
    outer[0] = ssnVecDot(smoothed.scoreCumulant, smoothed.scoreCumulant, 1);
    score[0] = outer[0] + -1.0 * smoothed.scoreCumulantVariance[0];
    return score;
  }
  if (m <= kSspInlineScoreOrder) {
    // ssnMatMulABtSquare(outer, r, r, m, 1) and ssnAxpyCopy(score, outer, N, packed, -1) in
    // one loop: the same products and sums, without the calls at every smoothing step.
    const double* r = smoothed.scoreCumulant;
    const double* N = smoothed.scoreCumulantVariance;
    int32_t k = 0;
    for (int32_t i = 0; i < m; ++i)
      for (int32_t j = 0; j <= i; ++j, ++k) {
        outer[k] = ssnVecDot(r + i, r + j, 1);
        score[k] = outer[k] + -1.0 * N[k];
      }
    return score;
  }
  ssnMatMulABtSquare(outer, smoothed.scoreCumulant, smoothed.scoreCumulant, m, 1);
  ssnAxpyCopy(score, outer, smoothed.scoreCumulantVariance, packed, -1.0);
  return score;
}

// The smoothing step of time t adds its S to `sum` (packed of order m) when 1 <= t < timeCount:
// at time t the cumulant belongs to the predicted state of t, whose disturbance entered with the
// transition from t - 1, so the step of time 0 (the initial state's) and the steps after the
// data carry no disturbance of Q. `work` as for sspSmoothedScoreStep.
void sspAddSmoothedScore(const SmoothedStateRecord& smoothed, int32_t t, int32_t timeCount,
                         int32_t m, double* work, double* sum);

// The smoothing step of time t's share of the adjoint gradient's sums: its S (as
// sspSmoothedScoreStep, in `work`) copied into `initial` at t = 0 (the initial state's), added
// to `disturbance` at t >= 1 (the disturbance of the transition from t - 1); a null sum is not
// kept. The step's S when t >= 1, else null (also when the step carries no score cumulant).
[[gnu::always_inline]] inline const double* sspAddAdjointStep(const SmoothedStateRecord& smoothed,
                                                              int32_t t, int32_t m, double* work,
                                                              double* disturbance,
                                                              double* initial) {
  const double* score = sspSmoothedScoreStep(smoothed, m, work);
  if (score == nullptr) return nullptr;
  const auto packed = static_cast<int32_t>(int64_t{m} * (m + 1) / 2);
  if (t == 0) {
    if (initial != nullptr) std::copy(score, score + packed, initial);
    return nullptr;
  }
  if (disturbance == nullptr) return score;
  // ssnVecAdd's sums in place by the checked loop (a scale of 1: its bits at every length;
  // sums that are not finite take the guarded call, which raises what it raised); the smoother
  // keeps the flags once around the pass.
  if (packed == 1)
    disturbance[0] += score[0];  // ssnVecAdd's one sum in place
  else
    ssn_detail::addScaledShort(disturbance, score, packed, 1.0,
                               [&] { ssnVecAdd(disturbance, disturbance, score, packed); });
  return score;
}

// The parameters [first, last) whose scores are traces of a smoothing sum against their
// covariance derivative: traced(model, j) says which, derive(model, j, initial, gap, from)
// writes dP0_j (initial 1) or dQ_j of the transition from time `from` over `gap` (initial 0)
// into `derivative` (0 when it did). Those the model state marks (active 1; null: none) keep
// their derivative recursions.
struct SspCovTraceRows {
  void* model = nullptr;
  int32_t first = 0;
  int32_t last = 0;
  const int32_t* active = nullptr;
  bool (*traced)(const void* model, int32_t j) = nullptr;
  int32_t (*derive)(void* model, int32_t j, int32_t initial, double gap, int32_t from) = nullptr;
  const double* derivative = nullptr;
  int32_t stateDim = 0;
};
// g[j] += 1/2 tr(S dM_j) of every traced parameter, S the smoothing sum (packed) and dM_j its
// derivative of kind `initial`; a parameter whose derivative fails adds nothing.
void sspAddCovTraces(const SspCovTraceRows& rows, const double* S, int32_t initial, double gap,
                     int32_t from, double* g);

// The covariance families a smoothing pass leaves, as a run path's view of them: the rows
// [0, componentFirst) are the PARMS (named) parameters, [componentFirst, rowCount) the component
// (built-in) ones. The disturbance family traces the summed r_t r_t' - N_t (t >= 1) against dQ_j
// built over `disturbanceGap` at time 1, the initial family r_0 r_0' - N_0 against dP0_j;
// disturbanceTraced / initialTraced say which rows each serves, derive writes the row's
// derivative (as in SspCovTraceRows), and beforeInitial (null: none) runs before an initial
// family that has rows.
struct SspCovFamilyView {
  void* model = nullptr;
  int32_t componentFirst = 0;
  int32_t rowCount = 0;
  const double* disturbanceSum = nullptr;
  const double* initialSum = nullptr;
  const double* disturbanceDerivative = nullptr;
  const double* initialDerivative = nullptr;
  int32_t stateDim = 0;
  double disturbanceGap = 1.0;
  bool (*disturbanceTraced)(const void* model, int32_t j) = nullptr;
  bool (*initialTraced)(const void* model, int32_t j) = nullptr;
  int32_t (*derive)(void* model, int32_t j, int32_t initial, double gap, int32_t from) = nullptr;
  void (*beforeInitial)(void* model) = nullptr;
};
// Each adds 1/2 tr(S dM_j) to g[j] for the family's traced rows (as derivatives of the log
// likelihood): the disturbance family of the PARMS and of the component rows, then the initial
// family of both. Nothing without the family's sum or derivative, or without a state.
void sspAdjointCovParms(const SspCovFamilyView& view, double* g);
void sspAdjointCovComponents(const SspCovFamilyView& view, double* g);
void sspAdjointInitParms(const SspCovFamilyView& view, double* g);
void sspAdjointInitComponents(const SspCovFamilyView& view, double* g);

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

// sspSmoothedCovEntry of each of the `count` parameters parms[s] whose STATE item
// owner(k) gives (k = parms[s] - componentFirst, the component parameter's number; null: the
// parameter has none), its block and covariance form from the item. Item: the main path's
// SspStateDecl or the stored path's SspElement.
template <class Owner>
void sspSmoothedCovEntries(const SspSmoothedCovTrace& trace, const int32_t* parms, int32_t count,
                           int32_t componentFirst, Owner owner, double* g) {
  for (int32_t s = 0; s < count; ++s) {
    const int32_t j = parms[s];
    const int32_t k = j - componentFirst;
    if (const auto* item = owner(k))
      sspSmoothedCovEntry(trace, j, item->firstStateIndex, item->width,
                          sspStateParmCovForm(*item, k), g);
  }
}

// The score of the loading row z of one observation value (m values) in `score`:
//   d log L / d z = E[(y - z'a - x'beta) a | y] / H = u a-hat - (V z + C x) / H,
// with H the value's noise variance (positive), u its smoothing error, a-hat, V and C the
// smoothed state of its time, its variance and its covariance with the d diffuse effects (C is
// left out when d is 0 or x is null), x the value's row of the diffuse columns.
void sspLoadingScore(const SmoothedStateRecord& smoothed, const double* z, const double* x,
                     int32_t d, double H, double u, int32_t m, double* score);

// A noise variance below this fraction of the responses' variance counts as none for the
// loading score: (V z + C x) / H carries the rounding of V (about eps F, F the prediction error
// variance, at most about the responses' variance) divided by H, a relative error of eps F / H,
// so below the floor the score would keep fewer than 8 digits.
inline constexpr double kSspLoadingScoreNoiseFloor = 1e-8;

// The noise variance at or below which a value gives no loading score, for responses of
// variance `responseVariance`.
inline double sspLoadingNoiseFloor(double responseVariance) {
  return kSspLoadingScoreNoiseFloor * responseVariance;
}

// Whether the loading score can be formed at noise variance H (positive and above the floor).
inline bool sspLoadingScored(double H, double floor) { return H > 0.0 && H > floor; }

// Whether the derivative loading rows of parameter j (the observations' derivativeRows, m
// values per observation value) move a loading at an observed value of the sample whose noise
// variance gives no loading score: the smoothing pass cannot serve such a parameter, which then
// runs its derivative recursions in the pass.
bool sspLoadingNeedsRecursions(const FilterObsData& obs, const FilterObsLayout& layout, int32_t j,
                               int32_t m, double floor);

// The parameters a smoothing step's observation scores are summed for: per parameter the rows
// of its derivative (null: it has none), and which parameters keep the filter's derivative
// recursions instead (the model state's elementActive: 1).
struct SspObservationScoreRows {
  int32_t parmCount = 0;
  const int32_t* active = nullptr;
  // The noise score: per parameter dH, one value per response value of the sample.
  const double* const* noiseDerivatives = nullptr;
  // Per response, 1 when its values carry no noise score (null: every value does).
  const uint8_t* responseSkipsNoise = nullptr;
  // The loading score, of the first loadingParmCount parameters: a noise variance at or below
  // this floor (and above 0) gives none, since (V z + C x) / H then keeps too few digits.
  int32_t loadingParmCount = 0;
  double loadingNoiseFloor = 0.0;
  double* loadingWork = nullptr;  // m values
};

// Whether parameter j keeps the filter's derivative recursions (no smoothed score for it).
inline bool sspRowKeepsRecursions(const SspObservationScoreRows& rows, int32_t j) {
  return rows.active != nullptr && rows.active[j] == 1;
}

// g[j] += dH_j (u^2 - D) / 2 over the `count` response values of the step, the first of which
// is value `first` of the sample: the score of an observation-noise variance (u, D the
// smoothing error and its variance; a missing value, or one without either, adds nothing).
[[gnu::always_inline]] inline void sspAddNoiseScores(const SspObservationScoreRows& rows,
                                                     const FilterObsData& obs,
                                                     const ObservationDisturbances& d,
                                                     int64_t first, int32_t count, double* g) {
  if (d.u == nullptr || d.D == nullptr || rows.noiseDerivatives == nullptr) return;
  for (int32_t i = 0; i < count && i < d.seriesCount; ++i) {
    if (obs.y != nullptr && rtIsMissing(obs.y[first + i])) continue;
    if (rows.responseSkipsNoise != nullptr && rows.responseSkipsNoise[i] != 0) continue;
    const double u = d.u[i], D = d.D[i];
    if (u == 0.0 && D == 0.0) continue;
    const double score = 0.5 * (u * u - D);
    for (int32_t j = 0; j < rows.parmCount; ++j) {
      const double* derivative = rows.noiseDerivatives[j];
      if (derivative == nullptr || sspRowKeepsRecursions(rows, j)) continue;
      // A variance the parameter does not move adds nothing.
      if (const double dH = derivative[first + i]; dH != 0.0) g[j] += dH * score;
    }
  }
}

// g[j] += s . dz_j over the step's response values with a noise variance above the floor, s the
// loading score of the value (sspLoadingScore) and dz_j parameter j's derivative loading row
// (the observations' derivativeRows); d the diffuse columns of the regressors.
void sspAddLoadingScores(const SspObservationScoreRows& rows, const FilterObsData& obs,
                         const SmoothedStateRecord& smoothed, int64_t first, int32_t count,
                         int32_t m, int32_t d, double* g);

}  // namespace ssm
