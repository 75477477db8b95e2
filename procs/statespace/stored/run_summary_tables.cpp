// ModelSummary, StateSummary, DiffuseStateSummary, IdInformation and ResponseInfo of the
// stored-model and scoring paths.
#include "procs/statespace/stored/run_summary_tables.h"

#include <algorithm>
#include <string>
#include <vector>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/output/data_tables.h"
#include "procs/statespace/output/model_summary_tables.h"
#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/stored/run_output_view.h"

namespace ssm {
namespace {

// Both flags matter: an element that is used but also excluded gets no row among the states.
bool activeElement(const SspElement& el) { return el.used != 0 && el.excluded == 0; }
// A block whose elements are regression effects held among the diffuse columns.
bool inRegression(const SspElement& el) { return el.noStateElements != 0; }

// Returns 0 for a null response array or a negative count, so loops bounded by it can index
// `responses` without a null check of their own.
int32_t responseCount(const SspRunModel& run) {
  return run.model.responses != nullptr ? std::max(0, run.model.responseCount) : 0;
}
// The comparison adds 0 or 1 for each response, so a flag holding 2 still counts one response.
int32_t accumulatedResponses(const SspRunModel& run) {
  int32_t n = 0;
  for (int32_t i = 0; i < responseCount(run); ++i) n += run.model.responses[i].accumulate != 0;
  return n;
}
int32_t distributedResponses(const SspRunModel& run) {
  int32_t n = 0;
  for (int32_t i = 0; i < responseCount(run); ++i) n += run.model.responses[i].distribute != 0;
  return n;
}

// The run model's declarations as the summaries see them.
SspSummaryModel summaryModel(const SspRunModel& run, const SspLayoutInputs& layout) {
  const SspModelPart& model = run.model;
  SspSummaryModel m;
  // The null test sits in the loop condition, so a missing record array yields no rows whatever
  // the count says.
  for (int32_t g = 0; g < model.stateCount && model.stateRecords != nullptr; ++g) {
    const SspElement& el = model.stateRecords[g];
    if (activeElement(el))
      m.states.push_back({sspRunSymbolName(el.name), el.width, el.diffuseCount, inRegression(el)});
  }
  // A trend has no exclusion test here, only `used`, and its regression mark is always false.
  for (int32_t g = 0; g < model.trendCount && model.trendRecords != nullptr; ++g) {
    const SspTrend& trend = model.trendRecords[g];
    if (trend.used != 0)
      m.trends.push_back({sspRunSymbolName(trend.name), trend.width, trend.diffuseCount, false});
  }
  // The layout, not the record, decides whether an irregular is listed. Its array is indexed by
  // the same `g`, so when present it must cover `irregCount` entries; when null, no irregular is
  // listed.
  for (int32_t g = 0; g < model.irregCount && model.irregRecords != nullptr; ++g)
    if (layout.irregulars != nullptr && layout.irregulars[g].inState != 0)
      m.irregulars.push_back(sspRunSymbolName(model.irregRecords[g].name));
  // Names are appended response by response without removing duplicates: y1 on x1 and x2, then y2
  // on x1, gives x1, x2, x1.
  for (int32_t i = 0; i < responseCount(run); ++i) {
    const SspExeList& variables = model.responses[i].regressionVariables;
    for (int32_t j = 0; j < variables.count && variables.entries != nullptr; ++j)
      m.regressors.push_back(sspRunSymbolName(variables.entries[j]));
  }
  const SspLagTable* x = model.deplagStructure;
  // All three arrays are read at `i`, so one null array drops the whole list. The smaller of the
  // two counts bounds the loop: 3 responses with `n` = 2 read entries 0 and 1 only.
  if (model.deplagCount != 0 && x != nullptr && x->takesPart != nullptr &&
      x->deplagName != nullptr && x->largestLagUsed != nullptr)
    for (int32_t i = 0; i < std::min(responseCount(run), x->n); ++i)
      if (x->takesPart[i] != 0)
        m.deplags.push_back({sspRunSymbolName(x->deplagName[i]), x->largestLagUsed[i]});
  // This is the same test that sets `aggregated` in the summary view, so that flag is true exactly
  // when this list has names.
  if (distributedResponses(run) > 0)
    for (int32_t i = 0; i < responseCount(run); ++i)
      if (model.responses[i].distribute != 0)
        m.aggregates.push_back(sspRunSymbolName(model.responses[i].name));
  return m;
}

}  // namespace

SspSummaryView sspRunSummaryView(const SspRunModel& run, const SspLayoutInputs& layout) {
  SspSummaryView view;
  view.responses = run.model.responseCount;
  view.stateDim = run.model.stateDim;
  view.augmentedDim = run.model.augmentedDim;
  view.parameters = run.model.parmCount;
  // `accumulated` is a count, while `aggregated` below is only a yes or no: two distributing
  // responses still give true.
  view.accumulated = accumulatedResponses(run);
  view.aggregated = distributedResponses(run) > 0;
  view.model = summaryModel(run, layout);
  return view;
}

SspIdInformationView sspRunIdInformation(const SspRunModel& run, const SspTimePattern& layout) {
  const SspRunData& data = run.data;
  const SspIdInfo& id = run.idInfo;
  SspIdInformationView view;
  // A reference into the returned view, so everything written through `row` reaches the caller.
  SspIdInformationRow& row = view.row;
  // Must come before the `hasId` test, which reads the row this call is given. Without an ID
  // variable it gets null time values, even if the run holds some.
  sspIdInformationExtent(row, data.idVariable != 0 ? data.timeValues : nullptr,
                         std::max(0, data.rowCount), layout.maxSpacing);
  if (row.hasId) {
    // The length is clamped to 0 to 32 before the copy: 40 copies 32 characters, and a negative
    // length gives an empty name.
    row.name.assign(id.name.text, static_cast<size_t>(std::clamp<int16_t>(id.name.length, 0, 32)));
    row.format = sspRunIdFormat(id);
    row.formatWidth = id.formatWidth;
  }
  row.distinct = layout.timePoints;
  // Two sources meet here: the spacing limits come from the ID record and the points-per-time
  // maximum from the layout, whose own `maxSpacing` went to the extent call above.
  view.spacing = {id.continuous, id.minSpacing, id.maxSpacing, layout.maxPerPoint,
                  run.model.responseCount};
  return view;
}

SspResponseInfoView sspRunResponseInfo(const SspRunModel& run, const SspRunResponseStats* stats,
                                       SspResponseValues values) {
  SspResponseInfoView view;
  view.known = true;
  view.rows = std::max(0, run.data.rowCount);
  view.values = values;
  // With null `stats` the view still carries the row count but no response rows; otherwise `stats`
  // needs one entry per response, in model order.
  for (int32_t i = 0; stats != nullptr && i < responseCount(run); ++i) {
    SspResponseInfoRow r;
    r.name = sspRunSymbolName(run.model.responses[i].name);
    // Counts every row, missing ones included: 100 rows with 4 missing values give `nObs` 100 and
    // `nMiss` 4.
    r.nObs = view.rows;
    r.nMiss = stats[i].missCount;
    r.inducedMiss = stats[i].inducedMissCount;
    r.minimum = stats[i].minimum;
    r.maximum = stats[i].maximum;
    r.mean = stats[i].mean;
    r.stdDev = stats[i].stdDev;
    view.responses.push_back(r);
  }
  return view;
}

}  // namespace ssm
