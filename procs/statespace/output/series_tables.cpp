// The series tables of a BY group, walked from the view a run path filled.
#include "procs/statespace/output/series_tables.h"

#include <cmath>

#include "procs/common/output_protocol.h"
#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/output/table_groups.h"
#include "procs/statespace/output/time_column.h"

namespace ssm {
namespace {

OutputTextObject* textObject(const std::string& text) {
  return hostOutputName(text.c_str(), static_cast<int64_t>(text.size()));
}

// Without a single estimate at a missing value the smoothing pass has not computed the
// response's values there: there is nothing to show.
bool anyEstimateAtMissing(const SspSmoothedResponseRows& rows, int64_t n) {
  // Reads through both series without a null test, so the caller checks smoothedReady first. The
  // scan stops at the first hit.
  for (int64_t t = 0; t < n; ++t)
    if (sspOutNotFinite(rows.actual.at(t)) && !sspOutNotFinite(rows.estimate.at(t))) return true;
  return false;
}

// The rows of one component table as a plot: the estimate with its confidence band over time.
void componentPlot(const SspSeriesFrame& frame, const SspComponentRows& rows,
                   const std::string& title) {
  void* manager = frame.manager;
  // Decides which time axis the plot gets: the ID values, or observation numbers in an integer
  // column made here. Both the column and the "IntegerTime" variable must follow this one flag, or
  // the plot would look for the wrong axis.
  const bool withId = frame.time.idValues != nullptr;
  const SspConfidence& confidence = frame.confidence;
  procs::OutputTableWriter t(
      manager, rows.filtered ? "FilteredComponentPlotData" : "SmoothedComponentPlotData",
      textObject(title));
  double* estimate = t.doubleColumn("Estimate", textObject("Estimate"), -1, -1, 5);
  double* lower = t.doubleColumn("Lower", nullptr, -1, -1, 5);
  double* upper = t.doubleColumn("Upper", nullptr, -1, -1, 5);
  double* time = sspTimeColumnOf(t, frame.time);
  int32_t* integerTime = withId ? nullptr : t.integerColumn("Time", nullptr, kColCount);
  procs::OutputRecords dynamics;
  // The label drops the blank that percentText puts before a single digit: 95 gives "95%
  // Confidence Limits", and " 5" gives "5% Confidence Limits".
  dynamics.dynamicText("Time", textObject("Time"))
      .dynamicInteger("IntegerTime", withId ? 0 : 1)
      .dynamicInteger("CLM", 1)
      .dynamicText("ConfidenceLabel",
                   textObject(confidence.percentText().substr(confidence.percent > 9 ? 0 : 1) +
                              "% Confidence Limits"))
      .dynamicText("DEPVARNAME", textObject(rows.name));
  // The same array goes to publish and later to procCreateGraph, which ties the plot to this data
  // object; the table must therefore be published and finished before the graph is created.
  void* items[2] = {nullptr, nullptr};
  t.publish("NUV.SSM.ComponentPlotData", dynamics, false, true, items);
  for (int64_t r = rows.firstRow; r < frame.rows; ++r) {
    const double e = rows.estimate.at(r), v = rows.variance.at(r);
    // The same variance rule as sspLimits: with a zero, negative or missing variance the estimate
    // is still plotted, but without a band.
    const bool spread = !sspOutNotFinite(v) && v > 0;
    *estimate = e;
    *lower = spread ? e - confidence.z * std::sqrt(v) : sspOutMissing();
    *upper = spread ? e + confidence.z * std::sqrt(v) : sspOutMissing();
    if (time != nullptr) *time = frame.time.idValues[r];
    if (integerTime != nullptr) *integerTime = static_cast<int32_t>(r + 1);
    t.row();
  }
  t.finish();
  procs::OutputRecords graph;
  graph.dynamicText("title", textObject(title));
  procs::procCreateGraph(manager, rows.filtered ? "FilteredComponentPlot" : "SmoothedComponentPlot",
                         textObject(title), textObject(title), "nuv.SSM.Graphics.ComponentPlot",
                         graph, items);
}

void componentTable(const SspSeriesView& view, const SspComponentSeries& k, bool filtered) {
  // Filtered estimates are left out for an irregular component and when the diffuse phase lasts to
  // the end; the smoothed ones depend on neither.
  if (!k.hasTables || (filtered && (k.irregular || !view.filteredRows))) return;
  SspComponentRows rows;
  rows.name = k.name;
  rows.filtered = filtered;
  rows.estimate = filtered ? k.filteredValue : k.smoothedValue;
  rows.variance = filtered ? k.filteredVariance : k.smoothedVariance;
  rows.firstRow = filtered ? view.filteredFirstRow : 0;
  rows.secondLabel = view.secondLabel;
  // A copy, because component tables can have a row count of their own while the view's frame
  // serves the response tables.
  SspSeriesFrame frame = view.frame;
  frame.rows = view.componentRows;
  // sspWriteComponentTable would publish a table even without rows, so the empty case has to stop
  // here. That also keeps an empty plot from being made.
  if (!rows.estimate.present() || !rows.variance.present() || rows.firstRow >= frame.rows) return;
  sspWriteComponentTable(frame, rows);
  if (view.componentPlots) componentPlot(frame, rows, sspOutText(filtered ? 1030 : 1031, {k.name}));
}

}  // namespace

void sspWriteResponseSeries(SspContext& context, const SspSeriesView& view) {
  if (view.noPrint || view.frame.manager == nullptr) return;
  for (const SspResponseSeries& r : view.responses) {
    // Tested before the subgroup is opened, so a response that asks for nothing leaves no empty
    // group behind.
    if (!r.printFilter && !r.printSmooth) continue;
    sspOutputSubgroup(context, r.name);
    if (r.printFilter && r.forecastReady) sspWriteForecastTable(view.frame, r.forecast);
    if (r.printSmooth) {
      // Three outcomes: no missing value gives a note, missing values with at least one estimate
      // give the table, and missing values without any estimate give neither.
      if (r.missing == 0)
        sspMessage(context.host, kProcNote, kMsgNoMissingResponse, {r.name});
      else if (r.smoothedReady && anyEstimateAtMissing(r.smoothed, view.frame.rows))
        sspWriteSmoothedResponseTable(view.frame, r.smoothed);
    }
    // Reached whether or not a table was written, so each subgroup opened above is closed before
    // the next response opens its own.
    sspCloseSubgroup(context);
  }
}

void sspWriteComponentSeries(SspContext& context, const SspSeriesView& view) {
  if (view.noPrint || view.frame.manager == nullptr) return;
  for (const SspComponentSeries& k : view.components) {
    // A component that is shown but has no tables still gets its subgroup, as componentTable
    // returns without writing.
    if (!k.shown) continue;
    sspOutputSubgroup(context, k.name);
    if (!k.irregular && k.filteredRequest) componentTable(view, k, true);
    if (k.smoothedRequest) componentTable(view, k, false);
    sspCloseSubgroup(context);
  }
}

// Opens no subgroup and doesn't look at noPrint or the print flags. An index outside the responses
// is ignored, and so is a response that isn't distributed or whose aggregate arrays are absent.
void sspWriteAggregateSeries(const SspSeriesView& view, int32_t k) {
  if (view.frame.manager == nullptr || k < 0 || k >= static_cast<int32_t>(view.responses.size()))
    return;
  const SspResponseSeries& r = view.responses[static_cast<size_t>(k)];
  if (r.distribute && r.aggregateReady) sspWriteAggregateTable(view.frame, r.aggregate);
}

}  // namespace ssm
