// The response series tables of the state space procedure.
#include "procs/statespace/output/response_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "interval/probability.h"
#include "procs/common/digit_width.h"
#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/model/by_group_data.h"
#include "procs/statespace/model/filter_handoff.h"
#include "procs/statespace/output/series_table_writer.h"
#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/output/table_groups.h"
#include "procs/statespace/output/time_column.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/statements/name_checks.h"

namespace ssm {
namespace {

// Whether the smoothing pass left one value per observation and response.
bool valuesPerRow(const SspContext& c) {
  return c.smoothing.smoothValueCount == int64_t{c.data.nObs} * c.decls.modelCount;
}

std::string responseName(const SspContext& c, int32_t i) {
  return sspOutSymbolName(c.decls.modelDecls[i].response);
}

void smoothedResponse(SspContext& c, void* manager, int32_t i, const SspConfidence& confidence) {
  const int32_t n = c.data.nObs, m = c.decls.modelCount;
  const double* data = sspFilterRecordsOf(c).observation != nullptr
                           ? sspFilterRecordsOf(c).observation->responses
                           : nullptr;
  if (data == nullptr || c.smoothing.smoothedSignal == nullptr ||
      c.smoothing.smoothedSignalVar == nullptr || !valuesPerRow(c))
    return;
  // Without a single estimate at a missing value the smoothing pass has not computed the
  // response's component values: there is nothing to show.
  bool anyEstimate = false;
  for (int32_t t = 0; t < n; ++t)
    anyEstimate = anyEstimate || (sspOutNotFinite(data[int64_t{t} * m + i]) &&
                                  !sspOutNotFinite(c.smoothing.smoothedSignal[int64_t{t} * m + i]));
  if (!anyEstimate) return;
  SspSmoothedResponseRows rows;
  rows.name = responseName(c, i);
  rows.estimate = {c.smoothing.smoothedSignal, m, i};
  rows.variance = {c.smoothing.smoothedSignalVar, m, i};
  rows.actual = {data, m, i};
  rows.hint = (c.data.fsModelArrayA != nullptr ? c.data.fsModelArrayA[i] : 0) +
              (c.data.fsModelArrayB != nullptr ? c.data.fsModelArrayB[i] : 0);
  sspWriteSmoothedResponseTable({manager, n, sspTimeColumnSpec(c), confidence}, rows);
}

}  // namespace

std::string SspConfidence::percentText() const {
  char text[8];
  std::snprintf(text, sizeof text, percent > 9 ? "%2i" : " %1i", percent);
  return std::string(text, 2);
}

SspConfidence sspConfidence(double alpha) {
  SspConfidence c{};
  c.percent = 100 - static_cast<int32_t>(
                        std::floor(std::min(std::max(alpha, 0.01), 0.99) * 100 + 0.4999999999));
  // A level outside (1e-7, 0.9999999), or not a number, falls back to 0.05.
  if (!(alpha <= 0.9999999 && alpha >= 1e-7)) alpha = 0.05;
  const double a = std::min(std::max(alpha, 1e-6), 0.999999);
  c.z = esmNormalQuantile(1 - a / 2);
  c.confidence = 100 * (1 - a);
  return c;
}

double sspOutputAlpha(const SspContext& context) {
  return context.decls.outputDecl != nullptr ? context.decls.outputDecl->alpha : 0.05;
}

SspLimits sspLimits(double estimate, double variance, double z) {
  SspLimits l{sspOutMissing(), sspOutMissing(), sspOutMissing()};
  if (!sspOutNotFinite(variance) && variance > 0) l.stdErr = std::sqrt(variance);
  if (sspOutNotFinite(l.stdErr) || sspOutNotFinite(estimate)) return l;
  l.lower = estimate - z * l.stdErr;
  l.upper = estimate + z * l.stdErr;
  return l;
}

int64_t sspForecastFirstRow(const SspContext& c) {
  const int64_t point = int64_t{c.smoothing.diffuseEndTime} + 1;
  const SspTimePattern* pattern = sspFilterRecordsOf(c).timePattern;
  if (c.decls.idVar > 0 && c.data.timeStartObs != nullptr && pattern != nullptr) {
    if (point >= pattern->timePoints) return c.data.nObs;
    return c.data.timeStartObs[point];
  }
  return point;
}

int32_t sspTabForecasts(SspContext& c, int32_t i) {
  if (c.options.noPrint != 0 || i < 0 || i >= c.decls.modelCount ||
      c.decls.modelDecls[i].printFilter == 0)
    return 0;
  void* manager = sspOutManager(c);
  const double* data = sspFilterRecordsOf(c).observation != nullptr
                           ? sspFilterRecordsOf(c).observation->responses
                           : nullptr;
  if (manager == nullptr || data == nullptr || c.smoothing.predicted == nullptr ||
      c.smoothing.predictedVar == nullptr || c.smoothing.residual == nullptr || !valuesPerRow(c))
    return 0;
  const int32_t n = c.data.nObs, m = c.decls.modelCount;
  SspForecastRows rows;
  rows.name = responseName(c, i);
  rows.forecast = {c.smoothing.predicted, m, i};
  rows.variance = {c.smoothing.predictedVar, m, i};
  rows.actual = {data, m, i};
  rows.residual = {c.smoothing.residual, m, i};
  rows.firstRow = sspForecastFirstRow(c);
  sspWriteForecastTable({manager, n, sspTimeColumnSpec(c), sspConfidence(sspOutputAlpha(c))}, rows);
  return 0;
}

int32_t sspTabSmoothedResponse(SspContext& c) {
  if (c.options.noPrint != 0) return 0;
  void* manager = sspOutManager(c);
  if (manager == nullptr) return 0;
  const SspConfidence confidence = sspConfidence(sspOutputAlpha(c));
  for (int32_t i = 0; i < c.decls.modelCount; ++i) {
    const SspModelDecl& model = c.decls.modelDecls[i];
    if (model.printFilter == 0 && model.printSmooth == 0) continue;
    const std::string name = responseName(c, i);
    sspOutputSubgroup(c, name);
    if (model.printFilter != 0) sspTabForecasts(c, i);
    if (model.printSmooth != 0) {
      const int32_t missing = (c.data.fsModelArrayA != nullptr ? c.data.fsModelArrayA[i] : 0) +
                              (c.data.fsModelArrayB != nullptr ? c.data.fsModelArrayB[i] : 0);
      if (missing == 0)
        sspMessage(c.host, kProcNote, kMsgNoMissingResponse, {name});
      else
        smoothedResponse(c, manager, i, confidence);
    }
    sspCloseSubgroup(c);
  }
  return 0;
}

}  // namespace ssm

namespace ssm {

void sspTabAggregateResponse(SspContext& c, int32_t i) {
  // Written whatever the no-print option says.
  if (i < 0 || i >= c.decls.modelCount || c.decls.modelDecls == nullptr) return;
  const SspModelDecl& model = c.decls.modelDecls[i];
  void* manager = sspOutManager(c);
  const double* data = sspFilterRecordsOf(c).observation != nullptr
                           ? sspFilterRecordsOf(c).observation->responses
                           : nullptr;
  const SspTimePattern* pattern = sspFilterRecordsOf(c).timePattern;
  if (model.distribute == 0 || manager == nullptr || data == nullptr ||
      model.aggregateValue == nullptr || model.aggregateVar == nullptr)
    return;
  const int32_t n = c.data.nObs, m = c.decls.modelCount;
  SspAggregateRows rows;
  rows.name = responseName(c, i);
  rows.actual = {data, m, i};
  rows.startFlags = model.startValues;
  rows.aggregate = model.aggregateValue;
  rows.variance = model.aggregateVar;
  rows.timeCount = pattern != nullptr ? pattern->timePoints : n;
  if (sspHasIdValues(c)) rows.firstRowOfTime = c.data.timeStartObs;
  sspWriteAggregateTable({manager, n, sspTimeColumnSpec(c), sspConfidence(sspOutputAlpha(c))},
                         rows);
}

}  // namespace ssm
