// A block of smoothing steps' share of the adjoint gradient (the step terms of each, and the
// order-1 blocks whose terms are two sums held in values over the block), and the loading
// parameters the steps serve.
#include "procs/statespace/likelihood/adjoint_step.h"

#include "runtime/missing.h"

namespace ssm {
namespace {

// A block of smoothing steps whose terms are the noise score of at most one parameter and the
// sum of r r' - N of an order-1 state: one value a step, every step inside the data, no loading
// scores (the pass keeps no smoothed states) and no covariance traces at each step. Then each
// step adds to two sums only, which are held in values over the block: sspAdjointStepTerms's
// products and sums, in the order of the steps. False (nothing done) for another block.
bool scalarNoiseSteps(const SspAdjointStepView& v, const SmoothedStateRecord& smoothed,
                      const SmoothedScoreStep* steps, int32_t count) {
  double* sum = v.disturbanceSum;
  double* g = v.gradient;
  const int32_t first = *v.time;
  if (v.stateDim != 1 || sum == nullptr || g == nullptr || v.layout == nullptr ||
      v.smoothedStates || v.stepTraces)
    return false;
  const FilterObsLayout& layout = *v.layout;
  if (layout.varyingCounts != 0 || layout.constantCount != 1 || count <= 0 || first >= layout.n ||
      first - (count - 1) < 0)
    return false;
  const SspObservationScoreRows& rows = v.rows;
  const ObservationDisturbances* d = smoothed.observationDisturbances;
  // The parameter with a noise score (sspAddNoiseScores's rows), if any.
  const double* noise = nullptr;
  int32_t noiseRow = -1;
  if (v.observations != nullptr && d != nullptr && d->seriesCount >= 1 &&
      rows.noiseDerivatives != nullptr && rows.responseSkipsNoise == nullptr) {
    for (int32_t j = 0; j < rows.parmCount; ++j) {
      if (rows.noiseDerivatives[j] == nullptr || sspRowKeepsRecursions(rows, j)) continue;
      if (noiseRow >= 0) return false;
      noiseRow = j;
      noise = rows.noiseDerivatives[j];
    }
  }
  const double* y = v.observations != nullptr ? v.observations->y : nullptr;
  SmoothedStateRecord record = smoothed;
  double held = sum[0];
  double gradient = noiseRow >= 0 ? g[noiseRow] : 0.0;
  int64_t offset = *v.offset;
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
    sspAddAdjointStep(record, t, 1, v.work, &held, v.initialSum);
  }
  *v.time = t;
  *v.offset = offset;
  sum[0] = held;
  if (noiseRow >= 0) g[noiseRow] = gradient;
  return true;
}

}  // namespace

void sspAdjointStepBlock(const SspAdjointStepView& v, const FilterSystemStep& step,
                         const SmoothedStateRecord& smoothed, const SmoothedScoreStep* steps,
                         int32_t count) {
  if (scalarNoiseSteps(v, smoothed, steps, count)) return;
  // The step records with each step's values; what the steps share is made once.
  ObservationDisturbances disturbances{};
  if (smoothed.observationDisturbances != nullptr) disturbances = *smoothed.observationDisturbances;
  SmoothedStateRecord record = smoothed;
  if (smoothed.observationDisturbances != nullptr) record.observationDisturbances = &disturbances;
  FilterSystemStep at = step;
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
      sspAdjointStepTerms(v, &at, record, disturbance, order);
    }
  };
  // The sum of an order-1 state's r r' - N in a value over the block (the same sums in the
  // same order), the order a constant.
  double* sum = v.disturbanceSum;
  if (sum != nullptr && v.stateDim == 1) {
    double held = sum[0];
    takeSteps(&held, 1);
    sum[0] = held;
  } else {
    takeSteps(sum, v.stateDim);
  }
}

bool sspMarkAdjointLoadingRows(const SspAdjointLoadingRows& rows, int32_t* active, bool* left) {
  *left = false;
  const FilterObsData* obs = rows.observations;
  if (obs == nullptr || rows.layout == nullptr || active == nullptr ||
      obs->derivativeRows == nullptr || obs->y == nullptr || obs->noiseVariances == nullptr)
    return false;
  bool recursions = false;
  for (int32_t j = 0; j < rows.count && j < obs->derivativeItemCount; ++j) {
    if (obs->derivativeRows[j] == nullptr) continue;
    if (rows.served(rows.model, j)) {
      const bool exact =
          sspLoadingNeedsRecursions(*obs, *rows.layout, j, rows.stateDim, rows.floor);
      active[j] = exact ? 1 : 0;
      recursions = recursions || exact;
    }
    *left = *left || active[j] != 1;
  }
  return recursions;
}

}  // namespace ssm
