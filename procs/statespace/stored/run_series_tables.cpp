// The stored-model and scoring paths' view of the series tables.
#include "procs/statespace/stored/run_series_tables.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "procs/statespace/output/response_tables.h"
#include "procs/statespace/output/series_tables.h"
#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/stored/run_item_records.h"
#include "procs/statespace/stored/run_item_values.h"
#include "procs/statespace/model/run_observations.h"
#include "procs/statespace/stored/run_output_view.h"
#include "procs/statespace/stored/run_pass_results.h"

namespace ssm {
namespace {

// What every table of a BY group reads: the rows, the response copy and the results, each
// checked against the row count and the response count before anything is read.
struct RunView {
  int64_t rows = 0;
  int32_t responses = 0;
  const double* actual = nullptr;          // rows * responses, row-major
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
  return sspFirstRowAfterDiffuse(run.results != nullptr ? run.results->diffuseSteps : 0,
                                 v.firstRowOfTime, v.timeCount, v.rows);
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

// An IRREG item's own smoothed per-time arrays, or null.
const SspRunIrregRows* irregRows(const RunView& v, int32_t index) {
  const SspRunIrregRows* own =
      v.items != nullptr && v.items->irregs != nullptr && index < v.items->irregCount
          ? &v.items->irregs[index]
          : nullptr;
  return own != nullptr && own->smoothedValue != nullptr && own->smoothedVariance != nullptr
             ? own
             : nullptr;
}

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

// The name, requests and per-value arrays of item i of `kind` (an IRREG item's arrays are set
// by the caller). The item arrays hold one value per response value, R per row: tables only
// with a run's results.
SspComponentSeries itemOf(const SspRunModel& run, const RunView& v, int32_t kind, int32_t i) {
  SspComponentSeries k;
  k.hasTables = v.results != nullptr;
  const auto arrays = [&](const auto& values) {
    k.filteredValue = perValue(values.filteredValue, v);
    k.filteredVariance = perValue(values.filteredVariance, v);
    k.smoothedValue = perValue(values.smoothedValue, v);
    k.smoothedVariance = perValue(values.smoothedVariance, v);
  };
  switch (kind) {
    case kSspRunCompTrend: {
      const SspTrend& t = run.model.trendRecords[i];
      const SspRunTrendRows& values = v.items->trends[i];
      k.name = sspRunSymbolName(t.name);
      // Print flags 5 and 6 of a TREND item are its smoothed and filtered requests; an item the
      // model does not use has neither a subgroup nor tables.
      k.smoothedRequest = t.print[5] != 0;
      k.filteredRequest = t.print[6] != 0;
      k.shown = values.active != 0 && (k.smoothedRequest || k.filteredRequest);
      k.hasTables = k.hasTables && values.active != 0;
      arrays(values);
      break;
    }
    case kSspRunCompComp: {
      const SspCompItem& c = run.model.compRecords[i];
      const SspRunCompRows& values = v.items->comps[i];
      k.name = sspRunSymbolName(c.name);
      k.smoothedRequest = c.printSmooth != 0;
      k.filteredRequest = c.printFilter != 0;
      k.shown = k.smoothedRequest || k.filteredRequest;
      // A COMP item on a STATE item held among the regression columns has no tables.
      k.hasTables = k.hasTables && (v.items->states != nullptr || values.isTrend != 0) &&
                    sspCompHasValuesB(*v.items, i);
      arrays(values);
      break;
    }
    case kSspRunCompEval: {
      const SspEvalItem& e = run.evalRecords[i];
      k.name = sspRunSymbolName(e.name);
      k.smoothedRequest = e.printSmooth != 0;
      k.filteredRequest = e.printFilter != 0;
      k.shown = k.smoothedRequest || k.filteredRequest;
      arrays(v.items->evals[i]);
      break;
    }
    case kSspRunCompIrreg: {
      const SspIrregular& g = run.model.irregRecords[i];
      k.name = sspRunSymbolName(g.name);
      k.irregular = true;
      k.hasTables = true;
      k.smoothedRequest = g.printSmooth != 0;
      k.shown = g.used != 0 && k.smoothedRequest;
      break;
    }
    default:
      break;
  }
  return k;
}

}  // namespace

int64_t sspRunForecastFirstRow(const SspRunModel& run) {
  return forecastFirstRow(run, viewOf(run));
}

SspSeriesView sspRunSeriesView(const SspContext& context, const SspRunModel& run) {
  const RunView v = viewOf(run);
  SspSeriesView view;
  view.frame = frameOf(context, run, v);
  view.noPrint = context.options.noPrint != 0;
  view.secondLabel = true;
  view.componentRows = v.rows;
  // Each component table is followed by its plot unless PLOTS=NONE, as on the main path.
  view.componentPlots = context.options.plotNone == 0;
  const int64_t firstRow = forecastFirstRow(run, v);
  for (int32_t k = 0; k < v.responses && run.model.responses != nullptr; ++k) {
    const SspResponse& response = run.model.responses[k];
    SspResponseSeries r;
    r.name = sspRunSymbolName(response.name);
    r.printFilter = response.printFilter != 0;
    r.printSmooth = response.printSmooth != 0;
    r.missing = (run.data.missingCounts != nullptr ? run.data.missingCounts[k] : 0) +
                (run.data.inducedMissingCounts != nullptr ? run.data.inducedMissingCounts[k] : 0);
    r.forecastReady = v.actual != nullptr && v.results != nullptr;
    if (v.results != nullptr) {
      r.forecast.name = r.name;
      r.forecast.forecast = perValue(v.results->predictedValue, v, k);
      r.forecast.variance = perValue(v.results->predictedVariance, v, k);
      r.forecast.actual = perValue(v.actual, v, k);
      r.forecast.residual = perValue(v.results->residual, v, k);
      r.forecast.firstRow = firstRow;
    }
    r.smoothedReady = v.actual != nullptr && v.items != nullptr &&
                      v.items->smoothedSignal != nullptr &&
                      v.items->smoothedSignalVariance != nullptr && v.results != nullptr;
    if (r.smoothedReady) {
      r.smoothed.name = r.name;
      r.smoothed.estimate = perValue(v.items->smoothedSignal, v, k);
      r.smoothed.variance = perValue(v.items->smoothedSignalVariance, v, k);
      r.smoothed.actual = perValue(v.actual, v, k);
      r.smoothed.hint = r.missing;
    }
    r.distribute = response.distribute != 0;
    r.aggregateReady = v.actual != nullptr && v.items != nullptr && v.items->responses != nullptr;
    if (r.aggregateReady) {
      const SspRunResponseRows& aggregate = v.items->responses[k];
      r.aggregate.name = r.name;
      r.aggregate.actual = perValue(v.actual, v, k);
      r.aggregate.startFlags =
          run.observations->startValues != nullptr ? run.observations->startValues[k] : nullptr;
      r.aggregate.aggregate = aggregate.smoothedValue;
      r.aggregate.variance = aggregate.smoothedVariance;
      r.aggregate.timeCount = v.timeCount;
      r.aggregate.firstRowOfTime = v.firstRowOfTime;
    }
    view.responses.push_back(std::move(r));
  }
  view.filteredRows = v.results != nullptr && v.results->diffuseSteps < v.timeCount - 1;
  view.filteredFirstRow = firstRow;
  for (int32_t kind = kSspRunCompTrend; kind <= kSspRunCompIrreg; ++kind)
    for (int32_t i = 0; i < itemCount(run, v, kind); ++i) {
      SspComponentSeries c = itemOf(run, v, kind, i);
      if (const SspRunIrregRows* own = c.irregular ? irregRows(v, i) : nullptr; own != nullptr) {
        // An IRREG item's own per-time arrays, spread over the rows.
        view.ownedSeries.push_back(perRow(own->smoothedValue, v));
        c.smoothedValue = {view.ownedSeries.back().data(), 1, 0};
        view.ownedSeries.push_back(perRow(own->smoothedVariance, v));
        c.smoothedVariance = {view.ownedSeries.back().data(), 1, 0};
      } else if (const int32_t m = c.irregular ? irregResponse(run, i) : -1;
                 m >= 0 && v.results != nullptr) {
        // Else the run's irregular arrays of the response whose equation uses it.
        c.smoothedValue = perValue(v.results->irregularValue, v, m);
        c.smoothedVariance = perValue(v.results->irregularVariance, v, m);
      }
      view.components.push_back(std::move(c));
    }
  return view;
}

}  // namespace ssm
