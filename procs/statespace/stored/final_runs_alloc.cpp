// The result arrays of the stored-model path's final and scoring runs.
#include <algorithm>

#include "procs/statespace/smoothing/break_statistics.h"
#include "procs/statespace/smoothing/result_arrays.h"
#include "procs/statespace/stored/final_runs.h"
#include "procs/statespace/stored/run_item_records.h"
#include "procs/statespace/stored/run_item_values.h"
#include "procs/statespace/stored/run_pass_results.h"

namespace ssm {
namespace {

// The filtered pair preset missing (nothing before the diffuse part collapses), the smoothed
// pair zero.
template <typename Item>
void itemArrays(SspResultArrays& a, Item& item, int64_t values) {
  const SspItemResultArrays arrays = a.itemValues(values);
  item.filteredValue = arrays.filteredValue;
  item.filteredVariance = arrays.filteredVariance;
  item.smoothedValue = arrays.smoothedValue;
  item.smoothedVariance = arrays.smoothedVariance;
}

void breakArrays(SspResultArrays& a, SspRunBreakStats& stats, int64_t times, int64_t overallPerTime,
                 int32_t len) {
  stats.overallChiSq = stats.breakOverall != 0 ? a.values(times * overallPerTime, false) : nullptr;
  stats.elementZ =
      stats.breakElement != 0 ? a.values(times * std::max(len, 0), false) : nullptr;
}

}  // namespace

int32_t sspAllocRunResultsB(SspRunModel& run, HostPool* pool) {
  SspRunResults* results = run.results;
  SspRunItemModel* items = run.itemValues;
  if (results == nullptr || items == nullptr || items->offsets == nullptr ||
      items->timeCount < 0)
    return -1;
  SspRunResults& r = *results;
  SspRunItemModel& v = *items;
  const int64_t times = v.timeCount, values = v.offsets[v.timeCount];
  r.timeCount = v.timeCount;
  r.valueCount = values;
  SspResultArrays a{pool};

  r.predictedValue = a.values(values, true);
  r.predictedVariance = a.values(values, true);
  v.smoothedSignal = a.values(values, false);
  v.smoothedSignalVariance = a.values(values, false);
  r.residual = a.values(values, false);
  r.aoEstimate = a.values(values, false);
  r.aoVariance = a.values(values, false);
  r.shockChiSq = r.wantShockSummary != 0 ? a.values(values, false) : nullptr;

  // The break flags are set only for the items that take part in the run.
  const int32_t states = std::min(r.stateItemCount, v.stateCount);
  for (int32_t i = 0; i < states && r.stateBreaks != nullptr; ++i)
    if (r.stateBreaks[i].breakCheck != 0)
      breakArrays(a, r.stateBreaks[i], times, 1, v.states[i].len);
  for (int32_t i = 0; i < v.trendCount; ++i) {
    SspRunTrendRows& trend = v.trends[i];
    if (trend.active == 0) continue;
    itemArrays(a, trend, values);
    if (r.trendBreaks != nullptr && i < r.trendItemCount && r.trendBreaks[i].breakCheck != 0)
      breakArrays(a, r.trendBreaks[i], times, std::max(trend.subBlocks, 0), trend.len);
  }
  for (int32_t i = 0; i < v.compCount; ++i)
    if (sspCompHasValuesB(v, i)) itemArrays(a, v.comps[i], values);
  if (r.wantIrregular != 0) {
    r.irregularValue = a.values(values, false);
    r.irregularVariance = a.values(values, false);
    // The item model lists an irregular as held in the state only when a response uses it.
    for (int32_t i = 0; i < v.irregCount; ++i) {
      SspRunIrregRows& irreg = v.irregs[i];
      if (irreg.inState == 0) continue;
      irreg.smoothedValue = a.values(times, false);
      irreg.smoothedVariance = a.values(times, false);
    }
  }
  for (int32_t i = 0; i < v.evalCount; ++i) itemArrays(a, v.evals[i], values);
  // A response carried in a state of its own (DISTRIBUTE): its smoothed aggregate per time.
  for (int32_t i = 0; i < v.responseCount && v.responses != nullptr; ++i) {
    SspRunResponseRows& response = v.responses[i];
    if (response.inState == 0) continue;
    response.smoothedValue = a.values(times, false);
    response.smoothedVariance = a.values(times, false);
  }

  // The smoother's scratch: the break and shock statistics, and the state projector of the
  // estimability test with its work area.
  const int32_t m = std::max(v.stateDim, 0), k = std::max(v.augDim, 0);
  r.statisticWork = nullptr;
  r.statisticPivots = nullptr;
  if (r.wantBreakChecks != 0 || r.wantShockSummary != 0) {
    r.statisticWork = a.values(sspBreakWorkDoubles(std::max(m, 1)), false);
    r.statisticPivots = a.array<char>(int64_t{m} + k + 1);
  }
  r.stateProjector = k > 0 ? a.values(int64_t{m} * k, false) : nullptr;
  r.projectorWork = k > 0 ? a.values(int64_t{m} * k, false) : nullptr;
  return a.failed ? -1 : 0;
}

}  // namespace ssm
