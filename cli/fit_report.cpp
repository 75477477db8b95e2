// The report of the forecasting verbs: each series' fit handed to the host's graph templates as
// the plot data a procedure would publish, and its tables to the host's report.
#include "cli/fit_report.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

#include "host/output/graph_templates.h"
#include "host/output/listing_report.h"
#include "host/output/residual_statistics.h"
#include "host/platform/host.h"
#include "interval/default_formats.h"
#include "runtime/missing.h"

namespace cli {
namespace {

double at(const std::vector<double>& values, size_t row) {
  return row < values.size() ? values[row] : kRtMissing;
}

host::ReportTable reportTable(const TextTable& table) {
  host::ReportTable copy;
  copy.title = table.title();
  copy.headers = table.headers();
  for (Align align : table.aligns()) copy.numeric.push_back(align == Align::kRight);
  copy.rows = table.rows();
  return copy;
}

// The row the forecasts start at: the first after the rows the model saw (the first value
// held back, with --back).
size_t forecastStart(const SeriesFit& fit) {
  return static_cast<size_t>(
      std::clamp<int64_t>(fit.observations - fit.heldBack, 0, fit.observations));
}

// The time axis of the plots: the rows' dates in the interval's own format (datetimes in
// seconds), or the observation numbers.
void describeTime(const TimeAxis& axis, host::PlotData& data) {
  const bool dates = axis.dates != nullptr;
  data.dynamics["IntegerTime"] = {{}, dates ? 0.0 : 1.0, true};
  data.dynamics["Time"] = {dates ? "Date" : "Observation", 0, false};
  if (!dates) return;
  char16_t name[9] = {};
  int16_t length = 0, width = 0, shortWidth = 0;
  ivlDefaultFormat(&axis.interval, name, &length, &width, &shortWidth);
  std::string format = host::toUtf8(
      std::u16string_view(name, static_cast<size_t>(std::clamp<int16_t>(length, 0, 9))));
  const bool datetimeFormat = format.rfind("DT", 0) == 0 || format == "DATETIME";
  if (axis.dates->kind == host::ColumnKind::kDatetime && !datetimeFormat) format = "DATETIME";
  if (axis.dates->kind != host::ColumnKind::kDatetime && (datetimeFormat || format.empty()))
    format = "DATE";
  data.dynamics["TimeFormat"] = {format + ".", 0, false};
}

host::PlotColumn column(std::string name, std::vector<double> values) {
  host::PlotColumn c;
  c.name = std::move(name);
  c.header = c.name;
  c.values = std::move(values);
  return c;
}

// The dates of the first `rows` rows.
std::vector<double> times(const SeriesFit& fit, size_t rows) {
  return {fit.dates.begin(),
          fit.dates.begin() + static_cast<std::ptrdiff_t>(std::min(rows, fit.dates.size()))};
}

std::string draw(const std::string& templateName, const host::PlotData& data,
                 const std::string& title) {
  host::GraphRequest request;
  request.name = templateName;
  request.label = title;
  request.dynamics["title"] = title;
  request.data = &data;
  std::string message;
  return host::renderGraph(templateName, request, message);
}

// The series as points, the one-step predictions and the forecasts as a line, and the limits
// of the forecasts as a band from the end of the fit.
std::string forecastPlot(const SeriesFit& fit, const TimeAxis& axis, double alpha) {
  const size_t first = forecastStart(fit);
  std::vector<double> lower, upper, actual, predict;
  for (size_t row = 0; row < fit.dates.size(); ++row) {
    actual.push_back(at(fit.actual, row));
    predict.push_back(at(fit.predict, row));
    lower.push_back(row >= first ? at(fit.lower, row) : kRtMissing);
    upper.push_back(row >= first ? at(fit.upper, row) : kRtMissing);
  }
  host::PlotData data;
  data.name = "ForecastPlot";
  describeTime(axis, data);
  data.columns = {column("Time", times(fit, fit.dates.size())), column("Actual", std::move(actual)),
                  column("Predict", std::move(predict)), column("Lower", std::move(lower)),
                  column("Upper", std::move(upper))};
  const int level = static_cast<int>(std::lround(100.0 * (1.0 - alpha)));
  data.dynamics["DEPVARNAME"] = {fit.name, 0, false};
  data.dynamics["ConfidenceLabel"] = {fmt::format("{}% Confidence Limits", level), 0, false};
  data.dynamics["CLM"] = {{}, 1, true};
  if (first > 0 && first <= fit.dates.size())
    data.dynamics["Horizon"] = {{}, fit.dates[first - 1], true};
  return draw("nuv.UCM.Graphics.ForecastsPlot", data, fmt::format("Forecasts of {}", fit.name));
}

// The residuals over the fit: the actual values less their one-step predictions, up to the
// first forecast.
std::vector<double> fitResiduals(const SeriesFit& fit) {
  std::vector<double> error;
  const size_t first = std::min(forecastStart(fit), fit.dates.size());
  for (size_t row = 0; row < first; ++row) error.push_back(at(fit.error, row));
  return error;
}

// The lags the residual diagnostics reach: 24, or half the residuals when there are fewer than
// 48 (at most one fewer than the residuals).
int32_t residualLags(size_t n) {
  const auto count = static_cast<int32_t>(n);
  return std::max(1, std::min(std::min(24, count / 2), count - 1));
}

int32_t fitParameters(const SeriesFit& fit) {
  return fit.hasStatistics ? std::max(fit.statistics.nparms, 0) : 0;
}

std::string residualPlot(const SeriesFit& fit, const TimeAxis& axis, int32_t lags) {
  host::PlotData data;
  data.name = "ResidualPlot";
  describeTime(axis, data);
  std::vector<double> error = fitResiduals(fit);
  data.columns = {column("Time", times(fit, error.size())), column("Error", std::move(error))};
  data.dynamics["NLags"] = {{}, static_cast<double>(lags), true};
  data.dynamics["NParms"] = {{}, static_cast<double>(fitParameters(fit)), true};
  return draw("Tidemark.Graphics.ResidualCorrelationPanel", data,
              fmt::format("Residuals of {}", fit.name));
}

// Ljung-Box tests of the residuals to lags 6, 12, ... (or to the last lag when fewer), on
// degrees of freedom less the model's parameters.
host::ReportTable whiteNoiseTable(const SeriesFit& fit, const std::vector<double>& residuals,
                                  int32_t lags) {
  const auto n = static_cast<int32_t>(residuals.size());
  const std::vector<double> r = host::sampleAutocorrelations(residuals, lags);
  std::vector<double> q, p;
  const int32_t parameters = fitParameters(fit);
  host::ljungBox(r, n, parameters, q, p);
  host::ReportTable table;
  table.title = fmt::format("White noise tests of the residuals of {}", fit.name);
  table.headers = {"To Lag", "Chi-Square", "DF", "Pr > ChiSq"};
  table.numeric = {true, true, true, true};
  std::vector<int32_t> ends;
  for (int32_t k = 6; k <= lags; k += 6) ends.push_back(k);
  if (ends.empty()) ends.push_back(lags);
  for (int32_t k : ends) {
    const auto i = static_cast<size_t>(k - 1);
    const int32_t df = k - parameters;
    table.rows.push_back({std::to_string(k), tableNumber(q[i]), df > 0 ? std::to_string(df) : ".",
                          tableNumber(p[i])});
  }
  return table;
}

// A series that ended without a model (forecast's fallback): its one row of estimates holds
// the status that says why, and the command prints none of its tables.
bool withoutModel(const SeriesFit& fit) {
  return !fit.estimates.empty() &&
         std::all_of(fit.estimates.begin(), fit.estimates.end(),
                     [](const EstimateRow& row) { return row.status != 0; });
}

std::string sectionHeading(const SeriesFit& fit) {
  if (withoutModel(fit)) return fmt::format("Series {} (no model)", fit.name);
  return fit.model.empty() ? fmt::format("Series {}", fit.name)
                           : fmt::format("Series {} ({})", fit.name, fit.model);
}

host::ReportTable outcomeTable(const SeriesFit& fit) {
  host::ReportTable table;
  table.title = fmt::format("Outcome of {}", fit.name);
  table.headers = {"", ""};
  table.numeric = {false, false};
  table.rows = {{"Model", "(none)"}, {"Status", tableNumber(fit.estimates.front().status)}};
  return table;
}

bool anyValue(const std::vector<double>& values) {
  return std::any_of(values.begin(), values.end(), [](double v) { return !rtIsMissing(v); });
}

}  // namespace

std::string writeFitReport(const std::string& file, const FitReportSource& source) {
  host::Report report;
  report.setTitle(source.title);
  report.setContents(true);
  for (const SeriesFit& fit : *source.fits) {
    report.beginStep(sectionHeading(fit));
    if (withoutModel(fit)) report.add(outcomeTable(fit));
    // A series without a value nor a forecast (its fallback has none) has nothing to plot.
    if (anyValue(fit.actual) || anyValue(fit.predict)) {
      if (std::string svg = forecastPlot(fit, *source.axis, source.alpha); !svg.empty())
        report.addFigure(fmt::format("Forecasts of {}", fit.name), std::move(svg));
    }
    const std::vector<double> residuals = host::usableValues(fitResiduals(fit));
    // The diagnostics need three residuals at least.
    if (residuals.size() >= 3) {
      const int32_t lags = residualLags(residuals.size());
      if (std::string svg = residualPlot(fit, *source.axis, lags); !svg.empty())
        report.addFigure(fmt::format("Residuals of {}", fit.name), std::move(svg));
      report.add(whiteNoiseTable(fit, residuals, lags));
    }
    if (withoutModel(fit)) continue;
    for (const TextTable& table : seriesFitTables(fit, *source.axis, source.alpha))
      report.add(reportTable(table));
  }
  std::string message;
  if (!report.writeHtml(file, message)) return message;
  return {};
}

}  // namespace cli
