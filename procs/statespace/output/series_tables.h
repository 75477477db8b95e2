// The series tables of a BY group as both run paths show them: per response its Forecasts and
// SmoothedResponse (or a note when it has no missing value) and its AggregateResponse, and per
// component its FilteredComponent and SmoothedComponent tables, each response and component in
// a subgroup of its name. Each run path fills one `SspSeriesView` from its own records (the main
// path from the context, the stored-model path from its run model); the walk over the view,
// which tables a request gives and when a table has nothing to show, is written once here.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/output/series_table_writer.h"

namespace ssm {

struct SspResponseSeries {
  std::string name;
  bool printFilter = false, printSmooth = false;
  int32_t missing = 0;  // its missing and induced-missing values
  // The rows of its tables; a table whose arrays the run did not keep is not written.
  bool forecastReady = false, smoothedReady = false, aggregateReady = false;
  SspForecastRows forecast;
  SspSmoothedResponseRows smoothed;
  bool distribute = false;
  SspAggregateRows aggregate;
};

struct SspComponentSeries {
  std::string name;
  bool irregular = false;  // an IRREG item: smoothed estimates only
  bool filteredRequest = false, smoothedRequest = false;
  bool shown = false;     // it has a subgroup
  bool hasTables = true;  // false: a subgroup without tables
  SspStridedSeries filteredValue, filteredVariance, smoothedValue, smoothedVariance;
};

struct SspSeriesView {
  SspSeriesFrame frame;
  bool noPrint = false;
  std::vector<SspResponseSeries> responses;    // in MODEL order
  std::vector<SspComponentSeries> components;  // in the order their subgroups are written
  // Filtered components start at the row after the diffuse phase; none when the filter is
  // diffuse up to the last time point.
  bool filteredRows = true;
  int64_t componentRows = 0;  // the rows of the component tables
  int64_t filteredFirstRow = 0;
  bool componentPlots = false;  // FilteredComponentPlot and SmoothedComponentPlot beside the tables
  bool secondLabel = false;     // the component tables' second label (SspComponentRows)
  // Series a run path laid out over the rows for this view; the components may point into
  // them, so a view is built in place and not copied.
  std::deque<std::vector<double>> ownedSeries;
};

// Forecasts, SmoothedResponse or the no-missing-value note of every response asking for them.
// Nothing under the no-print option.
void sspWriteResponseSeries(SspContext& context, const SspSeriesView& view);
// FilteredComponent and SmoothedComponent of every component asking for them. Nothing under
// the no-print option.
void sspWriteComponentSeries(SspContext& context, const SspSeriesView& view);
// AggregateResponse of DISTRIBUTEd response k; written also under the no-print option.
void sspWriteAggregateSeries(const SspSeriesView& view, int32_t k);

// The main path's view of the BY group (response_tables.cpp, component_tables.cpp).
SspSeriesView sspSeriesViewOf(const SspContext& context);

}  // namespace ssm
