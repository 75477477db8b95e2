// Graph templates of the host output system. A template takes the columns of the published
// plot data object and draws them in SVG panels; the residual templates compute their
// statistics from the "Error" column and the data object's "NLags" and "NParms".
#include "host/output/graph_templates.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <sstream>

#include "host/output/table_cells.h"
#include "host/output/bayes_graphs.h"
#include "host/output/prediction_graphs.h"
#include "host/output/profile_likelihood_graphs.h"
#include "host/output/svg_panels.h"
#include "host/output/residual_statistics.h"
#include "runtime/missing.h"

namespace host {

const PlotColumn* PlotData::column(const std::string& wanted) const {
  for (const PlotColumn& c : columns)
    if (c.name == wanted) return &c;
  return nullptr;
}

const PlotColumn* PlotData::rowNames() const {
  for (const PlotColumn& c : columns)
    if (c.templatePath == "rowname") return &c;
  return nullptr;
}

double PlotData::number(const std::string& wanted, double fallback) const {
  auto it = dynamics.find(wanted);
  return it != dynamics.end() && it->second.isNumber ? it->second.number : fallback;
}

std::string PlotData::text(const std::string& wanted) const {
  auto it = dynamics.find(wanted);
  return it != dynamics.end() ? it->second.text : std::string();
}

namespace {

constexpr const char* kBlue = "#2a5caa";
constexpr const char* kRed = "#c0392b";
constexpr const char* kGrey = "#7f8c8d";

struct Context {
  const GraphRequest& request;
  const PlotData& data;
  std::string title;
};

// Time axis labels: dates in the data object's time format when the time is not an integer.
struct TimeAxis {
  bool dates = false;
  std::string format;
};

std::string timeTick(double value, const void* context) {
  const auto* axis = static_cast<const TimeAxis*>(context);
  if (axis->dates) return formatDate(value, axis->format);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// Date labels on the time axis, and its ticks on round calendar values when it holds dates
// (datetimes in seconds when the format is a datetime one).
void useTimeAxis(PlotPanel& panel, const TimeAxis& axis) {
  panel.setXTickText(timeTick, &axis);
  if (!axis.dates) return;
  std::string name;
  for (char c : axis.format)
    if (std::isalpha(static_cast<unsigned char>(c))) name.push_back(c);
  const bool datetime = name.rfind("DT", 0) == 0 || name == "DATETIME";
  panel.setXTimeScale(datetime ? TimeScale::kSeconds : TimeScale::kDays);
}

const std::vector<double>& columnValues(const PlotData& data, const std::string& name,
                                        bool& missing) {
  static const std::vector<double> empty;
  const PlotColumn* c = data.column(name);
  if (c == nullptr) {
    missing = true;
    return empty;
  }
  return c->values;
}

// The time values of a plot and whether they are dates (an ID variable with a date format).
std::vector<double> timeValues(const PlotData& data, TimeAxis& axis) {
  const PlotColumn* time = data.column("Time");
  if (time == nullptr) time = data.column("Obs");
  axis.dates = data.number("IntegerTime", 1) == 0;
  axis.format = data.text("TimeFormat");
  if (axis.format.empty()) axis.format = "DATE9.";
  return time != nullptr ? time->values : std::vector<double>();
}

// The label of a time axis: the header of the time column, the name of the ID variable whose
// values the axis shows (a date axis reads "date" or "year", not "Time"), else the data object's
// "Time" text ("Date" or "Observation" in the reports of `fit` and `forecast`).
std::string timeAxisLabel(const PlotData& data) {
  const PlotColumn* time = data.column("Time");
  if (time != nullptr && !time->header.empty() && time->header != time->name) return time->header;
  const std::string named = data.text("Time");
  return named.empty() ? "Time" : named;
}

std::string onePanel(const Context& c, PlotPanel& panel) {
  return svgDocument(640, 400, {panel.render()}, c.title);
}

bool limitsWanted(const PlotData& data) { return data.number("CLM", 1) != 0; }

// Series with its one-step-ahead predictions and limits; the forecast plots and the component
// plots differ only in the columns they draw.
std::string seriesPlot(const Context& c, const std::string& valueColumn, bool actualPoints,
                       std::string& message) {
  bool missing = false;
  TimeAxis axis;
  const std::vector<double> time = timeValues(c.data, axis);
  const auto& value = columnValues(c.data, valueColumn, missing);
  const auto& lower = columnValues(c.data, "Lower", missing);
  const auto& upper = columnValues(c.data, "Upper", missing);
  if (missing || time.empty()) {
    message = "the data object lacks the time, value or limit columns";
    return {};
  }
  PlotPanel panel({}, c.title, timeAxisLabel(c.data),
                  c.data.text("DEPVARNAME"));
  useTimeAxis(panel, axis);
  if (limitsWanted(c.data)) panel.band(time, lower, upper, kBlue, c.data.text("ConfidenceLabel"));
  panel.line(time, value, kBlue, valueColumn == "Predict" ? "Predicted" : "Estimate");
  if (actualPoints) {
    bool noActual = false;
    const auto& actual = columnValues(c.data, "Actual", noActual);
    if (!noActual) panel.scatter(time, actual, kGrey, "Actual");
  }
  const double horizon = c.data.number("Horizon", kRtMissing);
  if (!rtIsMissing(horizon) && std::isfinite(horizon)) panel.vertical(horizon, kGrey, true);
  return onePanel(c, panel);
}

std::vector<double> lagAxis(size_t m) {
  std::vector<double> lags;
  for (size_t k = 1; k <= m; ++k) lags.push_back(static_cast<double>(k));
  return lags;
}

struct Residuals {
  std::vector<double> values;
  int32_t lags = 0, parameters = 0;
};

bool residuals(const Context& c, Residuals& out, std::string& message) {
  bool missing = false;
  const auto& error = columnValues(c.data, "Error", missing);
  if (missing) {
    message = "the data object has no Error column";
    return false;
  }
  out.values = usableValues(error);
  if (out.values.size() < 3) {
    message = "fewer than three residuals";
    return false;
  }
  const int32_t n = static_cast<int32_t>(out.values.size());
  out.lags = static_cast<int32_t>(c.data.number("NLags", std::min(24, n / 2)));
  out.lags = std::max(1, std::min(out.lags, n - 1));
  out.parameters = static_cast<int32_t>(c.data.number("NParms", 0));
  return true;
}

std::string acfPanel(const Residuals& r, PlotBox box, const std::string& title) {
  const auto acf = sampleAutocorrelations(r.values, r.lags);
  const auto se = bartlettStandardErrors(acf, static_cast<int32_t>(r.values.size()));
  std::vector<double> lo, hi;
  for (double s : se) {
    lo.push_back(-2 * s);
    hi.push_back(2 * s);
  }
  PlotPanel panel(box, title, "Lag", "ACF");
  const auto lags = lagAxis(acf.size());
  panel.band(lags, lo, hi, kGrey, "");
  panel.needles(lags, acf, 0, kBlue, "");
  panel.horizontal(0, "#444", false);
  return panel.render();
}

std::string pacfPanel(const Residuals& r, PlotBox box, const std::string& title) {
  const auto pacf = partialAutocorrelations(sampleAutocorrelations(r.values, r.lags));
  const double band = 2 / std::sqrt(static_cast<double>(r.values.size()));
  PlotPanel panel(box, title, "Lag", "PACF");
  const auto lags = lagAxis(pacf.size());
  panel.band(lags, std::vector<double>(lags.size(), -band), std::vector<double>(lags.size(), band),
             kGrey, "");
  panel.needles(lags, pacf, 0, kBlue, "");
  panel.horizontal(0, "#444", false);
  return panel.render();
}

std::string whiteNoisePanel(const Residuals& r, PlotBox box, const std::string& title) {
  const auto acf = sampleAutocorrelations(r.values, r.lags);
  std::vector<double> q, p, logp;
  ljungBox(acf, static_cast<int32_t>(r.values.size()), r.parameters, q, p);
  for (double v : p) logp.push_back(rtIsMissing(v) ? kRtMissing : std::log10(std::max(v, 1e-300)));
  PlotPanel panel(box, title, "Lag", "log10 Prob > ChiSq");
  panel.needles(lagAxis(logp.size()), logp, 0, kBlue, "");
  panel.horizontal(std::log10(0.05), kRed, true);
  panel.horizontal(std::log10(0.01), kRed, true);
  return panel.render();
}

std::string histogramPanel(const Residuals& r, PlotBox box, const std::string& title) {
  const Histogram h = histogram(r.values);
  const double n = static_cast<double>(r.values.size());
  double mean = 0, ss = 0;
  for (double v : r.values) mean += v / n;
  for (double v : r.values) ss += (v - mean) * (v - mean);
  const double sd = std::sqrt(ss / (n - 1));
  PlotPanel panel(box, title, "Residual", "Percent");
  panel.bars(h.edges, h.percent, kBlue, "");
  if (sd > 0 && h.edges.size() >= 2) {
    const double width = h.edges[1] - h.edges[0];
    std::vector<double> x, y;
    const double a = h.edges.front(), b = h.edges.back();
    for (int i = 0; i <= 100; ++i) {
      const double v = a + (b - a) * i / 100;
      x.push_back(v);
      const double z = (v - mean) / sd;
      y.push_back(100 * width * std::exp(-0.5 * z * z) / (sd * std::sqrt(2 * std::numbers::pi)));
    }
    panel.line(x, y, kRed, "Normal");
  }
  return panel.render();
}

std::string quantilePanel(const Residuals& r, PlotBox box, const std::string& title) {
  std::vector<double> sorted = r.values;
  std::sort(sorted.begin(), sorted.end());
  const auto scores = normalScores(static_cast<int32_t>(sorted.size()));
  const double n = static_cast<double>(sorted.size());
  double mean = 0, ss = 0;
  for (double v : sorted) mean += v / n;
  for (double v : sorted) ss += (v - mean) * (v - mean);
  const double sd = std::sqrt(ss / (n - 1));
  PlotPanel panel(box, title, "Normal quantile", "Residual");
  panel.scatter(scores, sorted, kBlue, "");
  panel.line({scores.front(), scores.back()},
             {mean + sd * scores.front(), mean + sd * scores.back()}, kRed, "");
  return panel.render();
}

std::string residualTimePanel(const Context& c, const Residuals&, PlotBox box,
                              const std::string& title, TimeAxis& axis) {
  bool missing = false;
  const std::vector<double> time = timeValues(c.data, axis);
  const auto& error = columnValues(c.data, "Error", missing);
  PlotPanel panel(box, title, timeAxisLabel(c.data), "Residual");
  useTimeAxis(panel, axis);
  panel.needles(time, error, 0, kBlue, "");
  panel.horizontal(0, "#444", false);
  return panel.render();
}

// Locally weighted linear regression with the tricube weight over the nearest third of the
// points (Cleveland's lowess without the robustness passes).
std::vector<double> loess(const std::vector<double>& x, const std::vector<double>& y) {
  const size_t n = x.size();
  const size_t k = std::max<size_t>(3, static_cast<size_t>(std::ceil(n / 3.0)));
  std::vector<double> fit(n, kRtMissing), distance(n);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) distance[j] = std::fabs(x[j] - x[i]);
    std::vector<double> sorted = distance;
    std::nth_element(sorted.begin(), sorted.begin() + std::min(k, n) - 1, sorted.end());
    const double h = std::max(sorted[std::min(k, n) - 1], 1e-12);
    double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t j = 0; j < n; ++j) {
      const double u = distance[j] / h;
      if (u >= 1) continue;
      const double w = std::pow(1 - u * u * u, 3);
      sw += w;
      sx += w * x[j];
      sy += w * y[j];
      sxx += w * x[j] * x[j];
      sxy += w * x[j] * y[j];
    }
    if (sw <= 0) continue;
    const double mx = sx / sw, my = sy / sw, vxx = sxx / sw - mx * mx;
    fit[i] =
        vxx > 1e-14 * std::max(1.0, mx * mx) ? my + (sxy / sw - mx * my) / vxx * (x[i] - mx) : my;
  }
  return fit;
}

// The state space procedure's residual objects name their series column in the data object's
// "Series" (normality objects) or "series" (standardized series) value.
std::string seriesColumn(const PlotData& data, const char* key, const char* fallback) {
  const std::string name = data.text(key);
  return name.empty() ? fallback : name;
}

bool namedResiduals(const Context& c, Residuals& out, std::string& message) {
  const std::string name = seriesColumn(c.data, "Series", "RESIDUAL");
  const PlotColumn* column = c.data.column(name);
  if (column == nullptr) {
    message = "the data object has no " + name + " column";
    return false;
  }
  out.values = usableValues(column->values);
  if (out.values.size() < 3) {
    message = "fewer than three residuals";
    return false;
  }
  return true;
}

// The moment tests of normality in a line: the Jarque-Bera statistic with its probability.
std::string normalityLine(const std::vector<double>& values) {
  const NormalityTests t = normalityTests(values);
  if (rtIsMissing(t.jarqueBera)) return {};
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "Jarque-Bera %.4g, Pr > ChiSq %.4f", t.jarqueBera,
                t.probability);
  return buffer;
}

// A histogram with its normal density, titled with the normality tests.
std::string testedHistogramPanel(const Residuals& r, PlotBox box, const std::string& title) {
  const std::string tests = normalityLine(r.values);
  return histogramPanel(r, box, tests.empty() ? title : title + ": " + tests);
}

// A standardized series over time, with the two-standard-deviation lines.
std::string standardizedSeriesPlot(const Context& c, std::string& message) {
  TimeAxis axis;
  const std::vector<double> time = timeValues(c.data, axis);
  const std::string name = seriesColumn(c.data, "series", "StdResidual");
  const PlotColumn* column = c.data.column(name);
  if (column == nullptr || time.empty()) {
    message = "the data object lacks the time or the " + name + " column";
    return {};
  }
  PlotPanel panel({}, c.title, timeAxisLabel(c.data), "Standardized value");
  useTimeAxis(panel, axis);
  panel.needles(time, column->values, 0, kBlue, "");
  panel.horizontal(0, "#444", false);
  panel.horizontal(2, kRed, true);
  panel.horizontal(-2, kRed, true);
  return onePanel(c, panel);
}

using Template = std::function<std::string(const Context&, std::string&)>;

// A standard error over time, with the end of the data marked.
std::string standardErrorPlot(const Context& c, std::string& message) {
  bool missing = false;
  TimeAxis axis;
  const std::vector<double> time = timeValues(c.data, axis);
  const auto& error = columnValues(c.data, "ComponentStdError", missing);
  if (missing || time.empty()) {
    message = "the data object lacks the time or standard-error columns";
    return {};
  }
  PlotPanel panel({}, c.title, timeAxisLabel(c.data),
                  "Standard error");
  useTimeAxis(panel, axis);
  panel.line(time, error, kBlue, "Standard error");
  const double horizon = c.data.number("Horizon", kRtMissing);
  if (!rtIsMissing(horizon) && std::isfinite(horizon)) panel.vertical(horizon, kGrey, true);
  return onePanel(c, panel);
}

std::string residualTemplate(const Context& c, std::string& message,
                             std::string (*draw)(const Residuals&, PlotBox, const std::string&)) {
  Residuals r;
  if (!residuals(c, r, message)) return {};
  return svgDocument(640, 400, {draw(r, PlotBox{}, c.title)}, c.title);
}

const std::map<std::string, Template>& templates() {
  static const std::map<std::string, Template> table = {
      {"nuv.UCM.Graphics.F_Trend_Var", standardErrorPlot},
      {"nuv.UCM.Graphics.S_Trend_Var", standardErrorPlot},
      {"nuv.UCM.Graphics.F_TrendReg_Var", standardErrorPlot},
      {"nuv.UCM.Graphics.S_Trendreg_Var", standardErrorPlot},
      {"nuv.UCM.Graphics.F_TrendRegCyc_Var", standardErrorPlot},
      {"nuv.UCM.Graphics.S_TrendRegCyc_Var", standardErrorPlot},
      {"nuv.UCM.Graphics.F_AllExceptIrreg_Var", standardErrorPlot},
      {"nuv.UCM.Graphics.S_AllExceptIrreg_Var", standardErrorPlot},
      {"nuv.UCM.Graphics.ModelPlot",
       [](const Context& c, std::string& m) { return seriesPlot(c, "Predict", true, m); }},
      {"nuv.UCM.Graphics.ForecastsOnlyPlot",
       [](const Context& c, std::string& m) { return seriesPlot(c, "Predict", true, m); }},
      {"nuv.UCM.Graphics.ForecastsPlot",
       [](const Context& c, std::string& m) { return seriesPlot(c, "Predict", true, m); }},
      {"nuv.UCM.Graphics.ComponentPlot",
       [](const Context& c, std::string& m) { return seriesPlot(c, "ComponentSeries", false, m); }},
      {"nuv.UCM.Graphics.ComponentWithSeriesPlot",
       [](const Context& c, std::string& m) { return seriesPlot(c, "ComponentSeries", true, m); }},
      // Regression coefficients over time: filtered or smoothed, random or spline regressors.
      {"nuv.UCM.Graphics.F_RandomReg",
       [](const Context& c, std::string& m) { return seriesPlot(c, "ComponentSeries", false, m); }},
      {"nuv.UCM.Graphics.S_RandomReg",
       [](const Context& c, std::string& m) { return seriesPlot(c, "ComponentSeries", false, m); }},
      {"nuv.UCM.Graphics.F_SplineReg",
       [](const Context& c, std::string& m) { return seriesPlot(c, "ComponentSeries", false, m); }},
      {"nuv.UCM.Graphics.S_SplineReg",
       [](const Context& c, std::string& m) { return seriesPlot(c, "ComponentSeries", false, m); }},
      {"nuv.UCM.Graphics.ErrorPlot",
       [](const Context& c, std::string& m) -> std::string {
         Residuals r;
         if (!residuals(c, r, m)) return {};
         TimeAxis axis;
         return svgDocument(640, 400, {residualTimePanel(c, r, PlotBox{}, c.title, axis)}, c.title);
       }},
      {"nuv.UCM.Graphics.ResidualLoessPlot",
       [](const Context& c, std::string& m) -> std::string {
         bool missing = false;
         TimeAxis axis;
         const std::vector<double> time = timeValues(c.data, axis);
         const auto& error = columnValues(c.data, "Error", missing);
         if (missing) {
           m = "the data object has no Error column";
           return {};
         }
         std::vector<double> x, y;
         for (size_t i = 0; i < time.size() && i < error.size(); ++i)
           if (!rtIsMissing(error[i]) && !rtIsMissing(time[i])) {
             x.push_back(time[i]);
             y.push_back(error[i]);
           }
         PlotPanel panel({}, c.title, timeAxisLabel(c.data), "Residual");
         useTimeAxis(panel, axis);
         panel.scatter(x, y, kBlue, "Residual");
         if (x.size() >= 3) panel.line(x, loess(x, y), kRed, "Loess");
         panel.horizontal(0, "#444", false);
         return onePanel(c, panel);
       }},
      {"nuv.UCM.Graphics.ErrorHistogram",
       [](const Context& c, std::string& m) { return residualTemplate(c, m, histogramPanel); }},
      {"nuv.UCM.Graphics.QQPlot",
       [](const Context& c, std::string& m) { return residualTemplate(c, m, quantilePanel); }},
      {"nuv.UCM.Graphics.ErrorACFPlot",
       [](const Context& c, std::string& m) { return residualTemplate(c, m, acfPanel); }},
      {"nuv.UCM.Graphics.ErrorPACFPlot",
       [](const Context& c, std::string& m) { return residualTemplate(c, m, pacfPanel); }},
      {"nuv.UCM.Graphics.ErrorWhiteNoiseLogProbPlot",
       [](const Context& c, std::string& m) { return residualTemplate(c, m, whiteNoisePanel); }},
      {"nuv.UCM.Graphics.ResidualPanel",
       [](const Context& c, std::string& m) -> std::string {
         Residuals r;
         if (!residuals(c, r, m)) return {};
         TimeAxis axis;
         // Three panels a row, 1140 pixels in all: the figure fits a page of a 1200-pixel window
         // at its own size.
         const double w = 380, h = 300;
         std::vector<std::string> groups = {
             residualTimePanel(c, r, {0, 0, w, h}, "Residuals", axis),
             histogramPanel(r, {w, 0, w, h}, "Distribution"),
             quantilePanel(r, {2 * w, 0, w, h}, "Normal quantiles"),
             acfPanel(r, {0, h, w, h}, "Autocorrelations"),
             pacfPanel(r, {w, h, w, h}, "Partial autocorrelations"),
             whiteNoisePanel(r, {2 * w, h, w, h}, "White noise probabilities")};
         return svgDocument(3 * w, 2 * h, groups, c.title);
       }},
      // The residuals of a fit over time, with their autocorrelations and the white-noise
      // test probabilities below them.
      {"Tidemark.Graphics.ResidualCorrelationPanel",
       [](const Context& c, std::string& m) -> std::string {
         Residuals r;
         if (!residuals(c, r, m)) return {};
         TimeAxis axis;
         const double w = 420, h = 300;
         return svgDocument(2 * w, 2 * h - 40,
                            {residualTimePanel(c, r, {0, 0, 2 * w, h - 40}, "Residuals", axis),
                             acfPanel(r, {0, h - 40, w, h}, "Autocorrelations"),
                             whiteNoisePanel(r, {w, h - 40, w, h}, "White noise probabilities")},
                            c.title);
       }},
      {"nuv.SSM.Graphics.ErrorHistogram",
       [](const Context& c, std::string& m) -> std::string {
         Residuals r;
         if (!namedResiduals(c, r, m)) return {};
         return svgDocument(900, 400, {testedHistogramPanel(r, {0, 0, 900, 400}, c.title)},
                            c.title);
       }},
      {"nuv.SSM.Graphics.QQPlot",
       [](const Context& c, std::string& m) -> std::string {
         Residuals r;
         if (!namedResiduals(c, r, m)) return {};
         return svgDocument(640, 400, {quantilePanel(r, PlotBox{}, c.title)}, c.title);
       }},
      {"nuv.SSM.Graphics.ResidualPanel",
       [](const Context& c, std::string& m) -> std::string {
         Residuals r;
         if (!namedResiduals(c, r, m)) return {};
         const double w = 560, h = 360;
         return svgDocument(2 * w, h,
                            {testedHistogramPanel(r, {0, 0, w, h}, "Distribution"),
                             quantilePanel(r, {w, 0, w, h}, "Normal quantiles")},
                            c.title);
       }},
      {"nuv.SSM.Graphics.StdResidualPlot", standardizedSeriesPlot},
      {"nuv.UCM.Graphics.CUSUMPLOT",
       [](const Context& c, std::string& m) -> std::string {
         bool missing = false;
         TimeAxis axis;
         const std::vector<double> time = timeValues(c.data, axis);
         auto name = [&](const char* key) {
           auto it = c.request.dynamics.find(key);
           return it != c.request.dynamics.end() ? it->second : std::string();
         };
         const auto& statistic = columnValues(c.data, name("CUSUM"), missing);
         const auto& lower = columnValues(c.data, name("LOWER"), missing);
         const auto& upper = columnValues(c.data, name("UPPER"), missing);
         if (missing) {
           m = "the data object lacks the CUSUM columns the graph names";
           return {};
         }
         PlotPanel panel({}, c.title, timeAxisLabel(c.data), name("CUSUM"));
         useTimeAxis(panel, axis);
         panel.line(time, statistic, kBlue, name("CUSUM"));
         if (limitsWanted(c.data)) {
           panel.line(time, lower, kRed, c.data.text("ConfidenceLabel"), true);
           panel.line(time, upper, kRed, "", true);
         }
         return onePanel(c, panel);
       }},
      // A state space component over time with its confidence band.
      {"nuv.SSM.Graphics.ComponentPlot",
       [](const Context& c, std::string& m) { return seriesPlot(c, "Estimate", false, m); }},
      // The maximal state-shock statistic over time with its chi-square reference line.
      {"nuv.SSM.Graphics.MaximalShockPlot",
       [](const Context& c, std::string& m) -> std::string {
         bool missing = false;
         TimeAxis axis;
         const std::vector<double> time = timeValues(c.data, axis);
         std::string column = c.data.text("maxShock");
         if (column.empty()) column = "max_outl";
         const auto& statistic = columnValues(c.data, column, missing);
         if (missing || time.empty()) {
           m = "the data object lacks the time or shock statistic columns";
           return {};
         }
         PlotPanel panel({}, c.title, timeAxisLabel(c.data), "Chi-square");
         useTimeAxis(panel, axis);
         panel.needles(time, statistic, 0, kBlue, "");
         auto it = c.request.dynamics.find("chsq");
         const double reference = it != c.request.dynamics.end()
                                      ? std::strtod(it->second.c_str(), nullptr)
                                      : kRtMissing;
         if (std::isfinite(reference) && reference < 1e300) {
           auto legend = c.request.dynamics.find("refLegend");
           const std::vector<double> ends = {time.front(), time.back()};
           panel.line(ends, {reference, reference}, kRed,
                      legend != c.request.dynamics.end() ? legend->second : "", true);
         }
         return onePanel(c, panel);
       }},
      {"nuv.UCM.Graphics.MultiSeasonPlot",
       [](const Context& c, std::string& m) -> std::string {
         // One panel per position of the page, on the value ticks the data object names.
         std::vector<double> yTicks;
         std::istringstream ticks(c.data.text("YTicks"));
         for (double v; ticks >> v;) yTicks.push_back(v);
         std::vector<std::string> groups;
         TimeAxis axis;
         axis.dates = c.data.number("IntegerTime", 0) == 0 && !c.data.text("TimeFormat").empty();
         axis.format = c.data.text("TimeFormat");
         for (int k = 1; k <= 2; ++k) {
           const PlotColumn* time = c.data.column("Time" + std::to_string(k));
           const PlotColumn* value = c.data.column("Season" + std::to_string(k));
           if (time == nullptr || value == nullptr) break;
           PlotPanel panel({320.0 * (k - 1), 0, 320, 360},
                           c.data.text("cellLabel" + std::to_string(k)), "",
                           k == 1 ? c.data.text("DEPVARNAME") : "");
           useTimeAxis(panel, axis);
           panel.setYTicks(yTicks);
           panel.line(time->values, value->values, kBlue, "");
           panel.scatter(time->values, value->values, kBlue, "");
           panel.horizontal(0, "#444", false);
           groups.push_back(panel.render());
         }
         if (groups.empty()) {
           m = "the data object has no season columns";
           return {};
         }
         const std::string title = c.data.text("mainLabel");
         return svgDocument(640, 360, groups, title.empty() ? c.title : title);
       }},
      {"Nuv.Drav.Graphics.ProfLlikePlot",
       [](const Context& c, std::string& m) { return renderProfileLikelihood(c.request, m); }},
      {"Nuv.Drav.Graphics.ProfLlikePanel",
       [](const Context& c, std::string& m) { return renderProfileLikelihood(c.request, m); }},
      {"nuv.UCM.Graphics.LikelihoodPlot2d",
       [](const Context& c, std::string& m) -> std::string {
         bool missing = false;
         const auto& x = columnValues(c.data, "X1", missing);
         const auto& y = columnValues(c.data, "Y", missing);
         if (missing) {
           m = "the data object lacks X1 or Y";
           return {};
         }
         PlotPanel panel({}, c.title, "Parameter", "Log likelihood");
         panel.line(x, y, kBlue, "");
         panel.scatter(x, y, kBlue, "");
         auto star = c.request.dynamics.find("x1star");
         if (star != c.request.dynamics.end())
           panel.vertical(std::atof(star->second.c_str()), kRed, true);
         return onePanel(c, panel);
       }},
      {"nuv.UCM.Graphics.LikelihoodPlot3d",
       [](const Context& c, std::string& m) -> std::string {
         // The surface seen from above: each grid point a square shaded by its value.
         bool missing = false;
         const auto& x1 = columnValues(c.data, "X1", missing);
         const auto& x2 = columnValues(c.data, "X2", missing);
         const auto& y = columnValues(c.data, "Y", missing);
         if (missing) {
           m = "the data object lacks X1, X2 or Y";
           return {};
         }
         const std::vector<double> usable = usableValues(y);
         if (usable.empty()) {
           m = "no likelihood value on the grid";
           return {};
         }
         const auto [lo, hi] = std::minmax_element(usable.begin(), usable.end());
         PlotPanel panel({}, c.title, "Parameter 1", "Parameter 2");
         const double span = *hi > *lo ? *hi - *lo : 1;
         for (int level = 0; level < 5; ++level) {
           std::vector<double> px, py;
           for (size_t i = 0; i < y.size(); ++i) {
             if (rtIsMissing(y[i])) continue;
             const int l = std::min(4, static_cast<int>((y[i] - *lo) / span * 5));
             if (l != level) continue;
             px.push_back(x1[i]);
             py.push_back(x2[i]);
           }
           static const char* shades[] = {"#d6e4f0", "#a9c6e3", "#6fa0d0", "#3a75b8", "#123f85"};
           panel.scatter(px, py, shades[level],
                         level == 4   ? "highest"
                         : level == 0 ? "lowest"
                                      : "");
         }
         return onePanel(c, panel);
       }},
  };
  return table;
}

// The prediction plots' templates, "Nuv.Drav.Graphics.Mle" + keyword + "Plot" or "Panel".
bool predictionTemplate(const std::string& name, std::string& keyword) {
  static const std::string kPrefix = "Nuv.Drav.Graphics.Mle";
  static const char* const kKeywords[] = {"Pred",  "Xbeta", "ErrStd", "Resid",  "Prob", "Mills",
                                          "ProbAll", "Margn", "CExpct", "Expct", "Te1",  "Te2"};
  if (name.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  for (const char* k : kKeywords)
    for (const char* form : {"Plot", "Panel"})
      if (name == kPrefix + k + form) {
        keyword = k;
        return true;
      }
  return false;
}

}  // namespace

std::string renderGraph(const std::string& templateName, const GraphRequest& request,
                        std::string& message) {
  if (request.data == nullptr) {
    message = "the graph has no data object";
    return {};
  }
  std::string keyword;
  if (predictionTemplate(templateName, keyword))
    return renderPredictionPlot(keyword, request, message);
  if (bayesTemplate(templateName)) return renderBayesGraph(templateName, request, message);
  const auto& table = templates();
  auto it = table.find(templateName);
  if (it == table.end()) {
    message = "no graph template " + templateName;
    return {};
  }
  auto title = request.dynamics.find("title");
  Context context{request, *request.data,
                  title != request.dynamics.end() ? title->second : request.label};
  return it->second(context, message);
}

std::string graphCaption(const GraphRequest& request) {
  const auto value = [&](const std::string& key) {
    const auto found = request.dynamics.find(key);
    return found != request.dynamics.end() ? found->second : std::string();
  };
  std::string caption = value("title");
  if (caption.empty()) caption = request.label;
  std::string names;
  bool named = true;  // the caption names each already (a one-parameter graph's label does)
  for (const char* prefix : {"_x", "_YLABEL"}) {
    for (int k = 1; k <= 6; ++k) {
      const std::string name = value(prefix + std::to_string(k));
      if (name.empty()) continue;
      names += (names.empty() ? "" : ", ") + name;
      named = named && caption.find(name) != std::string::npos;
    }
    if (!names.empty()) break;
  }
  if (names.empty() || named) return caption;
  const std::string title = value("_title");
  if (!title.empty() && title != caption) caption = caption.empty() ? title : title + ", " + caption;
  return caption + ": " + names;
}

}  // namespace host
