// The additive-outlier and maximal-shock summaries of the stored-model and scoring paths.
#include "procs/statespace/stored/run_shock_tables.h"

#include <algorithm>

#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/stored/run_item_records.h"
#include "procs/statespace/stored/run_output_view.h"
#include "procs/statespace/stored/run_pass_results.h"

namespace ssm {

SspShockSummaryInput sspRunShockSummaryInput(const SspContext& context, const SspRunModel& run) {
  SspShockSummaryInput in;
  const SspRunResults* results = run.results;
  const SspRunItemModel* items = run.itemValues;
  if (results == nullptr || items == nullptr || items->offsets == nullptr) return in;
  in.manager = sspOutManager(context);
  in.timeCount = results->timeCount;
  in.rowCount = run.data.rowCount;
  in.responseCount = run.model.responseCount;
  in.stateDim = run.model.stateDim;
  in.valueOffsets = items->offsets;
  in.time = sspRunTimeColumnSpec(run);
  if (in.time.idValues != nullptr) in.firstRowOfTime = items->timeObservation;
  // The time layout must cover every time point the statistics name: else no statistics.
  if (items->timeCount >= in.timeCount) in.shockChiSq = results->shockChiSq;
  // The outlier arrays are read row by row, R values per observation row.
  if (results->valueCount == in.rowCount * in.responseCount) {
    in.aoEstimate = results->aoEstimate;
    in.aoVariance = results->aoVariance;
  }
  in.responseNames = sspRunResponseNames(run);
  in.nameWidth = context.decls.maxResponseNameWidth;
  for (const std::string& name : in.responseNames)
    in.nameWidth = std::max(in.nameWidth, static_cast<int32_t>(name.size()));
  sspShockSummaryLimits(context, in);
  // The peak form is the main path's alone: this path lists the largest statistics.
  in.peaks = 0;
  return in;
}

}  // namespace ssm
