// The callbacks of the smoothing stage: the predictions of filter pass 1, the filtered component
// values of its steps, and per smoother step the outlier estimates, the smoothed component
// values, the maximal-shock statistic and the break statistics.
#include <algorithm>
#include <cmath>
#include <vector>

#include "procs/statespace/smoothing/break_statistics.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/model/filter_handoff.h"
#include "procs/statespace/model/matrix_routines.h"
#include "procs/statespace/smoothing/component_values.h"
#include "procs/statespace/smoothing/shock_statistic.h"
#include "procs/statespace/smoothing/smoothing_stage.h"
#include "procs/statespace/smoothing/step_results.h"
#include "runtime/missing.h"
#include "statespace/dense_algebra.h"
#include "statespace/filter_workspace.h"
#include "statespace/packed_symmetric.h"
#include "statespace/smoother.h"
#include "statespace/vector_kernels.h"

namespace ssm {
namespace {

int64_t packedSize(int64_t n) { return n * (n + 1) / 2; }

SspContext& contextOf(FilterRun* run) { return *static_cast<SspContext*>(run->userContext); }

// The values of time t: first value and count; false for a time outside the sample or before
// the stage made its arrays.
bool valuesOf(const SspContext& c, int32_t t, int64_t* first, int32_t* count) {
  const SspEngineBinding* b = sspEngineOf(c);
  return b != nullptr && sspValuesOfTime(c.smoothing.valueOffsets, b->layout.n, t, first, count);
}

// When the diffuse cross products S stayed rank deficient to the end of the sample, only the
// combinations that the data identify have smoothed values. Their test reads two products: the
// smoothed diffuse loading (A + P R) and the augmented rows each times the null-space projector
// I - S^- S (S^- the generalized inverse that the filter's last identification test left).
struct EstimabilityProducts {
  std::vector<double> state, augmented;  // n by k, k by k
  bool formed = false;
};

EstimabilityProducts estimabilityProducts(const SspEngineBinding& b,
                                          const SmootherStoredState* stored,
                                          const SmootherCumulants* cumulants, int32_t n,
                                          int32_t k) {
  EstimabilityProducts out;
  const FilterWorkspace* w = b.workspace;
  if (w == nullptr || w->finalDeficiency <= 0 || k < 1 || w->totals.S == nullptr ||
      w->betaCovariance == nullptr || w->totals.b != k)
    return out;
  const auto packed = [](const double* m, int64_t i, int64_t j) {
    return i >= j ? m[packedSize(i) + j] : m[packedSize(j) + i];
  };
  out.augmented.assign(static_cast<size_t>(k) * k, 0.0);
  for (int32_t i = 0; i < k; ++i)
    for (int32_t j = 0; j < k; ++j) {
      double product = 0.0;
      for (int32_t l = 0; l < k; ++l)
        product += packed(w->betaCovariance, i, l) * packed(w->totals.S, l, j);
      out.augmented[static_cast<size_t>(i) * k + j] = (i == j ? 1.0 : 0.0) - product;
    }
  out.state.assign(static_cast<size_t>(n) * k, 0.0);
  std::vector<double> work(static_cast<size_t>(n) * k);
  out.formed = sspEstimabilityStateProjector(stored, cumulants, n, k, out.augmented.data(),
                                             out.state.data(), work.data());
  return out;
}

}  // namespace

void sspCbPredictions(FilterRun* run, const FilterStepData* /*step*/,
                      const FilterStepOutputs* outputs, int32_t collapsed) {
  SspContext& c = contextOf(run);
  int64_t first = 0;
  int32_t count = 0;
  if (!valuesOf(c, outputs->time, &first, &count)) return;
  sspStorePredictions(*outputs, collapsed, first, count,
                      {c.smoothing.predicted, c.smoothing.predictedVar, c.smoothing.residual});
}

void sspCbFilteredValues(FilterRun* run, const FilterStepData* step, FilterStateRecord* record,
                         int32_t collapsed) {
  SspContext& c = contextOf(run);
  if (c.decls.trendDeclCount == 0 && c.decls.compDeclCount == 0 && c.decls.evalDeclCount == 0)
    return;
  int64_t first = 0;
  int32_t count = 0;
  if (!valuesOf(c, step->time, &first, &count)) return;
  const SspItemValueSource source{.mode = kSspFilteredMode,
                                  .offset = first,
                                  .count = count,
                                  .n = c.model.stateDim,
                                  .regressionRows = step->regressors,
                                  .filtered = record,
                                  .collapsed = collapsed != 0};
  for (int32_t i = 0; i < c.decls.trendDeclCount; ++i)
    if (c.decls.trendDecls[i].used != 0) sspItemValues(c, source, kSspTrendItem, i);
  for (int32_t i = 0; i < c.decls.compDeclCount; ++i)
    if (sspCompHasValues(c, c.decls.compDecls[i])) sspItemValues(c, source, kSspCompItem, i);
  for (int32_t i = 0; i < c.decls.evalDeclCount; ++i) sspEvalItemValues(c, source, i);
}

void sspCbAuxResiduals(FilterRun* run, const ObservationDisturbances* record) {
  SspContext& c = contextOf(run);
  const SspEngineBinding* b = sspEngineOf(c);
  int64_t first = 0;
  int32_t count = 0;
  if (b == nullptr || !valuesOf(c, b->smootherTime, &first, &count)) return;
  sspStoreAuxResiduals(*record, first, count,
                       {c.smoothing.aoEstimate, c.smoothing.aoVariance, c.smoothing.irregEstimate,
                        c.smoothing.irregVariance});
}

void sspCbSmoothedDisturbance(FilterRun* run, const SmootherStoredState* stored,
                              const SmootherCumulants* cumulants,
                              const SmoothedStateRecord* smoothed) {
  SspContext& c = contextOf(run);
  SspEngineBinding* b = sspEngineOf(c);
  if (b == nullptr) return;
  const int32_t t = b->smootherTime;
  // The smoother calls this last at each time point: the next call is for the time before.
  --b->smootherTime;
  const EstimabilityProducts products =
      estimabilityProducts(*b, stored, cumulants, smoothed->a, smoothed->b);
  sspCbComponentValues(c, 1, t, stored, smoothed, 1, products.formed ? 1 : 0,
                       products.formed ? products.state.data() : nullptr,
                       products.formed ? products.augmented.data() : nullptr);
  if (c.decls.checkBreakAny == 0 || c.smoothing.smoothingWork == nullptr || t < 0 ||
      t >= b->layout.n)
    return;
  sspBreakStatistics(c, t, *cumulants, smoothed->betaHat, smoothed->betaCovariance,
                     c.smoothing.smoothingWork, c.smoothing.smoothingPivots);
}

void sspCbStateShock(FilterRun* run, int32_t time, const double* betaHat,
                     const double* betaCovariance, double singularityTolerance,
                     const SmootherCumulants* cumulants) {
  SspContext& c = contextOf(run);
  int64_t first = 0;
  int32_t count = 0;
  if (c.smoothing.maxShockChiSq == nullptr || c.smoothing.smoothingWork == nullptr ||
      !valuesOf(c, time, &first, &count) || count == 0)
    return;
  c.smoothing.maxShockChiSq[first] =
      sspStateShockChiSquare(*cumulants, betaHat, betaCovariance, singularityTolerance,
                             c.smoothing.smoothingPivots, c.smoothing.smoothingWork);
}

void sspBreakStatistics(SspContext& context, int32_t t, const SmootherCumulants& cumulants,
                        const double* d, const double* S, double* work, char* pivots) {
  SspContext& c = context;
  const int32_t n = cumulants.a;
  if (n <= 0) return;
  const SspBreakShock shock = sspBreakShock(cumulants, d, S, work);
  for (int32_t i = 0; i < c.decls.stateDeclCount && c.decls.stateDecls != nullptr; ++i) {
    const SspStateDecl& s = c.decls.stateDecls[i];
    sspBreakBlockStatistics(shock, n, t,
                            {s.firstStateIndex, s.width, 1, s.breakOverallChiSq, s.breakElementZ},
                            pivots);
  }
  for (int32_t i = 0; i < c.decls.trendDeclCount && c.decls.trendDecls != nullptr; ++i) {
    const SspTrendDecl& s = c.decls.trendDecls[i];
    sspBreakBlockStatistics(shock, n, t,
                            {s.firstStateIndex, s.width, std::max(s.seriesCount, 1),
                             s.breakOverallChiSq, s.breakElementZ},
                            pivots);
  }
}

}  // namespace ssm
