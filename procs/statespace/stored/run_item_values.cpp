// Filtered and smoothed item values of the stored-model path.
#include "procs/statespace/stored/run_item_values.h"

#include <algorithm>
#include <vector>

#include "procs/statespace/smoothing/component_values.h"
#include "procs/statespace/smoothing/step_results.h"
#include "procs/statespace/stored/run_item_rows.h"

namespace ssm {
namespace {

// Two entry points, sspCbFilteredItemsB for filtered and sspStoreItemValuesB for smoothed values,
// turn a state record into one SspItemStep: the span of response values at that time, the state
// part and the mode. They hand the step to the per-item storers, which pick the output arrays by
// mode, build the item's loading rows and let sspLoadingRowValues combine those rows with the
// state part. The smoothed path also stores the signal and the irregulars and responses held in
// the state. Unusable input, such as a null record, a dimension mismatch or a null output array,
// ends the store without an error.
SspItemValueArrays arraysOf(SspRunItemModel& run, int32_t mode, int32_t kind, int32_t item) {
  const bool filtered = mode == kSspItemFiltered;
  if (kind == kSspItemTrend) {
    SspRunTrendRows& d = run.trends[item];
    return filtered ? SspItemValueArrays{d.filteredValue, d.filteredVariance}
                    : SspItemValueArrays{d.smoothedValue, d.smoothedVariance};
  }
  if (kind == kSspItemComp) {
    SspRunCompRows& d = run.comps[item];
    return filtered ? SspItemValueArrays{d.filteredValue, d.filteredVariance}
                    : SspItemValueArrays{d.smoothedValue, d.smoothedVariance};
  }
  // Another kind gets an empty pair, which the null test in sspStoreItemValueB turns into no
  // store.
  return {};
}

// The rows of one step: state rows nt by m, augmented rows nt by k (at least one double each).
struct StepRows {
  // The sizes are multiplied in 64 bits: 50000 values by 50000 states is 2.5e9, past int32. With k
  // = 0, Gb still holds one zero, so its data() is not null.
  std::vector<double> G, Gb;
  StepRows(int32_t nt, int32_t m, int32_t k)
      : G(static_cast<size_t>(std::max<int64_t>(int64_t{nt} * m, 1)), 0.0),
        Gb(static_cast<size_t>(std::max<int64_t>(int64_t{nt} * k, 1)), 0.0) {}
};

// A time point without response values also gives false, so callers go on only with nt of at least
// 1.
bool timeSpan(const SspRunItemModel& run, int32_t t, int64_t* off, int32_t* nt) {
  return sspValuesOfTime(run.offsets, run.timeCount, t, off, nt) && *nt > 0;
}

}  // namespace

bool sspCompHasValuesB(const SspRunItemModel& run, int32_t comp) {
  if (comp < 0 || comp >= run.compCount) return false;
  const SspRunCompRows& c = run.comps[comp];
  // An unused item refers to none (item -1).
  const bool used = c.item >= 0;
  // The bound is tested before states[c.item] is read below, and an item that refers to a trend
  // never indexes the state records.
  const bool known = c.isTrend == 0 && used && c.item < run.stateCount;
  return sspCompGetsValues(used, c.isTrend != 0, known && run.states[c.item].inRegression == 0);
}

void sspStoreItemValueB(SspRunItemModel& run, const SspItemStep& step, int32_t kind,
                        int32_t item) {
  const int32_t m = step.part.n, k = step.part.k;
  if (step.nt <= 0 || step.part.x == nullptr || step.part.P == nullptr) return;
  if (kind == kSspItemIrregular) {
    // Irregulars have smoothed values only. One held in the state is a single state element, so it
    // needs no loading rows.
    if (step.mode != kSspItemSmoothed || item < 0 || item >= run.irregCount) return;
    SspRunIrregRows& d = run.irregs[item];
    if (d.inState != 0)
      sspStoreStateElement(step.part, d.stateIndex, step.t, {d.smoothedValue, d.smoothedVariance});
    return;
  }
  // Only the index of a trend is checked here; whether it is active is left to the callers. For a
  // COMP item, sspCompHasValuesB covers both its range and its right to values.
  if ((kind == kSspItemTrend && (item < 0 || item >= run.trendCount)) ||
      (kind == kSspItemComp && !sspCompHasValuesB(run, item)))
    return;
  const SspItemValueArrays out = arraysOf(run, step.mode, kind, item);
  if (out.value == nullptr || out.variance == nullptr) return;
  StepRows rows(step.nt, m, k);
  // The flag tells whether `item` counts trends (1) or components (0), since both kinds share this
  // call. Without augmented columns the builder gets null in place of Gb.
  sspItemLoadingRowsB(run, item, step.nt, m, k, kind == kSspItemTrend ? 1 : 0, step.t,
                      rows.G.data(), k > 0 ? rows.Gb.data() : nullptr);
  sspLoadingRowValues(step.part, rows.G.data(), rows.Gb.data(), step.nt, out, step.off,
                      step.test);
}

void sspStoreEvalValueB(SspRunItemModel& run, const SspItemStep& step, int32_t item) {
  if (item < 0 || item >= run.evalCount || step.nt <= 0 || step.part.x == nullptr ||
      step.part.P == nullptr)
    return;
  SspRunEvalRows& d = run.evals[item];
  const SspItemValueArrays out =
      step.mode == kSspItemFiltered ? SspItemValueArrays{d.filteredValue, d.filteredVariance}
                                    : SspItemValueArrays{d.smoothedValue, d.smoothedVariance};
  if (out.value == nullptr || out.variance == nullptr) return;
  const int32_t m = step.part.n, k = step.part.k;
  // The scratch pair has the same shape as the result rows and follows the same null rule for k =
  // 0.
  StepRows rows(step.nt, m, k), scratch(step.nt, m, k);
  sspEvalLoadingRowsB(rows.G.data(), k > 0 ? rows.Gb.data() : nullptr, d, step.nt, m, k, step.t,
                      run, {scratch.G.data(), k > 0 ? scratch.Gb.data() : nullptr});
  sspLoadingRowValues(step.part, rows.G.data(), rows.Gb.data(), step.nt, out, step.off,
                      step.test);
}

// The result is 0 on every path, so it does not tell whether anything was stored.
int32_t sspStoreItemValuesB(SspRunItemModel& run, int32_t t, const SmoothedStateRecord* smoothed,
                            int32_t rankDeficient, const double* stateProjector,
                            const double* nullProjector) {
  SspItemStep step;
  if (smoothed == nullptr || !timeSpan(run, t, &step.off, &step.nt)) return 0;
  // The loading rows are sized from the record's dimensions but filled from the run's items, so
  // the two must agree.
  if (smoothed->a != run.stateDim || smoothed->b != run.augDim) return 0;
  step.mode = kSspItemSmoothed;
  step.t = t;
  // The initializer is positional: a and b become the n and k that the storers read, and the
  // smoothed covariance V takes the place of P.
  step.part = {smoothed->a,       smoothed->b,
               smoothed->x,       smoothed->V,
               smoothed->betaHat, smoothed->betaCovariance,
               smoothed->cross};
  const SspItemEstimability test{stateProjector, nullProjector};
  // The step points to a local, so it must not outlive this call.
  step.test = rankDeficient != 0 ? &test : nullptr;
  sspSignalValues(step.part, {run.observationRows, run.rowsVary != 0, run.designRows}, step.off,
                  step.nt, {run.smoothedSignal, run.smoothedSignalVariance}, step.test);
  for (int32_t i = 0; i < run.irregCount; ++i) sspStoreItemValueB(run, step, kSspItemIrregular, i);
  // These elements are stored directly, not through sspStoreItemValueB, so its test for a null x
  // has to be repeated here.
  if (run.responsesInState != 0 && run.responses != nullptr && smoothed->x != nullptr)
    for (int32_t i = 0; i < run.responseCount; ++i) {
      SspRunResponseRows& r = run.responses[i];
      if (r.inState != 0)
        sspStoreStateElement(step.part, r.stateIndex, t, {r.smoothedValue, r.smoothedVariance});
    }
  for (int32_t i = 0; i < run.trendCount; ++i)
    if (run.trends[i].active != 0) sspStoreItemValueB(run, step, kSspItemTrend, i);
  // No filter is needed in this loop, because sspStoreItemValueB itself skips components without
  // values.
  for (int32_t i = 0; i < run.compCount; ++i) sspStoreItemValueB(run, step, kSspItemComp, i);
  for (int32_t i = 0; i < run.evalCount; ++i) sspStoreEvalValueB(run, step, i);
  return 0;
}

void sspCbFilteredItemsB(FilterRun* filterRun, const FilterStepData* stepData,
                         FilterStateRecord* record, int32_t collapsed) {
  if (filterRun == nullptr || stepData == nullptr || record == nullptr) return;
  auto* model = static_cast<SspRunModel*>(filterRun->userContext);
  if (model == nullptr || model->itemValues == nullptr) return;
  SspRunItemModel& run = *model->itemValues;
  SspItemStep step;
  if (!timeSpan(run, stepData->time, &step.off, &step.nt)) return;
  // The span is looked up first because this test needs nt to recognise the last response value of
  // the time point.
  if (!sspFilteredValuesDue(record, collapsed != 0, step.nt)) return;
  if (record->a != run.stateDim || record->b != run.augDim) return;
  // step.test keeps its null default, so filtered values are formed without an estimability test.
  step.mode = kSspItemFiltered;
  step.t = stepData->time;
  step.part = {record->a,       record->b,
               record->x,       record->P,
               record->betaHat, record->betaCovariance,
               record->cross};
  for (int32_t i = 0; i < run.trendCount; ++i)
    if (run.trends[i].active != 0) sspStoreItemValueB(run, step, kSspItemTrend, i);
  for (int32_t i = 0; i < run.compCount; ++i) sspStoreItemValueB(run, step, kSspItemComp, i);
  for (int32_t i = 0; i < run.evalCount; ++i) sspStoreEvalValueB(run, step, i);
}

}  // namespace ssm
