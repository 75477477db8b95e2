// sspObjectiveAdjoint and its smoothing-step hook: the objective from one filter pass, the
// gradient of the rows that enter only the covariances, the observation noise and the loadings
// from the smoothing pass after it, and that of the active rows from their derivative
// recursions.
#include "procs/statespace/likelihood/adjoint_gradient.h"

#include <algorithm>

#include "procs/statespace/derivatives/component_deriv.h"
#include "procs/statespace/derivatives/parm_deriv.h"
#include "procs/statespace/frame/group_recovery.h"
#include "procs/statespace/likelihood/adjoint_rows.h"
#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/likelihood/objective.h"
#include "procs/statespace/likelihood/objective_pass.h"
#include "procs/statespace/likelihood/prepare_likelihood.h"
#include "procs/statespace/likelihood/smoothed_scores.h"
#include "procs/statespace/model/model_services.h"
#include "procs/statespace/model/system_at_time.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"
#include "statespace/dense_algebra.h"
#include "statespace/diffuse_filter.h"
#include "statespace/filter_likelihood.h"
#include "statespace/filter_pass_support.h"
#include "statespace/gradient_filter.h"
#include "statespace/small_kernels.h"
#include "statespace/smoother.h"
#include "statespace/vector_kernels.h"

namespace ssm {
namespace {

int64_t packedSize(int64_t n) { return n * (n + 1) / 2; }

SspContext& contextOf(FilterModelState* state) {
  return *static_cast<SspContext*>(state->elementOps->context);
}

// The observation values of the sample: the series counts of its time points summed.
int64_t valueCount(const FilterObsLayout& layout) { return ssnValueCount(&layout, layout.n); }

// The accumulators and the per-step work area, made once per BY group from its pool.
bool ensureWork(SspContext& c, SspEngineBinding& b) {
  const int64_t packed = packedSize(c.model.stateDim);
  if (packed == 0) {
    if (c.estimation.adjointGradient == nullptr)
      c.estimation.adjointGradient = rtPoolArray<double>(c.byPool, c.estimation.parmCount);
    return c.estimation.adjointGradient != nullptr;
  }
  if (c.estimation.smoothGradAccum == nullptr)
    c.estimation.smoothGradAccum = rtPoolArray<double>(c.byPool, packed);
  if (c.estimation.initialAccum == nullptr)
    c.estimation.initialAccum = rtPoolArray<double>(c.byPool, packed);
  if (b.smoothWork == nullptr) b.smoothWork = rtPoolArray<double>(c.byPool, 2 * packed);
  if (b.loadingWork == nullptr) b.loadingWork = rtPoolArray<double>(c.byPool, c.model.stateDim);
  if (c.estimation.adjointGradient == nullptr)
    c.estimation.adjointGradient = rtPoolArray<double>(c.byPool, c.estimation.parmCount);
  return c.estimation.adjointGradient != nullptr && c.estimation.smoothGradAccum != nullptr &&
         c.estimation.initialAccum != nullptr && b.smoothWork != nullptr &&
         b.loadingWork != nullptr;
}

// The active rows of this evaluation: the rows of the set-up, and the loading rows the smoothing
// pass serves unless one of their loadings moves at an observation without noise (H = 0, say an
// irregular variance on its bound 0, or next to none), whose score (V z + C x) / H the pass
// cannot form: such a row runs its derivative recursions in this pass. Gives whether any row is
// active; `loadings` tells whether a loading row is left to the smoothing pass.
bool chooseActiveRows(SspContext& c, SspEngineBinding& b, FilterModelState& state, bool* loadings) {
  auto* active = const_cast<int32_t*>(state.elementActive);
  const FilterObsData& obs = b.observations;
  *loadings = false;
  bool any = c.estimation.anyActiveRow != 0;
  if (obs.derivativeRows == nullptr || obs.y == nullptr || obs.noiseVariances == nullptr)
    return any;
  const double floor = sspLoadingNoiseFloor(b.responseVariance);
  for (int32_t j = 0; j < c.estimation.parmsParmCount && j < obs.derivativeItemCount; ++j) {
    if (!sspAdjointLoadingRow(c, j)) continue;
    const bool exact = sspLoadingNeedsRecursions(obs, b.layout, j, c.model.stateDim, floor);
    active[j] = exact ? 1 : 0;
    any = any || exact;
    *loadings = *loadings || !exact;
  }
  return any;
}

// The smoothing pass runs backwards from the last time point and its last observation value.
void adjointStart(FilterModelState* state, void* /*run*/) {
  SspContext& c = contextOf(state);
  SspEngineBinding* b = sspEngineOf(c);
  b->smootherTime = b->layout.n - 1;
  b->smootherOffset = valueCount(b->layout);
  b->adjointVaryingRows = false;
  for (int32_t row = 0; row < c.estimation.parmCount && !b->adjointVaryingRows; ++row)
    b->adjointVaryingRows = state->elementActive[row] != 1 && sspAdjointRowVaries(c, row);
}

// The rows of the step's observation-noise and loading scores: the observation-variance
// derivative vectors of every row, the loading rows of the PARMS rows, the rows the pass serves.
SspObservationScoreRows observationRows(const SspContext& c, const SspEngineBinding& b,
                                        const FilterModelState& state) {
  SspObservationScoreRows rows;
  rows.parmCount = c.estimation.parmCount;
  rows.active = state.elementActive;
  rows.noiseDerivatives = c.estimation.rowWorkVectors;
  rows.loadingParmCount = c.estimation.parmsParmCount;
  rows.loadingNoiseFloor = sspLoadingNoiseFloor(b.responseVariance);
  rows.loadingWork = b.loadingWork;
  return rows;
}

// The rows traced at every smoothing step: those whose covariance derivative changes with time.
SspCovTraceRows stepTraceRows(SspContext& c, const FilterModelState& state) {
  SspCovTraceRows rows;
  rows.model = &c;
  rows.last = c.estimation.parmCount;
  rows.active = state.elementActive;
  rows.traced = [](const void* model, int32_t row) {
    return sspAdjointRowVaries(*static_cast<const SspContext*>(model), row);
  };
  rows.derive = sspAdjointTraceDerivative;
  rows.derivative = c.model.elementDerivCov;
  rows.stateDim = c.model.stateDim;
  return rows;
}

// The active rows of the pass swap their derivative records at every step.
bool adjointRows(void* model, bool* smoothedStates) {
  SspContext& c = *static_cast<SspContext*>(model);
  FilterModelState* state = sspModelStateOf(c);
  bool loadings = false;
  const bool anyActive = chooseActiveRows(c, *sspEngineOf(c), *state, &loadings);
  state->elementSwap = anyActive ? ssnElementSwap : nullptr;
  // The loading scores read the smoothed states.
  *smoothedStates = loadings;
  return anyActive;
}

// The contributions after the smoothing pass: the time-invariant covariance terms of the PARMS
// and component rows, and the initial-covariance terms of both.
void adjointScores(void* model, double* /*g*/, double* collected) {
  SspContext& c = *static_cast<SspContext*>(model);
  sspAdjointCovParms(c, collected);
  sspAdjointCovComponents(c, collected);
  sspAdjointInitParms(c, collected);
  sspAdjointInitComponents(c, collected);
}

// The main path's evaluation with the adjoint's hooks and sums.
SspObjectivePass adjointPass(SspContext& c) {
  SspObjectivePass pass = sspContextObjectivePass(c);
  pass.smootherStart = adjointStart;
  pass.smootherStep = sspCbAdjointStep;
  pass.smootherSteps = sspCbAdjointSteps;
  pass.adjointRows = adjointRows;
  pass.adjointSums[0] = c.estimation.smoothGradAccum;
  pass.adjointSums[1] = c.estimation.initialAccum;
  // The hook and the post-pass routines collect the log-likelihood derivatives here.
  pass.collected = c.estimation.adjointGradient;
  pass.adjointScores = adjointScores;
  return pass;
}

}  // namespace

namespace {

// One smoothing step's terms (sspCbAdjointStep): `rows` the step's observation score rows and
// `disturbance` the sum of r r' - N over the disturbance steps, the context's own or, over a
// block of steps, a copy held in a value.
[[gnu::always_inline]] inline void adjointStepTerms(SspContext& c, SspEngineBinding* b,
                                                    const FilterModelState& state,
                                                    const SspObservationScoreRows& rows,
                                                    FilterSystemStep* step,
                                                    const SmoothedStateRecord* smoothed,
                                                    double* disturbance, int32_t order) {
  double* g = c.estimation.adjointGradient;
  const int32_t t = b->smootherTime--;
  if (t < 0 || t >= b->layout.n) return;
  const int32_t count =
      b->layout.varyingCounts != 0 ? b->layout.counts[t] : b->layout.constantCount;
  b->smootherOffset -= count;
  if (smoothed->observationDisturbances != nullptr)
    sspAddNoiseScores(rows, b->observations, *smoothed->observationDisturbances, b->smootherOffset,
                      count, g);
  if (b->run.smoothedState != 0)
    sspAddLoadingScores(rows, b->observations, *smoothed, b->smootherOffset, count,
                        c.model.stateDim, c.model.augDim, g);

  // A_t = r r' - N of the predicted state of t: the disturbance of the transition from t - 1,
  // or at t = 0 the initial state's.
  const double* score =
      sspAddAdjointStep(*smoothed, t, order, b->smoothWork, disturbance, c.estimation.initialAccum);
  if (score == nullptr || !b->adjointVaryingRows) return;
  // Rows whose covariance derivative changes with time: their trace at this step. The system of
  // the step holds the transition from t - 1.
  const int32_t from = step != nullptr ? step->time : t - 1;
  sspAddCovTraces(stepTraceRows(c, state), score, 0, sspGapBefore(c, from + 1), from, g);
}

}  // namespace

namespace {

// A block of smoothing steps whose terms are the noise score of at most one parameter and the
// sum of r r' - N of an order-1 state: one value a step, every step inside the data, no loading
// scores (the pass keeps no smoothed states) and no covariance traces at each step. Then each
// step adds to two sums only, which are held in values over the block: adjointStepTerms's
// products and sums, in the order of the steps. False (nothing done) for another block.
bool scalarNoiseSteps(SspContext& c, SspEngineBinding& b, const FilterModelState& state,
                      const SmoothedStateRecord* smoothed, const SmoothedScoreStep* steps,
                      int32_t count) {
  double* sum = c.estimation.smoothGradAccum;
  double* g = c.estimation.adjointGradient;
  const FilterObsLayout& layout = b.layout;
  const int32_t first = b.smootherTime;
  if (c.model.stateDim != 1 || sum == nullptr || g == nullptr || b.run.smoothedState != 0 ||
      b.adjointVaryingRows || layout.varyingCounts != 0 || layout.constantCount != 1 ||
      count <= 0 || first >= layout.n || first - (count - 1) < 0)
    return false;
  const SspObservationScoreRows rows = observationRows(c, b, state);
  const ObservationDisturbances* d = smoothed->observationDisturbances;
  // The parameter with a noise score (sspAddNoiseScores's rows), if any.
  const double* noise = nullptr;
  int32_t noiseRow = -1;
  if (d != nullptr && d->seriesCount >= 1 && rows.noiseDerivatives != nullptr &&
      rows.responseSkipsNoise == nullptr) {
    for (int32_t j = 0; j < rows.parmCount; ++j) {
      if (rows.noiseDerivatives[j] == nullptr || sspRowKeepsRecursions(rows, j)) continue;
      if (noiseRow >= 0) return false;
      noiseRow = j;
      noise = rows.noiseDerivatives[j];
    }
  }
  const double* y = b.observations.y;
  SmoothedStateRecord record = *smoothed;
  double held = sum[0];
  double gradient = noiseRow >= 0 ? g[noiseRow] : 0.0;
  int64_t offset = b.smootherOffset;
  int32_t t = first;
  for (int32_t i = 0; i < count; ++i, --t) {
    const SmoothedScoreStep& s = steps[i];
    --offset;
    if (noise != nullptr && !(y != nullptr && rtIsMissing(y[offset])) &&
        !(s.u == 0.0 && s.D == 0.0)) {
      const double score = 0.5 * (s.u * s.u - s.D);
      if (const double dH = noise[offset]; dH != 0.0) gradient += dH * score;
    }
    record.scoreCumulant = &s.r;
    record.scoreCumulantVariance = &s.N;
    sspAddAdjointStep(record, t, 1, b.smoothWork, &held, c.estimation.initialAccum);
  }
  b.smootherTime = t;
  b.smootherOffset = offset;
  sum[0] = held;
  if (noiseRow >= 0) g[noiseRow] = gradient;
  return true;
}

}  // namespace

void sspCbAdjointStep(FilterModelState* state, const StateSpaceSystemOps* /*ops*/,
                      FilterSystemStep* step, const SmoothedStateRecord* smoothed,
                      double* /*work*/) {
  SspContext& c = contextOf(state);
  SspEngineBinding* b = sspEngineOf(c);
  adjointStepTerms(c, b, *state, observationRows(c, *b, *state), step, smoothed,
                   c.estimation.smoothGradAccum, c.model.stateDim);
}

void sspCbAdjointSteps(FilterModelState* state, const StateSpaceSystemOps* /*ops*/,
                       const FilterSystemStep* step, const SmoothedStateRecord* smoothed,
                       const SmoothedScoreStep* steps, int32_t count) {
  SspContext& c = contextOf(state);
  SspEngineBinding* b = sspEngineOf(c);
  if (scalarNoiseSteps(c, *b, *state, smoothed, steps, count)) return;
  // The step records with each step's values; what the steps share is made once.
  ObservationDisturbances disturbances{};
  if (smoothed->observationDisturbances != nullptr)
    disturbances = *smoothed->observationDisturbances;
  SmoothedStateRecord record = *smoothed;
  if (smoothed->observationDisturbances != nullptr) record.observationDisturbances = &disturbances;
  FilterSystemStep at = *step;
  const SspObservationScoreRows rows = observationRows(c, *b, *state);
  auto takeSteps = [&](double* disturbance, int32_t order) __attribute__((always_inline)) {
    for (int32_t i = 0; i < count; ++i) {
      const SmoothedScoreStep& s = steps[i];
      disturbances.u = const_cast<double*>(&s.u);
      disturbances.D = const_cast<double*>(&s.D);
      disturbances.noise = const_cast<double*>(&s.noise);
      disturbances.noiseVariance = const_cast<double*>(&s.noiseVariance);
      record.scoreCumulant = &s.r;
      record.scoreCumulantVariance = &s.N;
      at.time = s.time;
      adjointStepTerms(c, b, *state, rows, &at, &record, disturbance, order);
    }
  };
  // The sum of an order-1 state's r r' - N in a value over the block (the same sums in the
  // same order), the order a constant.
  double* sum = c.estimation.smoothGradAccum;
  if (sum != nullptr && c.model.stateDim == 1) {
    double held = sum[0];
    takeSteps(&held, 1);
    sum[0] = held;
  } else {
    takeSteps(sum, c.model.stateDim);
  }
}

namespace {

// The checks and the work areas before an adjoint evaluation's filter pass: 0, or why there is
// no such evaluation.
int32_t adjointReady(SspContext& c) {
  SspEngineBinding* b = sspEngineOf(c);
  FilterModelState* state = sspModelStateOf(c);
  if (b == nullptr || b->workspace == nullptr) return kSspEngineNoRecords;
  if (state == nullptr || b->records == nullptr) return kSspEngineNoRecords;
  if (!ensureWork(c, *b)) return kSspEngineNoWorkVectors;
  return 0;
}

}  // namespace

int32_t sspObjectiveAdjoint(SspContext& context, double* f, double* g) {
  SspContext& c = context;
  *f = kRtMissing;
  SspEngineBinding* b = sspEngineOf(c);
  if (b == nullptr || b->workspace == nullptr) return kSspEngineNoRecords;
  if (c.estimation.parmCount <= 0) return sspObjective(c, f);
  SspAdjointFiltered filtered;
  if (const int32_t status = sspObjectiveAdjointFilter(c, &filtered, g); status != 0)
    return status;
  return sspObjectiveAdjointSmooth(c, filtered, f, g);
}

int32_t sspObjectiveAdjointFilter(SspContext& context, SspAdjointFiltered* filtered, double* g) {
  SspContext& c = context;
  if (const int32_t status = adjointReady(c); status != 0) return status;
  FilterModelState* state = sspModelStateOf(c);
  const int32_t p = c.estimation.parmCount;
  std::fill(state->collapsedGradient, state->collapsedGradient + p, 0.0);
  std::fill(state->diffuseGradient, state->diffuseGradient + p, 0.0);
  try {
    return sspObjectivePassAdjointFilter(adjointPass(c), filtered, g);
  } catch (const SspGroupAbandoned&) {
    return kSspObjectiveAbandoned;
  }
}

int32_t sspObjectiveAdjointSmooth(SspContext& context, const SspAdjointFiltered& filtered,
                                  double* f, double* g) {
  SspContext& c = context;
  *f = kRtMissing;
  try {
    if (const int32_t status = sspObjectivePassAdjointSmooth(adjointPass(c), filtered, f, g);
        status != 0) {
      *f = kRtMissing;
      return status;
    }
    return 0;
  } catch (const SspGroupAbandoned&) {
    *f = kRtMissing;
    return kSspObjectiveAbandoned;
  }
}

}  // namespace ssm
