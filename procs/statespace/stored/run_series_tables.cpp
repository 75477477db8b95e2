// The stored-model and scoring paths' response, forecast, component and aggregate tables.
#include "procs/statespace/stored/run_series_tables.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/output/series_table_writer.h"
#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/output/table_groups.h"
#include "procs/statespace/stored/run_item_records.h"
#include "procs/statespace/stored/run_observations.h"
#include "procs/statespace/stored/run_output_view.h"
#include "procs/statespace/stored/run_pass_results.h"

namespace ssm {
namespace {

// What every table of a BY group reads: the rows, the response copy and the results, each
// checked against the row count and the response count before anything is read.
struct RunView {
  int64_t rows = 0;
  int32_t responses = 0;
  const double* actual = nullptr;    // rows * responses, row-major
  const SspRunResults* results = nullptr;  // its per-value arrays cover rows * responses
  const SspRunItemModel* items = nullptr;
  int32_t timeCount = 0;
  const int32_t* firstRowOfTime = nullptr;  // with time IDs; else row t is time point t
};

RunView viewOf(const SspRunModel& run) {
  RunView v;
  v.rows = std::max(0, run.data.rowCount);
  v.responses = std::max(0, run.model.responseCount);
  const int64_t values = v.rows * v.responses;
  const SspRunObservations* o = run.observations;
  if (o != nullptr && o->responses != nullptr && o->responseCount == v.responses &&
      int64_t{o->timeCount} == v.rows)
    v.actual = o->responses;
  if (run.results != nullptr && run.results->valueCount == values) v.results = run.results;
  v.items = run.itemValues;
  v.timeCount = run.results != nullptr ? run.results->timeCount : run.data.timeCount;
  if (v.items != nullptr && v.items->timeCount < v.timeCount) v.items = nullptr;
  if (run.data.idVariable != 0 && v.items != nullptr && v.items->hasId != 0)
    v.firstRowOfTime = v.items->timeObservation;
  return v;
}

SspSeriesFrame frameOf(const SspContext& context, const SspRunModel& run, const RunView& v) {
  SspSeriesFrame frame;
  frame.manager = sspOutManager(context);
  frame.rows = v.rows;
  frame.time = sspRunTimeColumnSpec(run);
  frame.confidence = sspConfidence(sspOutputAlpha(context));
  return frame;
}

// A per-value array of the item model: the value of row r at r * R + shift.
SspStridedSeries perValue(const double* values, const RunView& v, int64_t shift = 0) {
  return {values, std::max(1, v.responses), shift};
}

int64_t forecastFirstRow(const SspRunModel& run, const RunView& v) {
  const int64_t s = int64_t{run.results != nullptr ? run.results->diffuseSteps : 0} + 1;
  if (v.firstRowOfTime != nullptr) return s >= v.timeCount ? v.rows : v.firstRowOfTime[s];
  return std::min(s, v.rows);
}

bool sameName(const SspExeSymbol* a, const SspExeSymbol* b) {
  if (a == nullptr || b == nullptr || a->name == nullptr || b->name == nullptr) return false;
  return a == b || (a->length == b->length && std::memcmp(a->name, b->name, a->length) == 0);
}

// The response whose equation uses IRREG item `index` (the last such), or -1.
int32_t irregResponse(const SspRunModel& run, int32_t index) {
  const SspExeSymbol* name = run.model.irregRecords[index].name;
  int32_t found = -1;
  for (int32_t m = 0; m < run.model.responseCount; ++m) {
    const SspResponse& r = run.model.responses[m];
    if (r.irregCount > 0 && r.irregs != nullptr && r.irregs[0] != nullptr &&
        sameName(r.irregs[0]->name, name))
      found = m;
  }
  return found;
}

// A per-time-point array spread over the rows (each row takes its time point's value).
std::vector<double> perRow(const double* values, const RunView& v) {
  std::vector<double> out(static_cast<size_t>(v.rows), sspOutMissing());
  for (int32_t t = 0; t < v.timeCount; ++t) {
    const int64_t first = v.firstRowOfTime != nullptr ? v.firstRowOfTime[t] : t;
    const int64_t next = t + 1 < v.timeCount
                             ? (v.firstRowOfTime != nullptr ? v.firstRowOfTime[t + 1] : t + 1)
                             : v.rows;
    for (int64_t r = std::max<int64_t>(first, 0); r < std::min(next, v.rows); ++r)
      out[static_cast<size_t>(r)] = values[t];
  }
  return out;
}

// The item a component table shows: its name, requests and arrays.
struct Item {
  std::string name;
  bool shown = false;   // it takes part
  bool active = true;   // a TREND item the model uses
  bool filteredRequest = false, smoothedRequest = false;
  bool hasTables = true;  // false: a COMP item on a STATE item held as regression
  const double *filteredValue = nullptr, *filteredVariance = nullptr;
  const double *smoothedValue = nullptr, *smoothedVariance = nullptr;
};

int32_t itemCount(const SspRunModel& run, const RunView& v, int32_t kind) {
  const SspRunItemModel* items = v.items;
  switch (kind) {
    case kSspRunCompTrend:
      return run.model.trendRecords == nullptr || items == nullptr || items->trends == nullptr
                 ? 0
                 : std::min(run.model.trendCount, items->trendCount);
    case kSspRunCompComp:
      return run.model.compRecords == nullptr || items == nullptr || items->comps == nullptr
                 ? 0
                 : std::min(run.model.compCount, items->compCount);
    case kSspRunCompEval:
      return run.evalRecords == nullptr || items == nullptr || items->evals == nullptr
                 ? 0
                 : std::min(run.evalCount, items->evalCount);
    case kSspRunCompIrreg:
      return run.model.irregRecords == nullptr ? 0 : run.model.irregCount;
    default:
      return 0;
  }
}

Item itemOf(const SspRunModel& run, const RunView& v, int32_t kind, int32_t i) {
  Item k;
  switch (kind) {
    case kSspRunCompTrend: {
      const SspTrend& t = run.model.trendRecords[i];
      const SspRunTrendRows& values = v.items->trends[i];
      k.name = sspRunSymbolName(t.name);
      // Print flags 5 and 6 of a TREND item are its smoothed and filtered requests.
      k.smoothedRequest = t.print[5] != 0;
      k.filteredRequest = t.print[6] != 0;
      k.active = values.active != 0;
      k.shown = k.active && (k.smoothedRequest || k.filteredRequest);
      k.filteredValue = values.filteredValue;
      k.filteredVariance = values.filteredVariance;
      k.smoothedValue = values.smoothedValue;
      k.smoothedVariance = values.smoothedVariance;
      break;
    }
    case kSspRunCompComp: {
      const SspCompItem& c = run.model.compRecords[i];
      const SspRunCompRows& values = v.items->comps[i];
      k.name = sspRunSymbolName(c.name);
      k.smoothedRequest = c.printSmooth != 0;
      k.filteredRequest = c.printFilter != 0;
      k.shown = k.smoothedRequest || k.filteredRequest;
      if (values.isTrend == 0) {
        const SspRunItemModel& items = *v.items;
        const bool known = items.states != nullptr && values.item >= 0 &&
                           values.item < items.stateCount;
        k.hasTables = known && items.states[values.item].inRegression == 0;
      }
      k.filteredValue = values.filteredValue;
      k.filteredVariance = values.filteredVariance;
      k.smoothedValue = values.smoothedValue;
      k.smoothedVariance = values.smoothedVariance;
      break;
    }
    case kSspRunCompEval: {
      const SspEvalItem& e = run.evalRecords[i];
      const SspRunEvalRows& values = v.items->evals[i];
      k.name = sspRunSymbolName(e.name);
      k.smoothedRequest = e.printSmooth != 0;
      k.filteredRequest = e.printFilter != 0;
      k.shown = k.smoothedRequest || k.filteredRequest;
      k.filteredValue = values.filteredValue;
      k.filteredVariance = values.filteredVariance;
      k.smoothedValue = values.smoothedValue;
      k.smoothedVariance = values.smoothedVariance;
      break;
    }
    case kSspRunCompIrreg: {
      const SspIrregular& g = run.model.irregRecords[i];
      k.name = sspRunSymbolName(g.name);
      k.smoothedRequest = g.printSmooth != 0;
      k.shown = g.used != 0 && k.smoothedRequest;
      break;
    }
    default:
      break;
  }
  return k;
}

void smoothedResponse(SspContext& context, const SspRunModel& run, const RunView& v, int32_t k,
                      const std::string& name) {
  const int32_t missing = (run.data.missingCounts != nullptr ? run.data.missingCounts[k] : 0) +
                          (run.data.inducedMissingCounts != nullptr
                               ? run.data.inducedMissingCounts[k]
                               : 0);
  if (missing == 0) {
    sspMessage(context.host, kProcNote, kMsgNoMissingResponse, {name});
    return;
  }
  if (v.actual == nullptr || v.items == nullptr || v.items->smoothedSignal == nullptr ||
      v.items->smoothedSignalVariance == nullptr || v.results == nullptr)
    return;
  SspSmoothedResponseRows rows;
  rows.name = name;
  rows.estimate = perValue(v.items->smoothedSignal, v, k);
  rows.variance = perValue(v.items->smoothedSignalVariance, v, k);
  rows.actual = perValue(v.actual, v, k);
  rows.hint = missing;
  sspWriteSmoothedResponseTable(frameOf(context, run, v), rows);
}

}  // namespace

int64_t sspRunForecastFirstRow(const SspRunModel& run) { return forecastFirstRow(run, viewOf(run)); }

int32_t sspTabForecastsB(SspContext& context, int32_t k, const SspRunModel& run) {
  const RunView v = viewOf(run);
  if (k < 0 || k >= v.responses || v.actual == nullptr || v.results == nullptr) return 0;
  const SspRunResults& r = *v.results;
  SspForecastRows rows;
  rows.name = sspRunSymbolName(run.model.responses[k].name);
  rows.forecast = perValue(r.predictedValue, v, k);
  rows.variance = perValue(r.predictedVariance, v, k);
  rows.actual = perValue(v.actual, v, k);
  rows.residual = perValue(r.residual, v, k);
  rows.firstRow = forecastFirstRow(run, v);
  sspWriteForecastTable(frameOf(context, run, v), rows);
  return 0;
}

int32_t sspTabSmoothedResponseB(SspContext& context, const SspRunModel& run) {
  if (context.options.noPrint != 0 || run.model.responses == nullptr) return 0;
  const RunView v = viewOf(run);
  for (int32_t k = 0; k < v.responses; ++k) {
    const SspResponse& response = run.model.responses[k];
    if (response.printFilter == 0 && response.printSmooth == 0) continue;
    const std::string name = sspRunSymbolName(response.name);
    sspOutputSubgroup(context, name);
    if (response.printFilter != 0) sspTabForecastsB(context, k, run);
    if (response.printSmooth != 0) smoothedResponse(context, run, v, k, name);
    sspCloseSubgroup(context);
  }
  return 0;
}

int32_t sspTabComponentB(SspContext& context, const SspRunModel& run, int32_t kind, int32_t index,
                         int32_t filtered) {
  const RunView v = viewOf(run);
  if (index < 0 || index >= itemCount(run, v, kind)) return 0;
  if (filtered != 0 && (kind == kSspRunCompIrreg || v.results == nullptr ||
                        v.results->diffuseSteps >= v.timeCount - 1))
    return 0;
  const Item item = itemOf(run, v, kind, index);
  if (!item.hasTables || !item.active) return 0;
  SspComponentRows rows;
  rows.name = item.name;
  rows.filtered = filtered != 0;
  rows.secondLabel = true;
  rows.firstRow = filtered != 0 ? forecastFirstRow(run, v) : 0;
  std::vector<double> value, variance;  // an IRREG item's own per-time arrays, spread over rows
  if (kind == kSspRunCompIrreg) {
    const SspRunIrregRows* own =
        v.items != nullptr && v.items->irregs != nullptr && index < v.items->irregCount
            ? &v.items->irregs[index]
            : nullptr;
    if (own != nullptr && own->smoothedValue != nullptr && own->smoothedVariance != nullptr) {
      value = perRow(own->smoothedValue, v);
      variance = perRow(own->smoothedVariance, v);
      rows.estimate = {value.data(), 1, 0};
      rows.variance = {variance.data(), 1, 0};
    } else {
      const int32_t m = irregResponse(run, index);
      if (m < 0 || v.results == nullptr) return 0;
      rows.estimate = perValue(v.results->irregularValue, v, m);
      rows.variance = perValue(v.results->irregularVariance, v, m);
    }
  } else {
    rows.estimate = perValue(filtered != 0 ? item.filteredValue : item.smoothedValue, v);
    rows.variance = perValue(filtered != 0 ? item.filteredVariance : item.smoothedVariance, v);
  }
  // The item arrays hold one value per response value, R per row: only with a run's results.
  if (v.results == nullptr && kind != kSspRunCompIrreg) return 0;
  sspWriteComponentTable(frameOf(context, run, v), rows);
  return 0;
}

int32_t sspTabComponentsB(SspContext& context, const SspRunModel& run) {
  if (context.options.noPrint != 0) return 0;
  const RunView v = viewOf(run);
  for (int32_t kind = kSspRunCompTrend; kind <= kSspRunCompIrreg; ++kind)
    for (int32_t i = 0; i < itemCount(run, v, kind); ++i) {
      const Item item = itemOf(run, v, kind, i);
      if (!item.shown) continue;
      sspOutputSubgroup(context, item.name);
      if (kind != kSspRunCompIrreg && item.filteredRequest) sspTabComponentB(context, run, kind, i, 1);
      if (item.smoothedRequest) sspTabComponentB(context, run, kind, i, 0);
      sspCloseSubgroup(context);
    }
  return 0;
}

void sspTabAggregateResponseB(SspContext& context, const SspRunModel& run, int32_t k) {
  // Written whatever the no-print option says.
  const RunView v = viewOf(run);
  if (k < 0 || k >= v.responses || run.model.responses == nullptr ||
      run.model.responses[k].distribute == 0 || v.actual == nullptr || v.items == nullptr ||
      v.items->responses == nullptr)
    return;
  const SspRunResponseRows& aggregate = v.items->responses[k];
  SspAggregateRows rows;
  rows.name = sspRunSymbolName(run.model.responses[k].name);
  rows.actual = perValue(v.actual, v, k);
  const SspRunObservations* o = run.observations;
  rows.startFlags = o->startValues != nullptr ? o->startValues[k] : nullptr;
  rows.aggregate = aggregate.smoothedValue;
  rows.variance = aggregate.smoothedVariance;
  rows.timeCount = v.timeCount;
  rows.firstRowOfTime = v.firstRowOfTime;
  sspWriteAggregateTable(frameOf(context, run, v), rows);
}

}  // namespace ssm
