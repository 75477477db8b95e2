// The response series tables of the state space procedure.
#include "procs/statespace/output/response_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "interval/probability.h"
#include "procs/common/digit_width.h"
#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/model/by_group_data.h"
#include "procs/statespace/model/filter_handoff.h"
#include "procs/statespace/output/component_tables.h"
#include "procs/statespace/output/series_tables.h"
#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/output/table_groups.h"
#include "procs/statespace/output/time_column.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/statements/name_checks.h"

namespace ssm {
namespace {

// Whether the smoothing pass left one value per observation and response.
bool valuesPerRow(const SspContext& c) {
  // The product is taken in 64 bits so that it can't wrap before the comparison. sspSeriesViewOf
  // reads the arrays as nObs rows of modelCount values and relies on this match to stay inside
  // them.
  return c.smoothing.smoothValueCount == int64_t{c.data.nObs} * c.decls.modelCount;
}

std::string responseName(const SspContext& c, int32_t i) {
  return sspOutSymbolName(c.decls.modelDecls[i].response);
}

}  // namespace

std::string SspConfidence::percentText() const {
  char text[8];
  // Both formats fill two characters for 0 to 99; the leading blank of " 5" is part of the result,
  // and componentPlot drops it again.
  std::snprintf(text, sizeof text, percent > 9 ? "%2i" : " %1i", percent);
  return std::string(text, 2);
}

SspConfidence sspConfidence(double alpha) {
  SspConfidence c{};
  // Adding just under one half makes an exact half round down: 0.05 gives floor(5.4999999999) = 5
  // and so 95, while 0.025 gives floor(2.9999999999) = 2 and so 98. The clamp keeps the percentage
  // within 1 to 99.
  c.percent = 100 - static_cast<int32_t>(
                        std::floor(std::min(std::max(alpha, 0.01), 0.99) * 100 + 0.4999999999));
  // A level outside (1e-7, 0.9999999), or not a number, falls back to 0.05.
  if (!(alpha <= 0.9999999 && alpha >= 1e-7)) alpha = 0.05;
  // An alpha between 1e-7 and 1e-6 passes the test above and is raised to 1e-6 here. At 0.05 the
  // quantile's argument is 0.975, z is about 1.96 and the confidence 95.
  const double a = std::min(std::max(alpha, 1e-6), 0.999999);
  c.z = esmNormalQuantile(1 - a / 2);
  c.confidence = 100 * (1 - a);
  return c;
}

double sspOutputAlpha(const SspContext& context) {
  return context.decls.outputDecl != nullptr ? context.decls.outputDecl->alpha : 0.05;
}

SspLimits sspLimits(double estimate, double variance, double z) {
  // All three start as missing, so an early exit leaves the right gaps: a missing estimate still
  // shows its standard error, but a zero variance gives nothing. Estimate 10, variance 4 and z
  // 1.96 give 2, 6.08 and 13.92.
  SspLimits l{sspOutMissing(), sspOutMissing(), sspOutMissing()};
  if (!sspOutNotFinite(variance) && variance > 0) l.stdErr = std::sqrt(variance);
  if (sspOutNotFinite(l.stdErr) || sspOutNotFinite(estimate)) return l;
  l.lower = estimate - z * l.stdErr;
  l.upper = estimate + z * l.stdErr;
  return l;
}

int64_t sspFirstRowAfterDiffuse(int32_t collapseIndex, const int32_t* firstRowOfTime,
                                int32_t timeCount, int64_t rows) {
  // With first rows {0, 2, 5}, 3 time points and 7 rows, index 0 gives point 1 and row 2; index 2
  // gives point 3, past the last, and so row 7.
  const int64_t point = int64_t{collapseIndex} + 1;
  if (firstRowOfTime != nullptr) return point >= timeCount ? rows : firstRowOfTime[point];
  return std::min(point, rows);
}

int64_t sspForecastFirstRow(const SspContext& c) {
  const SspTimePattern* pattern = sspFilterRecordsOf(c).timePattern;
  // Time points differ from rows only when an ID variable, the first-row array and the time
  // pattern are all there; otherwise the null array makes the row number serve as the time point.
  const bool withId = c.decls.idVar > 0 && c.data.timeStartObs != nullptr && pattern != nullptr;
  return sspFirstRowAfterDiffuse(c.smoothing.diffuseEndTime,
                                 withId ? c.data.timeStartObs : nullptr,
                                 pattern != nullptr ? pattern->timePoints : c.data.nObs,
                                 c.data.nObs);
}

SspSeriesView sspSeriesViewOf(const SspContext& c) {
  SspSeriesView view;
  const int32_t n = c.data.nObs, m = c.decls.modelCount;
  view.frame = {sspOutManager(c), n, sspTimeColumnSpec(c), sspConfidence(sspOutputAlpha(c))};
  view.noPrint = c.options.noPrint != 0;
  const double* data = sspFilterRecordsOf(c).observation != nullptr
                           ? sspFilterRecordsOf(c).observation->responses
                           : nullptr;
  const SspTimePattern* pattern = sspFilterRecordsOf(c).timePattern;
  const bool perRow = data != nullptr && valuesPerRow(c);
  const int64_t firstRow = sspForecastFirstRow(c);
  for (int32_t i = 0; i < m && c.decls.modelDecls != nullptr; ++i) {
    const SspModelDecl& model = c.decls.modelDecls[i];
    SspResponseSeries r;
    r.name = responseName(c, i);
    r.printFilter = model.printFilter != 0;
    r.printSmooth = model.printSmooth != 0;
    r.missing = (c.data.fsModelArrayA != nullptr ? c.data.fsModelArrayA[i] : 0) +
                (c.data.fsModelArrayB != nullptr ? c.data.fsModelArrayB[i] : 0);
    // The series below are filled in even when an array is null or of another size. The writers
    // test for null themselves, but the size is checked through this flag alone, so test it before
    // reading.
    r.forecastReady = perRow && c.smoothing.predicted != nullptr &&
                      c.smoothing.predictedVar != nullptr && c.smoothing.residual != nullptr;
    r.forecast.name = r.name;
    // Responses are interleaved within a row: with m = 2 and i = 1, row 3 is read at 3 * 2 + 1 =
    // 7. The view points into the context's arrays and must not outlive them.
    r.forecast.forecast = {c.smoothing.predicted, m, i};
    r.forecast.variance = {c.smoothing.predictedVar, m, i};
    r.forecast.actual = {data, m, i};
    r.forecast.residual = {c.smoothing.residual, m, i};
    r.forecast.firstRow = firstRow;
    r.smoothedReady =
        perRow && c.smoothing.smoothedSignal != nullptr && c.smoothing.smoothedSignalVar != nullptr;
    r.smoothed.name = r.name;
    r.smoothed.estimate = {c.smoothing.smoothedSignal, m, i};
    r.smoothed.variance = {c.smoothing.smoothedSignalVar, m, i};
    r.smoothed.actual = {data, m, i};
    r.smoothed.hint = r.missing;
    r.distribute = model.distribute != 0;
    // No perRow here: the aggregates belong to the model declaration and are indexed by time
    // point, not by row and response.
    r.aggregateReady =
        data != nullptr && model.aggregateValue != nullptr && model.aggregateVar != nullptr;
    r.aggregate.name = r.name;
    r.aggregate.actual = {data, m, i};
    r.aggregate.startFlags = model.startValues;
    r.aggregate.aggregate = model.aggregateValue;
    r.aggregate.variance = model.aggregateVar;
    r.aggregate.timeCount = pattern != nullptr ? pattern->timePoints : n;
    if (sspHasIdValues(c)) r.aggregate.firstRowOfTime = c.data.timeStartObs;
    view.responses.push_back(std::move(r));
  }
  sspComponentSeriesOf(c, view);
  return view;
}

}  // namespace ssm
