// One smoothing step's share of the adjoint gradient: the observation-noise
// scores 1/2 (u^2 - D) dH of the step's response values, their loading scores
// (u a - (V z + C x) / H) . dz, the step's r r' - N added to the disturbance sum (t >= 1) or
// kept as the initial state's (t = 0), and the per-step traces 1/2 tr((r r' - N) dQ_t) of the
// parameters whose disturbance-covariance derivative changes from step to step. The run path
// fills the view from its context and engine binding.
#pragma once

#include <cstdint>

#include "procs/statespace/likelihood/smoothed_scores.h"
#include "procs/statespace/model/time_points.h"
#include "statespace/filter_records.h"

namespace ssm {

struct SspAdjointStepView {
  // Where the smoothing pass stands: the time point of the next step (the pass counts it down
  // from the last time point of the data) and the first response value after that step's.
  int32_t* time = nullptr;
  int64_t* offset = nullptr;
  const FilterObsLayout* layout = nullptr;
  // The responses and their derivative rows (null: the step has no observation scores).
  const FilterObsData* observations = nullptr;
  int32_t stateDim = 0;
  int32_t diffuseCount = 0;  // the diffuse columns of the regressors (the loading score's C x)
  double* work = nullptr;    // m(m+1) doubles: r r' and r r' - N
  double* gradient = nullptr;  // the log-likelihood scores collected (one per parameter)
  SspObservationScoreRows rows;
  // The pass keeps the smoothed states (the filter run's smoothedState): the loading scores,
  // which read them, are formed. The pass keeps them when a loading parameter is left to it.
  bool smoothedStates = false;
  // The sum of r r' - N over the disturbance steps (t >= 1) and the initial state's r0 r0' - N0
  // (packed of order m; null: not kept).
  double* disturbanceSum = nullptr;
  double* initialSum = nullptr;
  // Some parameter may be traced at every step: traceRows says which (false: none is, and the
  // step takes no traces).
  bool stepTraces = false;
  SspCovTraceRows traceRows;
  // The time points' gap table (sspGapBeforePoint): the transition into point t + 1 is built
  // over the gap before it.
  const double* pointGaps = nullptr;
  int32_t pointCount = 0;
};

// The terms of one smoothing step (the step records the smoother hands its hook), with
// `disturbance` the sum of r r' - N over the disturbance steps: the view's, or over a block of
// steps a copy held in a value; `order` the state's order (a constant where the caller knows it).
[[gnu::always_inline]] inline void sspAdjointStepTerms(const SspAdjointStepView& v,
                                                       const FilterSystemStep* step,
                                                       const SmoothedStateRecord& smoothed,
                                                       double* disturbance, int32_t order) {
  double* g = v.gradient;
  const int32_t t = (*v.time)--;
  if (g == nullptr || v.layout == nullptr || t < 0 || t >= v.layout->n) return;
  const FilterObsLayout& layout = *v.layout;
  const int32_t count = layout.varyingCounts != 0 ? layout.counts[t] : layout.constantCount;
  const int64_t first = *v.offset -= count;
  if (v.observations != nullptr) {
    if (smoothed.observationDisturbances != nullptr)
      sspAddNoiseScores(v.rows, *v.observations, *smoothed.observationDisturbances, first, count,
                        g);
    if (v.smoothedStates)
      sspAddLoadingScores(v.rows, *v.observations, smoothed, first, count, v.stateDim,
                          v.diffuseCount, g);
  }

  // A_t = r r' - N of the predicted state of t: the disturbance of the transition from t - 1,
  // or at t = 0 the initial state's.
  const double* score = sspAddAdjointStep(smoothed, t, order, v.work, disturbance, v.initialSum);
  if (score == nullptr || !v.stepTraces) return;
  // The parameters whose covariance derivative changes with time: their trace at this step. The
  // system of the step holds the transition from t - 1, built over the gap before t.
  const int32_t from = step != nullptr ? step->time : t - 1;
  sspAddCovTraces(v.traceRows, score, 0, sspGapBeforePoint(v.pointGaps, v.pointCount, from + 1),
                  from, g);
}

// The loading parameters of an adjoint pass: of the first `count` parameters, those that
// `served(model, j)` says the smoothing pass would serve through their loading score. Each keeps
// the filter's derivative recursions (active[j] = 1) when one of its loadings moves at an
// observed value whose noise variance gives no loading score (sspLoadingNeedsRecursions, `floor`
// its noise floor), else is left to the pass (active[j] = 0); without derivative rows, responses
// or noise variances the marks stay as they are. Whether some loading parameter now keeps its
// recursions; *left whether some parameter with derivative loading rows (of the first `count`)
// is left to the pass: its loading score reads the smoothed states.
struct SspAdjointLoadingRows {
  const FilterObsData* observations = nullptr;
  const FilterObsLayout* layout = nullptr;
  int32_t stateDim = 0;
  double floor = 0.0;
  int32_t count = 0;
  const void* model = nullptr;
  bool (*served)(const void* model, int32_t j) = nullptr;
};
bool sspMarkAdjointLoadingRows(const SspAdjointLoadingRows& rows, int32_t* active, bool* left);

// The terms of a block of smoothing steps (FilterSmootherGradientStepsHook): each step's as
// sspAdjointStepTerms adds them, in the order of the steps. `step` and `smoothed` are the pass's
// records with everything but the values of `steps` as they were at each step.
void sspAdjointStepBlock(const SspAdjointStepView& v, const FilterSystemStep& step,
                         const SmoothedStateRecord& smoothed, const SmoothedScoreStep* steps,
                         int32_t count);

}  // namespace ssm
