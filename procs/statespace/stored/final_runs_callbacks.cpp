// The filter and smoother callbacks of the stored-model path's final and scoring runs: the
// predictions of the first filter pass, and per smoother time point the smoothed item values,
// the break statistics, the whole-state shock statistic and the additive-outlier estimates.
#include <algorithm>

#include "procs/statespace/smoothing/break_statistics.h"
#include "procs/statespace/smoothing/shock_statistic.h"
#include "procs/statespace/smoothing/step_results.h"
#include "procs/statespace/stored/final_runs.h"
#include "procs/statespace/stored/run_item_records.h"
#include "procs/statespace/stored/run_item_values.h"
#include "procs/statespace/stored/run_pass_results.h"
#include "runtime/missing.h"
#include "statespace/filter_workspace.h"
#include "statespace/smoother.h"

namespace ssm {
namespace {

struct Records {
  SspRunModel* model = nullptr;
  SspRunResults* results = nullptr;
  SspRunItemModel* items = nullptr;
};

Records recordsOf(FilterRun* filterRun) {
  Records out;
  if (filterRun == nullptr) return out;
  out.model = static_cast<SspRunModel*>(filterRun->userContext);
  if (out.model == nullptr) return out;
  out.results = out.model->results;
  out.items = out.model->itemValues;
  if (out.results == nullptr || out.items == nullptr || out.items->offsets == nullptr)
    out.results = nullptr;
  return out;
}

// The response values of time t; false outside the sample.
bool valuesOf(const SspRunItemModel& items, int32_t t, int64_t* first, int32_t* count) {
  return sspValuesOfTime(items.offsets, items.timeCount, t, first, count);
}

// The estimability test's projectors when the augmented part stayed rank deficient to the end
// of the sample: the null-space projector I - S^- S that the second filter pass left, and the
// state projector (P_t R + A_t) times it. False when the part has full rank.
bool estimabilityProjectors(const FilterRun& filterRun, const SspRunResults& r,
                            const SmootherStoredState* stored, const SmootherCumulants* cumulants,
                            const double** nullProjector) {
  const FilterWorkspace* w = filterRun.workspace;
  if (w == nullptr || w->projectionPresent == 0 || w->finalDeficiency <= 0 ||
      w->projection == nullptr || r.stateProjector == nullptr || r.projectorWork == nullptr)
    return false;
  const int32_t m = stored != nullptr ? stored->a : 0, k = stored != nullptr ? stored->b : 0;
  if (k < 1 || w->b != k) return false;
  if (!sspEstimabilityStateProjector(stored, cumulants, m, k, w->projection, r.stateProjector,
                                     r.projectorWork))
    return false;
  *nullProjector = w->projection;
  return true;
}

void breakStatistics(SspRunResults& r, const SspRunItemModel& items, int32_t t,
                     const SmootherCumulants& cumulants, const SmoothedStateRecord& smoothed) {
  const int32_t m = cumulants.a;
  if (m <= 0 || r.statisticWork == nullptr || r.statisticPivots == nullptr) return;
  const SspBreakShock shock =
      sspBreakShock(cumulants, smoothed.betaHat, smoothed.betaCovariance, r.statisticWork);
  const int32_t states = std::min(r.stateItemCount, items.stateCount);
  for (int32_t i = 0; i < states && r.stateBreaks != nullptr; ++i) {
    const SspRunBreakStats& s = r.stateBreaks[i];
    if (s.breakCheck == 0) continue;
    const SspRunStateRef& state = items.states[i];
    if (state.inRegression != 0) continue;
    sspBreakBlockStatistics(shock, m, t,
                            {state.firstState, state.len, 1, s.overallChiSq, s.elementZ},
                            r.statisticPivots);
  }
  const int32_t trends = std::min(r.trendItemCount, items.trendCount);
  for (int32_t i = 0; i < trends && r.trendBreaks != nullptr; ++i) {
    const SspRunBreakStats& s = r.trendBreaks[i];
    const SspRunTrendRows& trend = items.trends[i];
    if (s.breakCheck == 0 || trend.active == 0) continue;
    sspBreakBlockStatistics(
        shock, m, t, {trend.firstState, trend.len, trend.subBlocks, s.overallChiSq, s.elementZ},
        r.statisticPivots);
  }
}

}  // namespace

void sspCbPredictionsB(FilterRun* filterRun, const FilterStepData* /*step*/,
                       const FilterStepOutputs* outputs, int32_t collapsed) {
  const Records rec = recordsOf(filterRun);
  int64_t first = 0;
  int32_t count = 0;
  if (rec.results == nullptr || outputs == nullptr ||
      !valuesOf(*rec.items, outputs->time, &first, &count))
    return;
  SspRunResults& r = *rec.results;
  sspStorePredictions(*outputs, collapsed, first, count,
                      {r.predictedValue, r.predictedVariance, r.residual});
}

void sspCbSmoothedStepB(FilterRun* filterRun, const SmootherStoredState* stored,
                        const SmootherCumulants* cumulants, const SmoothedStateRecord* smoothed) {
  const Records rec = recordsOf(filterRun);
  if (rec.results == nullptr || smoothed == nullptr) return;
  SspRunResults& r = *rec.results;
  // The smoother calls this last at each time point, from the last one backwards.
  const int32_t t = r.smootherTime;
  --r.smootherTime;
  const double* nullProjector = nullptr;
  const bool deficient =
      estimabilityProjectors(*filterRun, r, stored, cumulants, &nullProjector);
  sspStoreItemValuesB(*rec.items, t, smoothed, deficient ? 1 : 0,
                      deficient ? r.stateProjector : nullptr, nullProjector);
  if (r.wantBreakChecks == 0 || cumulants == nullptr || t < 0 || t >= rec.items->timeCount)
    return;
  breakStatistics(r, *rec.items, t, *cumulants, *smoothed);
}

void sspCbShockChiSqB(FilterRun* filterRun, int32_t time, const double* betaHat,
                      const double* betaCovariance, double singularityTolerance,
                      const SmootherCumulants* cumulants) {
  const Records rec = recordsOf(filterRun);
  int64_t first = 0;
  int32_t count = 0;
  if (rec.results == nullptr || cumulants == nullptr ||
      !valuesOf(*rec.items, time, &first, &count))
    return;
  SspRunResults& r = *rec.results;
  // A time point without response values owns no slot: off(t) is the next time's first value.
  if (r.shockChiSq == nullptr || r.statisticWork == nullptr || r.statisticPivots == nullptr ||
      count == 0)
    return;
  r.shockChiSq[first] =
      sspStateShockChiSquare(*cumulants, betaHat, betaCovariance, singularityTolerance,
                             r.statisticPivots, r.statisticWork);
}

void sspCbAuxResidualsB(FilterRun* filterRun, const ObservationDisturbances* record) {
  const Records rec = recordsOf(filterRun);
  int64_t first = 0;
  int32_t count = 0;
  if (rec.results == nullptr || record == nullptr ||
      !valuesOf(*rec.items, rec.results->smootherTime, &first, &count))
    return;
  SspRunResults& r = *rec.results;
  const bool irregular = r.wantIrregular != 0;
  sspStoreAuxResiduals(*record, first, count,
                       {r.aoEstimate, r.aoVariance, irregular ? r.irregularValue : nullptr,
                        irregular ? r.irregularVariance : nullptr});
}

}  // namespace ssm
