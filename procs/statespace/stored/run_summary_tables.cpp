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

bool activeElement(const SspElement& el) { return el.used != 0 && el.excluded == 0; }
// A block whose elements are regression effects held among the diffuse columns.
bool inRegression(const SspElement& el) { return el.noStateElements != 0; }

int32_t responseCount(const SspRunModel& run) {
  return run.model.responses != nullptr ? std::max(0, run.model.responseCount) : 0;
}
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
  for (int32_t g = 0; g < model.stateCount && model.stateRecords != nullptr; ++g) {
    const SspElement& el = model.stateRecords[g];
    if (activeElement(el))
      m.states.push_back({sspRunSymbolName(el.name), el.width, el.diffuseCount, inRegression(el)});
  }
  for (int32_t g = 0; g < model.trendCount && model.trendRecords != nullptr; ++g) {
    const SspTrend& trend = model.trendRecords[g];
    if (trend.used != 0)
      m.trends.push_back({sspRunSymbolName(trend.name), trend.width, trend.diffuseCount, false});
  }
  for (int32_t g = 0; g < model.irregCount && model.irregRecords != nullptr; ++g)
    if (layout.irregulars != nullptr && layout.irregulars[g].inState != 0)
      m.irregulars.push_back(sspRunSymbolName(model.irregRecords[g].name));
  for (int32_t i = 0; i < responseCount(run); ++i) {
    const SspExeList& variables = model.responses[i].regressionVariables;
    for (int32_t j = 0; j < variables.count && variables.entries != nullptr; ++j)
      m.regressors.push_back(sspRunSymbolName(variables.entries[j]));
  }
  const SspLagTable* x = model.deplagStructure;
  if (model.deplagCount != 0 && x != nullptr && x->takesPart != nullptr &&
      x->deplagName != nullptr && x->largestLagUsed != nullptr)
    for (int32_t i = 0; i < std::min(responseCount(run), x->n); ++i)
      if (x->takesPart[i] != 0)
        m.deplags.push_back({sspRunSymbolName(x->deplagName[i]), x->largestLagUsed[i]});
  if (distributedResponses(run) > 0)
    for (int32_t i = 0; i < responseCount(run); ++i)
      if (model.responses[i].distribute != 0)
        m.aggregates.push_back(sspRunSymbolName(model.responses[i].name));
  return m;
}

// The longest name among the rows: the width when the step's statements did not give one (a
// scoring run from a stored model).
int32_t longestName(const std::vector<SspSummaryRow>& rows) {
  size_t width = 0;
  for (const SspSummaryRow& row : rows) width = std::max(width, row.name.size());
  return static_cast<int32_t>(width);
}

}  // namespace

int32_t sspTabModelSummaryB(SspContext& context, const SspRunModel& run) {
  if (context.options.noPrint != 0) return 0;
  const SspModelPart& model = run.model;
  const int32_t accumulated = accumulatedResponses(run);
  sspWriteModelSummary(
      sspOutManager(context),
      {model.responseCount, accumulated > 0 ? model.stateDim - accumulated : model.stateDim,
       model.augmentedDim, model.parmCount, std::max(model.stateDim, model.augmentedDim)});
  return 0;
}

void sspTabStateSummaryB(SspContext& context, const SspRunModel& run,
                         const SspLayoutInputs& layout) {
  if (context.options.noPrint != 0) return;
  void* manager = sspOutManager(context);
  if (manager == nullptr) return;
  const bool aggregated = distributedResponses(run) > 0;
  const int32_t names =
      std::max(context.decls.maxResponseNameWidth, context.decls.maxRegressorNameWidth);
  if (run.model.stateDim != 0) {
    const std::vector<SspSummaryRow> rows = sspStateSummaryRows(summaryModel(run, layout));
    const int32_t width = aggregated ? std::max(context.decls.maxCompNameLen, names) + 5
                                     : context.decls.maxCompNameLen;
    sspWriteStateSummaryTable(manager, false, width > 0 ? width : longestName(rows), rows);
  }
  if (run.model.augmentedDim != 0) {
    const std::vector<SspSummaryRow> rows = sspDiffuseSummaryRows(summaryModel(run, layout));
    const int32_t width = std::max(context.decls.maxCompNameLen, names) + (aggregated ? 5 : 0);
    sspWriteStateSummaryTable(manager, true, width > 0 ? width : longestName(rows), rows);
  }
}

int32_t sspTabIdInformationB(SspContext& context, const SspRunModel& run,
                             const SspTimePattern& layout) {
  if (context.options.noPrint != 0) return 0;
  const SspRunData& data = run.data;
  const SspIdInfo& id = run.idInfo;
  const int32_t n = std::max(0, data.rowCount);
  const bool hasId = data.idVariable != 0 && data.timeValues != nullptr && n > 0;
  SspIdInformationRow row;
  row.hasId = hasId;
  row.rows = n;
  if (hasId) {
    row.name.assign(id.name.text, static_cast<size_t>(std::clamp<int16_t>(id.name.length, 0, 32)));
    row.format = sspRunIdFormat(id);
    row.formatWidth = id.formatWidth;
    row.start = data.timeValues[0];
    row.end = data.timeValues[n - 1];
    row.maxDelta = layout.maxSpacing;
  } else {
    row.name = "OBS";
    row.start = 1.0;
    row.end = n;
    row.maxDelta = 1.0;
  }
  row.distinct = layout.timePoints;
  SspIdSpacing spacing{id.continuous, id.minSpacing, id.maxSpacing, layout.maxPerPoint,
                       run.model.responseCount};
  row.typeMessage = sspIdTypeMessage(spacing);
  sspWriteIdInformation(sspOutManager(context), row);
  return 0;
}

int32_t sspTabResponseInfoB(SspContext& context, const SspRunModel& run,
                            const SspRunResponseStats* stats, SspResponseValues values) {
  const int32_t n = std::max(0, run.data.rowCount);
  std::vector<SspResponseInfoRow> rows;
  int32_t longest = 0;
  for (int32_t i = 0; stats != nullptr && i < responseCount(run); ++i) {
    SspResponseInfoRow r;
    r.name = sspRunSymbolName(run.model.responses[i].name);
    longest = std::max(longest, static_cast<int32_t>(r.name.size()));
    r.nObs = n;
    r.nMiss = stats[i].missCount;
    r.inducedMiss = stats[i].inducedMissCount;
    r.minimum = stats[i].minimum;
    r.maximum = stats[i].maximum;
    r.mean = stats[i].mean;
    r.stdDev = stats[i].stdDev;
    rows.push_back(r);
  }
  const int32_t width =
      context.decls.maxResponseNameWidth > 0 ? context.decls.maxResponseNameWidth : longest;
  if (context.options.noPrint == 0) sspWriteResponseInfo(sspOutManager(context), width, n, rows);
  // Checked whether or not the table is printed: a group without any response value ends here.
  if (values == SspResponseValues::Required && !sspAnyResponseValue(rows)) {
    sspMessage(context.host, kProcError, kMsgNoResponseValues);
    return -1;
  }
  return 0;
}

}  // namespace ssm
