// The response series tables of the state space procedure.
#include "procs/statespace/ssm_out_response.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "interval/probability.h"
#include "procs/common/digit_width.h"
#include "procs/statespace/ssm_filter_records.h"
#include "procs/statespace/ssm_load_data.h"
#include "procs/statespace/ssm_name_checks.h"
#include "procs/statespace/ssm_out_conventions.h"
#include "procs/statespace/ssm_out_groups.h"
#include "procs/statespace/ssm_out_time_column.h"

namespace ssm {
namespace {

// Writes the tables that follow a response through time: one-step forecasts, smoothed estimates
// where the response is missing, and aggregates. sspTabSmoothedResponse drives the first two,
// response by response, each inside its own output subgroup; sspTabAggregateResponse is called
// separately for one response. The filter and smoother results are read from arrays holding
// modelCount values per observation, so they must be filled beforehand, and a table whose arrays
// are absent is left out. One SspConfidence, made from the OUTPUT alpha, supplies both the limit
// labels and the z multiplier, which keeps headings and numbers together.
constexpr int32_t kMessageNoMissingResponse = 246;

// The label of a limit column: message 1028 or 1029 with the two-character percentage.
OutputTextObject* limitLabel(int32_t message, const SspConfidence& confidence) {
  const std::string text = confidence.percentText();
  return hostOutputCatalogLabel(kSspMessageGroup, message, text.c_str());
}

// The text of a message with the response name, as a 256-character label.
OutputTextObject* nameLabel(int32_t message, const std::string& name) {
  return hostOutputCatalogLabel(kSspMessageGroup, message, name.c_str());
}

// Cuts the finished text, response name included, to 256 characters, so a long name loses its end
// and not the message its beginning.
std::string labelText(int32_t message, const std::string& name) {
  return sspOutText(message, {name}).substr(0, 256);
}

// The values of response i at rows 0..n-1 of an array laid out row by row with m values a row.
std::vector<double> gather(const double* values, int64_t n, int32_t m, int32_t i) {
  std::vector<double> out(static_cast<size_t>(n));
  // With m = 3 and i = 1, the value for t = 2 is at index 7. The 64-bit t keeps the product from
  // overflowing on long series.
  for (int64_t t = 0; t < n; ++t) out[static_cast<size_t>(t)] = values[t * m + i];
  return out;
}

// Whether the smoothing pass left one value per observation and response.
bool valuesPerRow(const SspContext& c) {
  // Checked before gather is used, since gather reads n * m values without a bound of its own. The
  // forecast table relies on the same count.
  return c.smoothValueCount == int64_t{c.nObs} * c.modelCount;
}

std::string responseName(const SspContext& c, int32_t i) {
  return sspOutSymbolName(c.modelDecls[i].response);
}

// Hands the level in percent to the template, such as 95 for an alpha of 0.05.
procs::OutputRecords confidenceVariable(const SspConfidence& confidence) {
  procs::OutputRecords r;
  r.dynamicNumber("Confidence", confidence.confidence);
  return r;
}

void smoothedResponse(SspContext& c, void* manager, int32_t i, const SspConfidence& confidence) {
  const int32_t n = c.nObs, m = c.modelCount;
  const std::string name = responseName(c, i);
  const double* data = sspFilterRecordsOf(c).observation != nullptr
                           ? sspFilterRecordsOf(c).observation->responses
                           : nullptr;
  // Leaves before the table is opened, so absent results produce no empty table.
  if (data == nullptr || c.smoothedSignal == nullptr || c.smoothedSignalVar == nullptr ||
      !valuesPerRow(c))
    return;
  const std::vector<double> estimate = gather(c.smoothedSignal, n, m, i);
  const std::vector<double> variance = gather(c.smoothedSignalVar, n, m, i);
  // Without a single estimate at a missing value the smoothing pass has not computed the
  // response's component values: there is nothing to show.
  bool anyEstimate = false;
  // One missing response value with a finite estimate is enough; finite estimates at observed
  // values do not count.
  for (int32_t t = 0; t < n; ++t)
    anyEstimate = anyEstimate || (sspOutNotFinite(data[int64_t{t} * m + i]) &&
                                  !sspOutNotFinite(estimate[static_cast<size_t>(t)]));
  if (!anyEstimate) return;
  // The size hint is the sum of the two counts for this response, the same sum the caller tests
  // for zero; an absent array counts as 0.
  const int32_t hint = (c.fsModelArrayA != nullptr ? c.fsModelArrayA[i] : 0) +
                       (c.fsModelArrayB != nullptr ? c.fsModelArrayB[i] : 0);
  procs::OutputTableWriter w(manager, "SmoothedResponse", nameLabel(1036, name),
                             hostOutputCatalogLabel(kSspMessageGroup, 1609, nullptr), hint);
  int32_t* obs = w.integerColumn("Obs", hostOutputCatalogText(kSspMessageGroup, 1001), kColCount,
                                 procs::ucpDigitWidth(n));
  double* time = sspTimeColumn(w, c);
  auto column = [&](const char* columnName, OutputTextObject* header) {
    return w.doubleColumn(columnName, header, -1, -1, 5);
  };
  double* value = column("Estimate", hostOutputCatalogLabel(kSspMessageGroup, 1026, nullptr));
  double* stdErr = column("StdErr", hostOutputCatalogText(kSspMessageGroup, 1027));
  double* lower = column("Lower", limitLabel(1028, confidence));
  double* upper = column("Upper", limitLabel(1029, confidence));
  procs::OutputRecords dynamics = confidenceVariable(confidence);
  const std::string label = labelText(1036, name);
  dynamics.dynamicText("Label", hostOutputName(label.c_str(), static_cast<int64_t>(label.size())));
  w.publish("nuv.ssm.SmoothedResponse", std::move(dynamics));
  for (int32_t t = 0; t < n; ++t) {
    // Only rows with a missing response are shown, under their original observation number: gaps
    // at t = 4 and t = 9 print as 5 and 10.
    if (!sspOutNotFinite(data[int64_t{t} * m + i])) continue;
    *obs = t + 1;
    // The pointer is null when the table has no time column, and idValues must not be read then.
    if (time != nullptr) *time = c.idValues[t];
    *value = estimate[static_cast<size_t>(t)];
    // A variance that is zero, negative or missing leaves the standard error and both limits
    // missing, while the estimate is still printed.
    const SspLimits limits = sspLimits(*value, variance[static_cast<size_t>(t)], confidence.z);
    *stdErr = limits.stdErr;
    *lower = limits.lower;
    *upper = limits.upper;
    w.row();
  }
  w.finish();
}

// The time point of row r: the last time point whose first row is at or before r.
int32_t timeOfRow(const SspContext& c, int64_t r, int32_t times) {
  // Without ID values or start rows each observation is its own time point.
  if (!sspHasIdValues(c) || c.timeStartObs == nullptr) return static_cast<int32_t>(r);
  const int32_t* begin = c.timeStartObs;
  // Needs the start rows in ascending order. With starts 0, 3, 5, row 4 finds the entry 5 at index
  // 2 and so belongs to time point 1; row 3 does too. A row before the first start would give -1,
  // which the caller's range test catches.
  const int32_t* at = std::upper_bound(begin, begin + times, static_cast<int32_t>(r));
  return static_cast<int32_t>(at - begin) - 1;
}

// The standard error of an aggregate: a variance within 1e-10 of zero is an exact aggregate
// (standard error 0); a clearly negative one has none; a non-finite one passes through.
double aggregateStdErr(double v) {
  if (sspOutNotFinite(v)) return v;
  // Tested before the sign, so a rounding remainder such as -4e-11 counts as exact, while -0.5
  // goes on to give a missing value.
  if (std::fabs(v) <= 1e-10) return 0.0;
  return v > 0 ? std::sqrt(v) : sspOutMissing();
}

}  // namespace

std::string SspConfidence::percentText() const {
  char text[8];
  // Pads a single digit with a blank, so 5 becomes \" 5\". The result is cut to two characters and
  // relies on a percentage from 0 to 99; sspConfidence yields 1 to 99 for a numeric alpha.
  std::snprintf(text, sizeof text, percent > 9 ? "%2i" : " %1i", percent);
  return std::string(text, 2);
}

SspConfidence sspConfidence(double alpha) {
  SspConfidence c{};
  // Rounds alpha to whole percent with an exact half going down: 0.05 gives floor(5.4999999999) =
  // 5 and a label of 95, and 0.025 gives 2 and a label of 98.
  c.percent = 100 - static_cast<int32_t>(
                        std::floor(std::min(std::max(alpha, 0.01), 0.99) * 100 + 0.4999999999));
  // A level outside (1e-7, 0.9999999), or not a number, falls back to 0.05.
  if (!(alpha <= 0.9999999 && alpha >= 1e-7)) alpha = 0.05;
  // Keeps 1 - a / 2 strictly between 0.5 and 1, where the normal quantile is finite and positive.
  const double a = std::min(std::max(alpha, 1e-6), 0.999999);
  // Two-sided limits put half of alpha in each tail: 0.05 asks for the 0.975 quantile, about 1.96.
  c.z = esmNormalQuantile(1 - a / 2);
  c.confidence = 100 * (1 - a);
  return c;
}

double sspOutputAlpha(const SspContext& context) {
  // Without an OUTPUT declaration the limits are at the 95 percent level.
  return context.outputDecl != nullptr ? context.outputDecl->alpha : 0.05;
}

SspLimits sspLimits(double estimate, double variance, double z) {
  // Everything starts as missing, so each early way out leaves the values that could not be
  // computed as missing.
  SspLimits l{sspOutMissing(), sspOutMissing(), sspOutMissing()};
  // Zero variance gives no standard error here, unlike aggregateStdErr, which reports 0 for it.
  if (!sspOutNotFinite(variance) && variance > 0) l.stdErr = std::sqrt(variance);
  // A missing estimate loses only the limits; a standard error already computed is kept.
  if (sspOutNotFinite(l.stdErr) || sspOutNotFinite(estimate)) return l;
  // With estimate 10, variance 4 and z = 1.96 the standard error is 2 and the limits are 6.08 and
  // 13.92.
  l.lower = estimate - z * l.stdErr;
  l.upper = estimate + z * l.stdErr;
  return l;
}

int64_t sspForecastFirstRow(const SspContext& c) {
  // The first time point after the diffuse phase, counted from 0.
  const int64_t point = int64_t{c.diffuseEndTime} + 1;
  const SspTimePattern* pattern = sspFilterRecordsOf(c).timePattern;
  // With an ID variable several rows can share a time point, so the point is translated into its
  // first row: starts 0, 3, 5 and a diffuse phase ending at point 1 give row 5.
  if (c.idVar > 0 && c.timeStartObs != nullptr && pattern != nullptr) {
    // When the diffuse phase lasts to the end, the row count is returned and a loop from there to
    // nObs does nothing; the start rows must not be read at this index.
    if (point >= pattern->timePoints) return c.nObs;
    return c.timeStartObs[point];
  }
  // Time points and rows coincide here. The result can lie beyond the last row, so callers need
  // their own upper bound.
  return point;
}

int32_t sspTabForecasts(SspContext& c, int32_t i) {
  // The index is tested before modelDecls is read, so the order of these conditions matters.
  if (c.noPrint != 0 || i < 0 || i >= c.modelCount || c.modelDecls[i].printFilter == 0) return 0;
  void* manager = sspOutManager(c);
  const double* data = sspFilterRecordsOf(c).observation != nullptr
                           ? sspFilterRecordsOf(c).observation->responses
                           : nullptr;
  if (manager == nullptr || data == nullptr || c.predicted == nullptr ||
      c.predictedVar == nullptr || c.residual == nullptr || !valuesPerRow(c))
    return 0;
  const int32_t n = c.nObs, m = c.modelCount;
  const std::string name = responseName(c, i);
  const SspConfidence confidence = sspConfidence(sspOutputAlpha(c));
  const std::vector<double> forecast = gather(c.predicted, n, m, i);
  const std::vector<double> variance = gather(c.predictedVar, n, m, i);
  const std::vector<double> residual = gather(c.residual, n, m, i);
  procs::OutputTableWriter w(manager, "Forecasts", nameLabel(1032, name),
                             hostOutputCatalogLabel(kSspMessageGroup, 1611, nullptr), n);
  int32_t* obs = w.integerColumn("Obs", hostOutputCatalogText(kSspMessageGroup, 1001), kColCount,
                                 procs::ucpDigitWidth(n));
  double* time = sspTimeColumn(w, c);
  auto column = [&](const char* columnName, OutputTextObject* header) {
    return w.doubleColumn(columnName, header, -1, -1, 5);
  };
  double* value = column("Forecast", hostOutputCatalogText(kSspMessageGroup, 1033));
  double* stdErr = column("StdErr", hostOutputCatalogText(kSspMessageGroup, 1027));
  double* lower = column("LowerCL", limitLabel(1028, confidence));
  double* upper = column("UpperCL", limitLabel(1029, confidence));
  double* actual = column("Actual", hostOutputCatalogText(kSspMessageGroup, 1034));
  double* error = column("Residual", hostOutputCatalogText(kSspMessageGroup, 1035));
  procs::OutputRecords dynamics = confidenceVariable(confidence);
  dynamics.dynamicText("VarName", hostOutputName(name.c_str(), static_cast<int64_t>(name.size())));
  w.publish("nuv.ssm.Forecasts", std::move(dynamics));
  // Leaves out the rows of the diffuse phase. If none remain, the table is still published and
  // finished, without rows.
  for (int64_t r = std::max<int64_t>(0, sspForecastFirstRow(c)); r < n; ++r) {
    const auto k = static_cast<size_t>(r);
    *obs = static_cast<int32_t>(r + 1);
    if (time != nullptr) *time = c.idValues[r];
    *value = forecast[k];
    const SspLimits limits = sspLimits(forecast[k], variance[k], confidence.z);
    *stdErr = limits.stdErr;
    *lower = limits.lower;
    *upper = limits.upper;
    // Any non-finite response is written as the one missing value of the output; the forecast and
    // its limits still appear in that row.
    const double y = data[r * m + i];
    *actual = sspOutNotFinite(y) ? sspOutMissing() : y;
    *error = residual[k];
    w.row();
  }
  w.finish();
  return 0;
}

int32_t sspTabSmoothedResponse(SspContext& c) {
  if (c.noPrint != 0) return 0;
  void* manager = sspOutManager(c);
  if (manager == nullptr) return 0;
  const SspConfidence confidence = sspConfidence(sspOutputAlpha(c));
  for (int32_t i = 0; i < c.modelCount; ++i) {
    const SspModelDecl& model = c.modelDecls[i];
    // Tested before the subgroup is opened, so a response with nothing requested gets no empty
    // group.
    if (model.printFilter == 0 && model.printSmooth == 0) continue;
    const std::string name = responseName(c, i);
    // Forecasts and smoothed values of one response share this subgroup; every path below reaches
    // the matching close, so the groups do not nest.
    sspOutputSubgroup(c, name);
    if (model.printFilter != 0) sspTabForecasts(c, i);
    if (model.printSmooth != 0) {
      const int32_t missing = (c.fsModelArrayA != nullptr ? c.fsModelArrayA[i] : 0) +
                              (c.fsModelArrayB != nullptr ? c.fsModelArrayB[i] : 0);
      // With no missing values there is nothing to estimate, and a note naming the response takes
      // the place of the table.
      if (missing == 0)
        sspMessage(c.host, kProcNote, kMessageNoMissingResponse, {name});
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
  if (i < 0 || i >= c.modelCount || c.modelDecls == nullptr) return;
  const SspModelDecl& model = c.modelDecls[i];
  void* manager = sspOutManager(c);
  const double* data = sspFilterRecordsOf(c).observation != nullptr
                           ? sspFilterRecordsOf(c).observation->responses
                           : nullptr;
  const SspTimePattern* pattern = sspFilterRecordsOf(c).timePattern;
  if (model.distribute == 0 || manager == nullptr || data == nullptr ||
      model.aggregateValue == nullptr || model.aggregateVar == nullptr)
    return;
  const int32_t n = c.nObs, m = c.modelCount;
  // Without a time pattern each row is a time point, matching what timeOfRow returns when there
  // are no ID values.
  const int32_t times = pattern != nullptr ? pattern->timePoints : n;
  const std::string name = responseName(c, i);
  const SspConfidence confidence = sspConfidence(sspOutputAlpha(c));
  // No size hint.
  procs::OutputTableWriter w(manager, "AggregateResponse", nameLabel(1040, name),
                             hostOutputCatalogLabel(kSspMessageGroup, 1609, nullptr), -1);
  int32_t* obs = w.integerColumn("Obs", hostOutputCatalogText(kSspMessageGroup, 1001), kColCount,
                                 procs::ucpDigitWidth(n));
  double* time = sspTimeColumn(w, c);
  auto column = [&](const char* columnName, OutputTextObject* header) {
    return w.doubleColumn(columnName, header, -1, -1, 5);
  };
  double* response = column("Response", hostOutputCatalogText(kSspMessageGroup, 1138));
  int32_t* start =
      w.integerColumn("Start_Flag", hostOutputCatalogText(kSspMessageGroup, 1043), kColCount);
  double* aggregate = column("Aggregate", hostOutputCatalogText(kSspMessageGroup, 1042));
  double* stdErr = column("StdErr", hostOutputCatalogText(kSspMessageGroup, 1027));
  double* lower = column("Lower", limitLabel(1028, confidence));
  double* upper = column("Upper", limitLabel(1029, confidence));
  procs::OutputRecords dynamics = confidenceVariable(confidence);
  const std::string label = labelText(1040, name);
  dynamics.dynamicText("Label", hostOutputName(label.c_str(), static_cast<int64_t>(label.size())));
  w.publish("nuv.ssm.AggregateResponse", std::move(dynamics));
  for (int64_t r = 0; r < n; ++r) {
    // The aggregates are stored per time point and the table has one line per row, so the index
    // has to be translated.
    const int32_t t = timeOfRow(c, r, times);
    *obs = static_cast<int32_t>(r + 1);
    if (time != nullptr) *time = c.idValues[r];
    const double y = data[r * m + i];
    *response = sspOutNotFinite(y) ? sspOutMissing() : y;
    // Absent or non-finite start flags print as 0; a finite one loses its fractional part.
    const double flag = model.startValues != nullptr ? model.startValues[r] : 0.0;
    *start = sspOutNotFinite(flag) ? 0 : static_cast<int32_t>(flag);
    // Guards the reads of the aggregate arrays. Rows that share a time point repeat the same
    // aggregate and standard error.
    const bool inRange = t >= 0 && t < times;
    *aggregate = inRange ? model.aggregateValue[t] : sspOutMissing();
    *stdErr = inRange ? aggregateStdErr(model.aggregateVar[t]) : sspOutMissing();
    // The limits are computed here and not by sspLimits because a standard error of 0 is valid for
    // an aggregate: both limits then equal the aggregate itself.
    const bool spread = !sspOutNotFinite(*stdErr) && !sspOutNotFinite(*aggregate);
    *lower = spread ? *aggregate - confidence.z * *stdErr : sspOutMissing();
    *upper = spread ? *aggregate + confidence.z * *stdErr : sspOutMissing();
    w.row();
  }
  w.finish();
}

}  // namespace ssm
