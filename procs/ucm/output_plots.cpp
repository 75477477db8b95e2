// Plots of one BY group of the unobserved components procedure.
#include "procs/ucm/output_plots.h"

#include <algorithm>
#include <cmath>

#include "procs/common/output_protocol.h"
#include "procs/ucm/output_format.h"
#include "procs/ucm/output_tables.h"
#include "procs/ucm/output_text.h"
#include "procs/ucm/ucm_message_numbers.h"

namespace ucm {
namespace {

using procs::OutputRecords;
using procs::OutputTableWriter;

// Turns one BY group's results into plot tables and the graphs drawn from them. A plotting
// function works out the first usable index and the column decimals, declares columns and
// dynamics, publishes the table, then fills the column cells and emits them row by row. The items
// array given to publish is passed on to the graphs, so a table must be finished before its graphs
// are created. Residual and CUSUM plots use the estimation span; forecast and component plots use
// the whole span plus the lead. Undefined numbers travel as missing values, and limits computed
// from them become missing too.
OutputTextObject* text(int32_t number) { return ucpText(number); }
OutputTextObject* name(const std::string& value) { return ucpName(value); }
std::string messageText(int32_t number, const std::string& argument = {}) {
  return ucpMessageString(number, argument);
}

// The formatter returns the length of the text it wrote to the buffer, and that length goes on to
// the host with it.
OutputTextObject* confidenceLabel(double level) {
  const std::string limits = messageText(8112);
  char buffer[300];
  const int32_t n =
      ucpFormatConfidenceLabel(buffer, level, limits.data(), static_cast<int32_t>(limits.size()));
  return hostOutputName(buffer, n);
}

// A variance that is not finite gives a missing standard error, while a zero or negative one gives
// 0, so the limits then collapse onto the prediction instead of disappearing.
double stdOf(double v) {
  if (ucpIsNotFinite(v)) return ucpMissing();
  return v > 0 ? std::sqrt(v) : 0.0;
}

// The columns every series plot shares: "Obs", "Time", then value columns.
struct SeriesColumns {
  // Cells of the current row. Either time or integerTime is set and the other stays null, which is
  // how setTime knows which one to fill.
  int32_t* obs;
  double* time;
  int32_t* integerTime;
};

// With an ID variable the time column takes the ID's name, format and width; without one it is an
// integer column that repeats the observation number.
SeriesColumns timeColumns(OutputTableWriter& t, const UcpOutputGroup& g, int32_t width) {
  SeriesColumns c{};
  c.obs = t.integerColumn("Obs", text(6121), kColCount, width);
  if (g.hasId)
    c.time = t.formatColumn("Time", name(g.idName), g.idFormat.c_str(), g.idWidth);
  else
    c.integerTime = t.integerColumn("Time", text(6121), kColCount, width);
  return c;
}

// The index i counts from the start of the time array, while obs is the number shown to the user
// and already includes skipped observations. With an ID but no time array the cell is missing.
void setTime(const SeriesColumns& c, int32_t obs, const double* times, int32_t i) {
  *c.obs = obs;
  if (c.time != nullptr) *c.time = times != nullptr ? times[i] : ucpMissing();
  if (c.integerTime != nullptr) *c.integerTime = obs;
}

// Creates a graph whose only dynamic is a title built from the message and the dependent
// variable's name. The items must come from the table published before it.
void graph(void* manager, const char* graphName, int32_t labelMessage, int32_t description,
           int32_t titleMessage, const char* templateName, const UcpOutputGroup& g,
           void* const* items, bool titleFirst = false) {
  OutputRecords dynamics;
  dynamics.dynamicText("title", name(messageText(titleMessage, g.depName)));
  procs::procCreateGraph(manager, graphName, text(labelMessage), text(description), templateName,
                         dynamics, items, titleFirst);
}

// Decimals of the prediction columns: absolute ranges of values, predictions and errors, widened
// by the square roots of the extreme variances.
int32_t predictionDecimals(const double* values, int32_t valuesEnd, const double* predictions,
                           const double* errors, int32_t errorsEnd, const double* variances,
                           int32_t end, int32_t d) {
  // The starting values are the neutral ends of a range, so an array that is null or has nothing
  // past d does not affect the minimum or maximum taken over the three arrays.
  double lo[3], hi[3], vlo = kRtLargestDouble, vhi = kRtSmallestNormal;
  const double* arrays[3] = {values, predictions, errors};
  const int32_t ends[3] = {valuesEnd, end, errorsEnd};
  for (int k = 0; k < 3; ++k) {
    lo[k] = kRtLargestDouble;
    hi[k] = kRtSmallestNormal;
    if (arrays[k] != nullptr && ends[k] > d)
      ucpAbsRange(arrays[k] + d, ends[k] - d, &lo[k], &hi[k]);
  }
  if (variances != nullptr && end > d) ucpAbsRange(variances + d, end - d, &vlo, &vhi);
  // Widening by the square root of the largest variance leaves room for the limits: a largest
  // value of 120 with a largest variance of 25 is formatted as if the range reached 125.
  const double lo0 = std::min({lo[0], lo[1], lo[2]}), hi0 = std::max({hi[0], hi[1], hi[2]});
  return ucpDecimalsForRange(std::min(lo0 - std::sqrt(vlo), lo0),
                             std::max(hi0, hi0 + std::sqrt(vhi)));
}

}  // namespace

// Twice the diffuse dimension, held between 24 and 120, then cut to half the residuals and, for
// the panel, to 60. The cut comes after the floor of 24 so that short series win: dimension 13
// with 200 residuals gives 26 lags, with 30 residuals 15. Dimension 70 with 150 residuals gives
// 75, or 60 in the panel.
int32_t ucpResidualLags(int32_t diffuseDimension, int32_t residualCount, bool panel) {
  int32_t lags = diffuseDimension <= 60 ? 2 * diffuseDimension : 120;
  lags = std::max(lags, 24);
  lags = std::min(lags, std::max(0, residualCount / 2));
  if (panel) lags = std::min(lags, 60);
  return lags;
}

void ucpPlotModel(void* manager, const UcpOutputGroup& g) {
  const bool requests[] = {g.plotModel,
                           g.plotResidual,
                           g.plotResidualPanel,
                           g.plotResidualLoess,
                           g.plotResidualHistogram,
                           g.plotResidualQq,
                           g.plotResidualAcf,
                           g.plotResidualPacf,
                           g.plotResidualWhiteNoise,
                           g.plotCusum,
                           g.plotCusumSq};
  // Leaves before any table is written or message issued when no residual or model plot was asked
  // for.
  if (std::none_of(std::begin(requests), std::end(requests), [](bool r) { return r; })) return;
  const std::string percent = ucpConfidenceText(g.forecastAlpha);
  const double c = ucpLimitLevel(g.forecastAlpha);
  const double z = ucpLimitMultiplier(g.forecastAlpha);
  // First index to be plotted; the rows before it belong to the diffuse phase. Without diffuse
  // states the end index itself is already usable, otherwise plotting starts one past it.
  const int32_t d = g.noDiffuseStates ? g.estimationDiffuseEnd : g.estimationDiffuseEnd + 1;
  const int32_t n = g.estimationLength - d;
  if (n < 1) {
    hostIssueMessage(1, kUcpMessageGroup, kMsgNoPredictionErrorsForPlots, nullptr);
    return;
  }
  // The last row shows the skipped count plus the estimation length, the largest number in the
  // column, so its digits set the width.
  const int32_t width = ucpDigitWidth(g.estimationSkipCount + g.estimationLength);
  const int32_t m = predictionDecimals(
      g.estimationValues, g.estimationLength, g.estimationPredictions, g.estimationErrors,
      g.estimationLength, g.estimationVariances, g.estimationLength, d);
  const int32_t lags = ucpResidualLags(g.fit.diffuseCount, n, g.plotResidualPanel);
  // Shared by the table and all graphs below. The inner block ends the writer's lifetime before
  // the first graph is created.
  void* items[2] = {nullptr, nullptr};
  {
    OutputTableWriter t(manager, "ModelPlots", text(8100));
    const SeriesColumns time = timeColumns(t, g, width);
    double* predict = t.doubleColumn("Predict", text(6130), 11, m);
    double* stdCol = t.doubleColumn("Std", text(8101), 9, m);
    double* lower = t.doubleColumn(
        "Lower", hostOutputCatalogLabel(kUcpMessageGroup, 6132, percent.c_str()), 11, m);
    double* upper = t.doubleColumn(
        "Upper", hostOutputCatalogLabel(kUcpMessageGroup, 6133, percent.c_str()), 11, m);
    double* actual = t.doubleColumn("Actual", name(g.depName), 11, m);
    double* error = t.doubleColumn("Error", text(6141), -1, -1);
    OutputRecords dyn;
    dyn.dynamicText("DEPVARNAME", name(g.depName))
        .dynamicText("DEPVARLABEL", name(g.depLabel))
        .dynamicText("Time", name("Time"))
        .dynamicText("Series", name("Error"))
        .dynamicNumber("Confidence", 100 * (1 - c))
        .dynamicText("ConfidenceLabel", confidenceLabel(c))
        .dynamicInteger("Lead", g.lead, kOutDynamicInteger)
        .dynamicInteger("IntegerTime", g.hasId ? 0 : 1)
        .dynamicNumber("First", g.hasId && g.estimationTimeValues != nullptr
                                    ? g.estimationTimeValues[0]
                                    : g.estimationSkipCount + 1.0)
        .dynamicNumber("Last",
                       g.hasId && g.estimationTimeValues != nullptr
                           ? g.estimationTimeValues[g.estimationLength - 1]
                           : static_cast<double>(g.estimationSkipCount + g.estimationLength))
        .dynamicInteger("NLags", lags)
        .dynamicInteger("CLM", g.noPlotLimits ? 0 : 1)
        .dynamicInteger("NParms", g.fit.parameterCount);
    // The columns and dynamics have to be complete here, since the rows that follow only refill
    // the cells.
    t.publish("NUV.UCM.ForecastsP", dyn, false, true, items);
    // The limits read back the prediction and standard error cells just filled, so those must be
    // set first. With a prediction of 10, a standard error of 2 and a multiplier of 1.96 the row
    // shows 6.08 and 13.92.
    for (int32_t i = d; i < g.estimationLength; ++i) {
      setTime(time, g.estimationSkipCount + i + 1, g.estimationTimeValues, i);
      *actual = g.estimationValues[i];
      *predict = g.estimationPredictions[i];
      *stdCol = stdOf(g.estimationVariances[i]);
      *lower = ucpIsNotFinite(*stdCol) ? ucpMissing() : *predict - z * *stdCol;
      *upper = ucpIsNotFinite(*stdCol) ? ucpMissing() : *predict + z * *stdCol;
      *error = g.estimationErrors[i];
      t.row();
    }
    t.finish();
  }
  struct Graph {
    bool wanted;
    const char* graphName;
    int32_t label, description, title;
    const char* templateName;
  };
  // One entry per graph that depends only on its request flag. The first entry must stay the model
  // plot, because the loop below compares against it.
  const Graph graphs[] = {
      {g.plotModel, "ModelPlot", 8122, 1152, 8123, "nuv.UCM.Graphics.ModelPlot"},
      {g.plotResidual, "ErrorPlot", 8130, 1153, 8131, "nuv.UCM.Graphics.ErrorPlot"},
      {g.plotResidualPanel, "PanelResidualPlot", 8151, 1154, 8150,
       "nuv.UCM.Graphics.ResidualPanel"},
      {g.plotResidualLoess, "ResidualLoessPlot", 8153, 1155, 8152,
       "nuv.UCM.Graphics.ResidualLoessPlot"},
      {g.plotResidualHistogram, "ErrorHistogram", 8132, 1156, 8133,
       "nuv.UCM.Graphics.ErrorHistogram"},
      {g.plotResidualQq, "ErrorQQPlot", 1250, 1157, 1251, "nuv.UCM.Graphics.QQPlot"},
      {g.plotResidualAcf, "ErrorACFPlot", 8138, 1158, 8134, "nuv.UCM.Graphics.ErrorACFPlot"},
      {g.plotResidualPacf, "ErrorPACFPlot", 8139, 1159, 8135, "nuv.UCM.Graphics.ErrorPACFPlot"},
  };
  // The title goes first only for the model plot. The test compares the pointers of the template
  // names, not their text, and so holds for the first entry alone.
  for (const Graph& gr : graphs)
    if (gr.wanted)
      graph(manager, gr.graphName, gr.label, gr.description, gr.title, gr.templateName, g, items,
            gr.templateName == graphs[0].templateName);
  if (g.plotResidualWhiteNoise) {
    // The white noise graph needs more prediction errors than estimated parameters: 21 errors with
    // 20 parameters draw it, 20 errors give the message instead.
    if (n > g.fit.parameterCount)
      graph(manager, "ErrorWhiteNoiseLogProbPlot", 8144, 1160, 8145,
            "nuv.UCM.Graphics.ErrorWhiteNoiseLogProbPlot", g, items);
    else
      hostIssueMessage(1, kUcpMessageGroup, kMsgWhiteNoiseTestTooFewErrors, nullptr);
  }
  // The CUSUM graphs do not use the table above; they publish one of their own.
  if (g.plotCusum || g.plotCusumSq) ucpPlotCusum(manager, g);
}

// ---- CUSUM -----------------------------------------------------------------------------------

namespace {

// Durbin's (1969) significance points of the cumulated periodogram test for m = 1..100 at the
// upper-tail probabilities 0.025 and 0.005, from the exact distribution of the uniform order
// statistics (tests/procs/cusum_critical_values_reference.py prints them).
#include "procs/ucm/cusum_critical_values.inc"
#include "runtime/numeric_limits.h"

}  // namespace

// Only two significance levels are known: 0.01 or less selects the 1 percent coefficient, and any
// larger level, 0.10 included, the 5 percent one.
double ucpCusumBoundCoefficient(double level) { return level <= 0.01 ? 1.143 : 0.948; }

// Half-width of the band around the expected CUSUMSQ line for k finite residuals. The level is
// two-sided, so 0.05 reads the 0.025 tail and 0.01 the 0.005 tail.
double ucpCusumSqCriticalValue(int32_t k, double level) {
  const bool onePercent = level <= 0.01;
  // The tables start at m = 1, so k = 20 gives m = 9 and index 8, while k = 3 gives m = 0 and is
  // raised to the first entry. The last entry, m = 100, serves k = 202 and 203; from k = 204 on
  // the formula takes over.
  const int32_t m = k / 2 - 1;
  if (m <= 100) {
    const int32_t index = std::max(m, 1) - 1;
    return onePercent ? kDurbin005[index] : kDurbin025[index];
  }
  // Edgerton and Wells (1994): (A - B/m - C/sqrt(m)) / sqrt(m), in units of 1e-5, rounded.
  const double a = onePercent ? 162762.36 : 135810.15;
  const double b = onePercent ? 123658.61 : 88586.94;
  const double c = onePercent ? 67037.24 : 67012.18;
  const double root = std::sqrt(static_cast<double>(m));
  // Adding 0.5 before the floor rounds to whole units of 1e-5. For m = 101 at the 5 percent level
  // the quotient is about 12762.85, which becomes 12763 and is returned as 0.12763.
  return std::floor((a - b / m - c / root) / root + 0.5) * 1e-5;
}

// Works in two passes, because the scale and the bounds need the totals over all finite residuals
// before the first row can be formed. Rows are appended, so the caller passes empty vectors if row
// i is to match residual i. A false return leaves them untouched.
bool ucpCusumStatistics(const double* e, int32_t n, UcpCusumRows& out) {
  int32_t k = 0;
  double s1 = 0, s2 = 0;
  for (int32_t i = 0; i < n; ++i)
    if (!ucpIsNotFinite(e[i])) {
      ++k;
      s1 += e[i];
      s2 += e[i] * e[i];
    }
  // At least three finite residuals are required, which also keeps the division by k - 1 valid.
  if (k < 3) return false;
  // The variance is taken about the mean. Residuals 1, 2, 3 give sums 6 and 14 and a variance of
  // (14 - 12) / 2 = 1. Constant residuals give zero and are rejected on the next line, before
  // anything is divided by the standard deviation.
  const double variance = (s2 - s1 * s1 / k) / (k - 1);
  if (ucpIsNotFinite(variance) || variance < 1e-12) return false;
  const double s = std::sqrt(variance);
  const double a95 = ucpCusumBoundCoefficient(0.05), a99 = ucpCusumBoundCoefficient(0.01);
  const double c95 = ucpCusumSqCriticalValue(k, 0.05), c99 = ucpCusumSqCriticalValue(k, 0.01);
  const double rootK = std::sqrt(static_cast<double>(k));
  double w = 0, sq = 0;
  // Before the first finite residual the bounds are missing.
  double u95 = ucpMissing(), u99 = ucpMissing(), q = ucpMissing();
  // Number of the next finite residual, counted from 1. It is raised only after the bounds have
  // used it, so q reaches exactly 1 at the last finite residual.
  int32_t r = 1;
  // A residual that is not finite still produces a row, repeating the previous sums and bounds, so
  // the vectors keep n entries in step with the time values.
  for (int32_t i = 0; i < n; ++i) {
    if (!ucpIsNotFinite(e[i])) {
      w += e[i] / s;
      // Divided by the plain sum of squares rather than the variance, so the series climbs from 0
      // to 1: residuals 1, 2, 3 give 1/14, 5/14 and 1, while their CUSUM is 1, 3, 6.
      sq += e[i] * e[i] / s2;
      // The bound is a straight line in r that ends at three times the coefficient times the root
      // of k. For k = 3 it is about 2.74 at r = 1 and 4.93 at r = 3.
      u95 = a95 * rootK + 2 * a95 * r / rootK;
      u99 = a99 * rootK + 2 * a99 * r / rootK;
      q = static_cast<double>(r) / k;
      ++r;
    }
    // q is set together with u95 and u99, so testing it alone tells whether bounds exist yet.
    const bool bounds = !ucpIsNotFinite(q);
    out.cusum.push_back(w);
    out.cusumSq.push_back(sq);
    out.u95.push_back(u95);
    out.l95.push_back(bounds ? -u95 : ucpMissing());
    out.u99.push_back(u99);
    out.l99.push_back(bounds ? -u99 : ucpMissing());
    // The band is centred on r / k and is not clipped, so its limits may fall below 0 or rise
    // above 1.
    out.sqL95.push_back(bounds ? q - c95 : ucpMissing());
    out.sqU95.push_back(bounds ? q + c95 : ucpMissing());
    out.sqL99.push_back(bounds ? q - c99 : ucpMissing());
    out.sqU99.push_back(bounds ? q + c99 : ucpMissing());
  }
  return true;
}

void ucpPlotCusum(void* manager, const UcpOutputGroup& g) {
  if (!g.plotCusum && !g.plotCusumSq) return;
  // The requested alpha is reduced to one of the two levels that have bounds; an alpha of 0.10 is
  // therefore drawn and labelled as 95 percent.
  const double b = g.estimateAlpha <= 0.01 ? 0.01 : 0.05;
  const int32_t d = g.noDiffuseStates ? g.estimationDiffuseEnd : g.estimationDiffuseEnd + 1;
  const int32_t n = g.estimationLength - d;
  if (n < 1) return;
  UcpCusumRows rows;
  // Too few or nearly constant residuals end the call quietly, with neither table nor graph.
  if (!ucpCusumStatistics(g.estimationErrors + d, n, rows)) return;
  void* items[2] = {nullptr, nullptr};
  {
    OutputTableWriter t(manager, "CUSUMTABLE", text(1150));
    const struct {
      const char* column;
      int32_t header;
      const std::vector<double>* values;
    } columns[] = {{"CUSUM", 7160, &rows.cusum},      {"CUSUMSQ", 7165, &rows.cusumSq},
                   {"CUSUML95", 7161, &rows.l95},     {"CUSUMU95", 7162, &rows.u95},
                   {"CUSUML99", 7163, &rows.l99},     {"CUSUMU99", 7164, &rows.u99},
                   {"CUSUMSQL95", 7161, &rows.sqL95}, {"CUSUMSQU95", 7162, &rows.sqU95},
                   {"CUSUMSQL99", 7163, &rows.sqL99}, {"CUSUMSQU99", 7164, &rows.sqU99}};
    // Holds the cells in the order of the columns array; the row loop pairs the two by index. Both
    // confidence levels are written whichever one is drawn.
    std::vector<double*> bound;
    for (const auto& c : columns) bound.push_back(t.doubleColumn(c.column, text(c.header), -1, -1));
    double* time = nullptr;
    int32_t* integerTime = nullptr;
    if (g.hasId)
      time = t.formatColumn("Time", name(g.idName), g.idFormat.c_str(), g.idWidth);
    else
      integerTime = t.integerColumn("Time", text(6121), kColCount);
    OutputRecords dyn;
    dyn.dynamicText("Time", name("Time"))
        .dynamicInteger("IntegerTime", g.hasId ? 0 : 1)
        .dynamicNumber("Confidence", 100 * (1 - b))
        .dynamicInteger("CLM", g.noPlotLimits ? 0 : 1)
        .dynamicText("ConfidenceLabel", confidenceLabel(b))
        .dynamicText("DEPVARNAME", name(g.depName))
        .dynamicText("DEPVARLABEL", name(g.depLabel));
    t.publish("NUV.UCM.CUSUMTABLE", dyn, false, true, items);
    for (int32_t i = 0; i < n; ++i) {
      for (size_t c = 0; c < bound.size(); ++c) *bound[c] = (*columns[c].values)[i];
      if (time != nullptr)
        *time = g.estimationTimeValues != nullptr ? g.estimationTimeValues[d + i] : ucpMissing();
      // Adding d puts back the rows skipped at the start, so the numbers agree with those in the
      // model plot table.
      if (integerTime != nullptr) *integerTime = g.estimationSkipCount + d + i + 1;
      t.row();
    }
    t.finish();
  }
  // An exact comparison is enough, since b was assigned from this same literal.
  const bool one = b == 0.01;
  // Both graphs share one template; the dynamics name the table columns it should draw as
  // statistic, lower and upper bound.
  auto cusumGraph = [&](const char* graphName, int32_t label, int32_t description, int32_t title,
                        const char* statistic, const char* lower, const char* upper) {
    OutputRecords dyn;
    dyn.dynamicText("CUSUM", name(statistic))
        .dynamicText("LOWER", name(lower))
        .dynamicText("UPPER", name(upper))
        .dynamicText("title", name(messageText(title, g.depName)));
    procs::procCreateGraph(manager, graphName, text(label), text(description),
                           "nuv.UCM.Graphics.CUSUMPLOT", dyn, items);
  };
  if (g.plotCusum)
    cusumGraph("CUSUMPlot", 7168, 1150, 7166, "CUSUM", one ? "CUSUML99" : "CUSUML95",
               one ? "CUSUMU99" : "CUSUMU95");
  if (g.plotCusumSq)
    cusumGraph("CUSUMSQPlot", 7169, 1151, 7167, "CUSUMSQ", one ? "CUSUMSQL99" : "CUSUMSQL95",
               one ? "CUSUMSQU99" : "CUSUMSQU95");
}

// ---- Forecasts and components -------------------------------------------------------------

void ucpPlotForecasts(void* manager, const UcpOutputGroup& g, int32_t mode) {
  // Mode 0 draws the forecast horizon only. Mode 1 draws the span and the horizon but gives limits
  // in the horizon alone, and other modes give limits throughout.
  const double c = ucpLimitLevel(g.forecastAlpha);
  const double z = ucpLimitMultiplier(g.forecastAlpha);
  const std::string percent = ucpConfidenceText(c);
  const int32_t d = g.noDiffuseStates ? g.diffuseEnd : g.diffuseEnd + 1;
  const int32_t h = g.spanLength, L = g.lead;
  const int32_t width = ucpDigitWidth(g.spanSkipCount + L + h);
  // Observed values and errors stop at the end of the span, while predictions and variances run on
  // through the lead, hence the two end indices.
  const int32_t m = predictionDecimals(g.spanValues, h, g.predictions, g.predictionErrors, h,
                                       g.predictionVariances, h + L, d);
  // Without a lead a plot of forecasts alone would have no rows.
  if (mode == 0 && L < 1) return;
  const double lastTime = g.hasId && g.spanTimeValues != nullptr && h > 0
                              ? g.spanTimeValues[h - 1]
                              : static_cast<double>(g.spanSkipCount + h);
  void* items[2] = {nullptr, nullptr};
  {
    OutputTableWriter t(manager, "ForecastPlots", text(8102));
    const SeriesColumns time = timeColumns(t, g, width);
    double* predict = t.doubleColumn("Predict", text(6130), 11, m);
    double* stdCol = t.doubleColumn("Std", text(8101), 9, m);
    double* lower = t.doubleColumn(
        "Lower", hostOutputCatalogLabel(kUcpMessageGroup, 6132, percent.c_str()), 11, m);
    double* upper = t.doubleColumn(
        "Upper", hostOutputCatalogLabel(kUcpMessageGroup, 6133, percent.c_str()), 11, m);
    double* actual = t.doubleColumn("Actual", name(g.depName), 11, m);
    OutputRecords dyn;
    dyn.dynamicText("DEPVARNAME", name(g.depName))
        .dynamicText("DEPVARLABEL", name(g.depLabel))
        .dynamicText("Time", name("Time"))
        .dynamicInteger("IntegerTime", g.hasId ? 0 : 1)
        .dynamicNumber("Confidence", 100 * (1 - c))
        .dynamicText("ConfidenceLabel", confidenceLabel(c))
        .dynamicInteger("Lead", L, kOutDynamicInteger)
        .dynamicNumber("First", g.hasId && g.spanTimeValues != nullptr ? g.spanTimeValues[0]
                                                                       : g.spanSkipCount + 1.0)
        .dynamicNumber("Last", lastTime)
        .dynamicNumber("Horizon", mode == 1 ? lastTime : ucpMissing())
        .dynamicInteger("CLM", g.noPlotLimits ? 0 : 1);
    t.publish("NUV.UCM.ForecastsP", dyn, false, true, items);
    // With a span of 100, a lead of 12 and d = 13, mode 0 writes indices 100 to 111 and the other
    // modes 13 to 111. The time array is read at the same index, so when present it must also
    // cover the lead.
    for (int32_t j = mode == 0 ? h : d; j < h + L; ++j) {
      setTime(time, g.spanSkipCount + j + 1, g.spanTimeValues, j);
      *actual = g.spanSkipCount + j < g.groupLength && j < h ? g.spanValues[j] : ucpMissing();
      *predict = g.predictions[j];
      *stdCol = stdOf(g.predictionVariances[j]);
      // In mode 1 rows inside the span keep their prediction and standard error but get no limits.
      const bool limits = !(mode == 1 && j < h) && !ucpIsNotFinite(*stdCol);
      *lower = limits ? *predict - z * *stdCol : ucpMissing();
      *upper = limits ? *predict + z * *stdCol : ucpMissing();
      t.row();
    }
    t.finish();
  }
  if (mode == 0)
    graph(manager, "ForecastsOnlyPlot", 8105, 1161, 6101, "nuv.UCM.Graphics.ForecastsOnlyPlot", g,
          items);
  else
    graph(manager, "ForecastsPlot", 8107, 1162, 6101, "nuv.UCM.Graphics.ForecastsPlot", g, items);
}

void ucpPlotComponentSeries(void* manager, const UcpOutputGroup& g, const UcpSeriesOut& series,
                            int32_t filtered) {
  const UcpSeriesNames names = ucpSeriesNames(series, filtered);
  const double* values = filtered != 0 ? series.filtered : series.smoothed;
  const double* variances = filtered != 0 ? series.filteredVariance : series.smoothedVariance;
  // A series without a name, or whose estimates were not computed, is passed over silently.
  if (names.name.empty() || values == nullptr) return;
  const double c = ucpLimitLevel(g.forecastAlpha);
  const double z = ucpLimitMultiplier(g.forecastAlpha);
  const std::string percent = ucpConfidenceText(c);
  const int32_t total = g.spanLength + g.lead;
  // Filtered estimates start after the diffuse phase, whereas smoothed ones are plotted from the
  // first observation.
  const int32_t start = filtered != 0 ? (g.noDiffuseStates ? g.diffuseEnd : g.diffuseEnd + 1) : 0;
  if (start >= total) return;
  double sLo, sHi, vLo, vHi, aLo = 1, aHi = 1;
  ucpAbsRange(values + start, total - start, &sLo, &sHi);
  ucpAbsRange(variances + start, total - start, &vLo, &vHi);
  // When plotting starts in the lead there are no observed values to measure, and the range of 1
  // to 1 set above decides the decimals of the Actual column.
  if (start < g.spanLength) ucpAbsRange(g.spanValues + start, g.spanLength - start, &aLo, &aHi);
  const std::string labelText = messageText(names.labelMessage, names.labelArgument);
  const double lastTime = g.hasId && g.spanTimeValues != nullptr && g.spanLength > 0
                              ? g.spanTimeValues[g.spanLength - 1]
                              : static_cast<double>(g.spanSkipCount + g.spanLength);
  void* items[2] = {nullptr, nullptr};
  {
    OutputTableWriter t(manager, names.name.c_str(), name(labelText));
    const SeriesColumns time = timeColumns(t, g, ucpDigitWidth(g.spanSkipCount + total));
    double* value =
        t.doubleColumn("ComponentSeries", name(labelText), 11, ucpDecimalsForRange(sLo, sHi));
    double* stdErr = t.doubleColumn("StdErr", text(6131), 9,
                                    ucpDecimalsForRange(std::sqrt(vLo), std::sqrt(vHi)));
    // The limits get their own decimals from the range widened on both sides by the largest
    // standard error.
    const int32_t mL = ucpDecimalsForRange(sLo - std::sqrt(vHi), sHi + std::sqrt(vHi));
    double* lower = t.doubleColumn(
        "Lower", hostOutputCatalogLabel(kUcpMessageGroup, 6132, percent.c_str()), 11, mL);
    double* upper = t.doubleColumn(
        "Upper", hostOutputCatalogLabel(kUcpMessageGroup, 6133, percent.c_str()), 11, mL);
    double* actual = t.doubleColumn("Actual", name(g.depName), 11, ucpDecimalsForRange(aLo, aHi));
    // The information text is passed even when there is none, as an empty text, and the flag
    // beside it tells the template whether to use it.
    const bool info = names.infoMessage != 0;
    OutputRecords dyn;
    dyn.dynamicText("COMPNAME", name(names.name))
        .dynamicText("DEPVARNAME", name(g.depName))
        .dynamicText("DEPVARLABEL", name(g.depLabel))
        .dynamicText("COMPLABEL", name(labelText))
        .dynamicText("Time", name("Time"))
        .dynamicInteger("IntegerTime", g.hasId ? 0 : 1)
        .dynamicNumber("Confidence", 100 * (1 - c))
        .dynamicText("ConfidenceLabel", confidenceLabel(c))
        .dynamicInteger("Lead", g.lead, kOutDynamicInteger)
        .dynamicNumber("Horizon", lastTime)
        .dynamicText("compInfo",
                     name(info ? messageText(names.infoMessage, names.infoArgument) : ""))
        .dynamicInteger("compInfoPresent", info ? 1 : 0)
        .dynamicInteger("CLM", g.noPlotLimits ? 0 : 1);
    t.publish("nuv.UCM.ComponentEstimates", dyn, false, true, items);
    // Unlike in the prediction tables, a negative variance here gives a missing standard error and
    // missing limits, not 0.
    for (int32_t j = start; j < total; ++j) {
      setTime(time, g.spanSkipCount + j + 1, g.spanTimeValues, j);
      *actual =
          g.spanSkipCount + j < g.groupLength && j < g.spanLength ? g.spanValues[j] : ucpMissing();
      *value = values[j];
      *stdErr = !ucpIsNotFinite(variances[j]) && variances[j] >= 0 ? std::sqrt(variances[j])
                                                                   : ucpMissing();
      *lower = ucpIsNotFinite(*stdErr) ? ucpMissing() : *value - z * *stdErr;
      *upper = ucpIsNotFinite(*stdErr) ? ucpMissing() : *value + z * *stdErr;
      t.row();
    }
    t.finish();
  }
  // The series itself is drawn with the derived series, which estimate it.
  const bool withSeries = series.code >= kUcpTrend && series.code <= kUcpAllExceptIrreg;
  OutputRecords dyn;
  dyn.dynamicText("title", name(labelText));
  procs::procCreateGraph(
      manager, (names.name + "Plot").c_str(), name(labelText), text(filtered != 0 ? 1163 : 1164),
      withSeries ? "nuv.UCM.Graphics.ComponentWithSeriesPlot" : "nuv.UCM.Graphics.ComponentPlot",
      dyn, items);
}

// A series may ask for both versions; they are then drawn as two separate tables and graphs, the
// filtered one first.
void ucpPlotComponents(void* manager, const UcpOutputGroup& g) {
  for (const UcpSeriesOut& s : g.components) {
    if (s.plotFiltered) ucpPlotComponentSeries(manager, g, s, 1);
    if (s.plotSmoothed) ucpPlotComponentSeries(manager, g, s, 0);
  }
}

void ucpPlotDecomposition(void* manager, const UcpOutputGroup& g) {
  auto plot = [&](int32_t code, int32_t filtered) {
    // The lookup may find no series for the code, in which case that plot is left out.
    const UcpSeriesOut* s = ucpDerivedSeries(g, code);
    if (s != nullptr) ucpPlotComponentSeries(manager, g, *s, filtered);
  };
  if (g.plotTrend && g.hasLevel) plot(kUcpTrend, 0);
  // The steps build up from the trend to everything except the irregular, and one is drawn only if
  // the model has the component it adds. A model with a level and seasons alone gets the first and
  // the last.
  if (g.plotDecomposition) {
    // The trend request above has already drawn this same smoothed plot, so it is not repeated.
    if (g.hasLevel && !g.plotTrend) plot(kUcpTrend, 0);
    if (g.hasRegression) plot(kUcpTrendReg, 0);
    if (g.hasCycleOrAutoreg) plot(kUcpTrendRegCyc, 0);
    if (g.hasSeasons || g.hasSplineSeasons) plot(kUcpAllExceptIrreg, 0);
  }
  // No check of the trend request is needed here, because that request draws the smoothed version
  // and these are filtered.
  if (g.plotFilteredDecomposition) {
    if (g.hasLevel) plot(kUcpTrend, 1);
    if (g.hasRegression) plot(kUcpTrendReg, 1);
    if (g.hasCycleOrAutoreg) plot(kUcpTrendRegCyc, 1);
    if (g.hasSeasons || g.hasSplineSeasons) plot(kUcpAllExceptIrreg, 1);
  }
}

}  // namespace ucm
