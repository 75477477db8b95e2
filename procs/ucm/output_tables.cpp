// Tables of one BY group of the unobserved components procedure.
#include "procs/ucm/output_tables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "procs/common/output_protocol.h"
#include "procs/ucm/output_descriptions.h"
#include "procs/ucm/output_format.h"
#include "procs/ucm/output_text.h"
#include "procs/ucm/ucm_statistics.h"
#include "runtime/numeric_limits.h"

namespace ucm {
namespace {

using procs::OutputRecords;
using procs::OutputTableWriter;

OutputTextObject* text(int32_t number) { return ucpText(number); }
OutputTextObject* label(int32_t number, const std::string& argument) {
  return ucpLabel(number, argument);
}
OutputTextObject* name(const std::string& value) { return ucpName(value); }
std::string messageText(int32_t number, const std::string& argument = {}) {
  return ucpMessageString(number, argument);
}
// Width in bytes of the longest of the given messages, looked up when the table is built, so a
// text column follows the message texts in use instead of a fixed width.
int32_t messageWidth(std::initializer_list<int32_t> numbers) {
  size_t width = 0;
  for (int32_t n : numbers) width = std::max(width, messageText(n).size());
  return static_cast<int32_t>(width);
}

// Starts the dynamics of a table whose template takes a single "Label" text.
OutputRecords labelled(int32_t number) {
  OutputRecords r;
  r.dynamicText("Label", name(messageText(number)));
  return r;
}

// A zero variance gives a standard error of 0; a negative or missing one gives missing, so the
// square root is not taken of a negative number.
double stdErrOf(double variance) {
  return !ucpIsNotFinite(variance) && variance >= 0 ? std::sqrt(variance) : ucpMissing();
}

// The time column of a table: the ID values in their format, or observation numbers.
double* timeColumn(OutputTableWriter& t, const UcpOutputGroup& g) {
  // Without an ID variable no column is created and the result is null, so callers test the
  // pointer before they store a time. Such tables identify their rows by the Obs column.
  if (!g.hasId) return nullptr;
  return t.formatColumn("Time", name(g.idName), g.idFormat.c_str(), g.idWidth);
}

// A null array reads as missing at every position; the index itself is not checked.
double valueAt(const double* values, int64_t i) {
  return values != nullptr ? values[i] : ucpMissing();
}

}  // namespace

// Selector 0 writes the estimation span and any other value the forecast span; the selector picks
// the rows, the table name, the label and the length that sets the column width together.
void ucpWriteSpans(void* manager, const UcpOutputGroup& g, int32_t selector) {
  const auto& rows = selector == 0 ? g.estimationSpanRows : g.forecastSpanRows;
  const int32_t count = ucpDigitWidth(selector == 0 ? g.estimationLength : g.spanLength);
  // Starting at 1 keeps the name column from having zero width when there are no rows or the names
  // are empty.
  size_t nameWidth = 1;
  for (const auto& row : rows) nameWidth = std::max(nameWidth, row.variable.size());
  OutputTableWriter t(manager, selector == 0 ? "EstimationSpan" : "ForecastSpan",
                      text(selector == 0 ? 2130 : 2129), static_cast<int32_t>(rows.size()));
  const int32_t variable = t.textColumn("Variable", text(2111), static_cast<int32_t>(nameWidth));
  const int32_t type = t.textColumn("Type", text(2112), messageWidth({2127, 2128}));
  // First and Last are shown in the ID variable's own format when there is one, otherwise as whole
  // numbers as wide as the span length needs.
  double* first = g.hasId ? t.formatColumn("First", text(2114), g.idFormat.c_str(), g.idWidth)
                          : t.doubleColumn("First", text(2114), count, 0);
  double* last = g.hasId ? t.formatColumn("Last", text(2115), g.idFormat.c_str(), g.idWidth)
                         : t.doubleColumn("Last", text(2115), count, 0);
  int32_t* nobs = t.integerColumn("Nobs", text(2120), kColCount, count);
  int32_t* nmiss = t.integerColumn("NMiss", text(2122), kColCount, count);
  double* minimum = t.doubleColumn("Minimum", text(2123), 9, 2, 4);
  double* maximum = t.doubleColumn("Maximum", text(2124), 9, 2, 4);
  double* mean = t.doubleColumn("Mean", text(2125), 9, 2, 4);
  double* stdDev = t.doubleColumn("StdDev", text(2126), 9, 2, 4);
  t.publish("nuv.UCM.SummaryStatistics", labelled(selector == 0 ? 2101 : 2102));
  for (size_t i = 0; i < rows.size(); ++i) {
    t.setText(variable, rows[i].variable);
    // The order of the rows carries meaning: the first row gets one type text and the rows after
    // it the other, so the rows must arrive with that first variable in front.
    t.setText(type, messageText(i == 0 ? 2127 : 2128));
    *first = rows[i].first;
    *last = rows[i].last;
    *nobs = rows[i].nobs;
    *nmiss = rows[i].nmiss;
    *minimum = rows[i].minimum;
    *maximum = rows[i].maximum;
    *mean = rows[i].mean;
    *stdDev = rows[i].stdDev;
    t.row();
  }
  t.finish();
}

void ucpWriteFitSummary(void* manager, const UcpOutputGroup& g) {
  // The diffuse dimension reported and handed to the template is net of the adjustment: a count of
  // 13 with an adjustment of 1 is shown as 12.
  const int32_t effective = g.fit.diffuseCount - g.diffuseAdjustment;
  OutputTableWriter t(manager, "FitSummary", text(7100), 11);
  const int32_t statistic =
      t.textColumn("FitStatistic", text(7101),
                   messageWidth({7103, 7104, 7107, 7105, 7106, 7108, 7110, 7133, 7134, 7135}));
  double* value = t.doubleColumn("Value", text(7102), 9, 3, 4);
  // The formula column takes one more message into account when the marginal likelihood rows are
  // to be written, because the first of those rows uses message 7149.
  const int32_t formula = t.textColumn(
      "Formula", text(7123),
      g.alternateLikelihoodRows != 0 ? messageWidth({7128, 7129, 7130, 7131, 7132, 7148, 7149})
                                     : messageWidth({7128, 7129, 7130, 7131, 7132, 7148}));
  OutputRecords dynamics;
  // nonverb is the complement of verbose: it is 1 exactly when estimateVerbose is 0, so a template
  // can test either state directly.
  dynamics.dynamicInteger("nonmiss", g.fit.observations)
      .dynamicInteger("nparm", g.fit.parameterCount)
      .dynamicInteger("effDifDim", effective)
      .dynamicInteger("verbose", g.estimateVerbose)
      .dynamicInteger("nonverb", g.estimateVerbose == 0 ? 1 : 0);
  t.publish("nuv.UCM.FitStatistics", dynamics);
  // Rows are written in the order of this list. A formula number of 0 means that the statistic has
  // no formula, and its cell is set to an empty string.
  const struct {
    int32_t label;
    double value;
    int32_t formula;
  } rows[] = {{7103, g.fit.logLikelihood, 7148},
              {7104, g.fit.diffuseLogLikelihood, 0},
              {7133, static_cast<double>(g.fit.observations), 7136},
              {7134, static_cast<double>(g.fit.parameterCount), 7137},
              {7135, static_cast<double>(effective), 7138},
              {7107, g.fit.quadraticFormTotal, 7127},
              {7105, g.fit.aic, 7128},
              {7106, g.fit.bic, 7129},
              {7120, g.fit.aicc, 7130},
              {7121, g.fit.hqic, 7131},
              {7122, g.fit.caic, 7132}};
  // Sets all three cells before the row is written, including an empty formula, so a row does not
  // depend on what the row before it left in the cells.
  auto write = [&](int32_t label, double v, int32_t formulaMessage) {
    t.setText(statistic, messageText(label));
    t.setText(formula, formulaMessage != 0 ? messageText(formulaMessage) : std::string());
    *value = v;
    t.row();
  };
  for (const auto& row : rows) write(row.label, row.value, row.formula);
  // The marginal likelihood and its information criteria follow the standard rows on request. The
  // two log determinants come between them under a further debug flag, and carry no formula.
  if (g.alternateLikelihoodRows != 0) {
    write(7139, g.fit.marginalLogLikelihood, 7149);
    if (g.debugNoRecovery) {
      write(7145, g.fit.logDetDiffuseInformation, 0);
      write(7146, g.fit.logDetDiffuseCrossProducts, 0);
    }
    write(7140, g.fit.marginalAic, 7150);
    write(7141, g.fit.marginalBic, 7151);
    write(7142, g.fit.marginalAicc, 7152);
    write(7143, g.fit.marginalHqic, 7153);
    write(7144, g.fit.marginalCaic, 7154);
  }
  t.finish();
}

void ucpWriteResidualDiagnostics(void* manager, const UcpOutputGroup& g) {
  // Shares its body with other fit statistics tables; what this call fixes is the table name, the
  // label and the template.
  ucpWriteFitStatisticsTable(manager, g.fitStatistics, "FitStatistics", 7111,
                             "nuv.UCM.ResidualDiagnostics");
}

// Writes the eight statistics of one set of fit results under the caller's table name, label and
// template. Every row is written whatever its value, so a statistic that could not be computed
// still has its line.
void ucpWriteFitStatisticsTable(void* manager, const UcpFitStatisticsOut& s, const char* tableName,
                                int32_t labelMessage, const char* templateName) {
  OutputTableWriter t(manager, tableName, text(labelMessage), 10);
  const int32_t statistic =
      t.textColumn("FitStatistic", text(7101),
                   messageWidth({7109, 7112, 7113, 7114, 7115, 7116, 7117, 7118, 7119}));
  double* value = t.doubleColumn("Value", text(7102), 9, 3, 4);
  OutputRecords dynamics;
  // The template receives the number of pairs behind the statistics; a negative count is passed on
  // as 0.
  dynamics.dynamicInteger("nonmiss", std::max(0, s.pairs));
  t.publish(templateName, dynamics);
  const std::pair<int32_t, double> rows[] = {
      {7112, s.mse},     {7113, s.rmse},       {7114, s.mape},      {7115, s.maxPercentError},
      {7116, s.rSquare}, {7117, s.adjRSquare}, {7118, s.rwRSquare}, {7119, s.amemiyaRSquare}};
  for (const auto& [message, v] : rows) {
    t.setText(statistic, messageText(message));
    *value = v;
    t.row();
  }
  t.finish();
}

namespace {

// One decimals value for every double column of the forecast tables: from the absolute ranges
// of the actual values, predictions, errors and the square roots of the variances.
int32_t forecastDecimals(const UcpOutputGroup& g, int32_t d0) {
  // The error term widens the range at both ends. With absolute values from 0.5 to 400 and
  // variances from 4 to 25, the range is 0.5 - 2 = -1.5 to 400 + 5 = 405. Positions before d0 are
  // left out.
  const int32_t h = g.spanLength, L = g.lead;
  double lo = kRtLargestDouble, hi = kRtSmallestNormal;
  // A series that is null or ends at or before d0 keeps the extreme starting values, so it has no
  // influence on the smallest and largest values taken over the three series.
  auto span = [&](const double* values, int32_t end, double& s, double& l) {
    s = kRtLargestDouble;
    l = kRtSmallestNormal;
    if (values != nullptr && end > d0) ucpAbsRange(values + d0, end - d0, &s, &l);
  };
  double s1, l1, s2, l2, s3, l3, sv, lv;
  span(g.spanValues, h, s1, l1);
  span(g.predictions, h + L, s2, l2);
  span(g.predictionErrors, h, s3, l3);
  span(g.predictionVariances, h + L, sv, lv);
  hi = std::max({l1, l2, l3}) + std::sqrt(lv);
  lo = std::min({s1, s2, s3}) - std::sqrt(sv);
  return ucpDecimalsForRange(lo, hi);
}

}  // namespace

// Writes the forecasts with their limits, then, when observations were held back and there is a
// lead, a second table that compares the forecasts with those observations. With no lead and no
// request for the fitted span there is nothing to show, and neither table is written.
void ucpWriteForecastsTable(void* manager, const UcpOutputGroup& g) {
  const int32_t h = g.spanLength, L = g.lead;
  if (!g.printFitSpanForecasts && L == 0) return;
  // First position after the diffuse stretch: diffuseEnd itself when there are no diffuse states,
  // otherwise the position after it.
  const int32_t d0 = g.noDiffuseStates ? g.diffuseEnd : g.diffuseEnd + 1;
  const int32_t decimals = forecastDecimals(g, d0);
  // The largest Obs value is the skipped count plus the span plus the lead: 0 + 144 + 12 = 156
  // needs three digits.
  const int32_t obsWidth = ucpDigitWidth(g.spanSkipCount + L + h);
  const std::string percent = ucpConfidenceText(g.forecastAlpha);
  const double z = ucpLimitMultiplier(g.forecastAlpha);
  {
    OutputTableWriter t(manager, "Forecasts", text(6100));
    int32_t* obs = t.integerColumn("Obs", text(6121), kColCount, obsWidth);
    double* time = timeColumn(t, g);
    double* forecast = t.doubleColumn("Forecast", text(6130), 11, decimals);
    double* stdErr = t.doubleColumn("StdErr", text(6131), 9, decimals);
    double* lower = t.doubleColumn("LowerCL", label(6132, percent), 11, decimals);
    double* upper = t.doubleColumn("UpperCL", label(6133, percent), 11, decimals);
    // These two stay null when just the lead is printed, and the row loop tests actual to decide
    // whether either is filled.
    double* actual = nullptr;
    double* residual = nullptr;
    if (g.printFitSpanForecasts) {
      actual = t.doubleColumn("Actual", text(6140), 11, decimals);
      residual = t.doubleColumn("Residual", text(6141), 11, decimals);
    }
    OutputRecords dynamics;
    // A limit level of 0.05 is passed on as 95.
    dynamics.dynamicNumber("Confidence", 100 * (1 - ucpLimitLevel(g.forecastAlpha)))
        .dynamicInteger("Lead", L, kOutDynamicInteger)
        .dynamicText("VarName", name(g.depName));
    t.publish("nuv.UCM.Forecasts", dynamics, true);
    // With h = 144, L = 12 and d0 = 13 the rows run over positions 13 to 155 when the span is
    // printed, and over 144 to 155 when just the lead is.
    const int32_t s = g.printFitSpanForecasts ? d0 : h;
    for (int32_t i = s; i < h + L; ++i) {
      *obs = g.spanSkipCount + i + 1;
      if (time != nullptr) *time = valueAt(g.spanTimeValues, i);
      // Rows of the lead show a missing actual value even if spanValues holds an observation
      // there; those observations appear in the second table.
      const bool inData = g.spanSkipCount + i < g.groupLength && i < h;
      const double a = inData ? g.spanValues[i] : ucpMissing();
      *forecast = g.predictions[i];
      *stdErr = stdErrOf(g.predictionVariances[i]);
      *lower = ucpIsNotFinite(*stdErr) ? ucpMissing() : *forecast - z * *stdErr;
      *upper = ucpIsNotFinite(*stdErr) ? ucpMissing() : *forecast + z * *stdErr;
      if (actual != nullptr) {
        *actual = a;
        *residual = inData && !ucpIsNotFinite(a) && !ucpIsNotFinite(*forecast) ? a - *forecast
                                                                               : ucpMissing();
      }
      t.row();
    }
    t.finish();
  }
  // The first writer has gone out of scope by now, so the two tables are not open on the manager
  // at the same time. The second needs both a lead and held-back observations.
  if (L < 1 || g.spanBackCount < 1) return;
  OutputTableWriter t(manager, "PostSamplePrediction", text(6160));
  int32_t* obs = t.integerColumn("Obs", text(6121), kColCount, obsWidth);
  double* time = timeColumn(t, g);
  double* actual = t.doubleColumn("Actual", text(6140), 11, decimals);
  double* predict = t.doubleColumn("Predict", text(6162), 11, decimals);
  double* error = t.doubleColumn("Error", text(6163), 11, decimals);
  double* sse = t.doubleColumn("SSE", text(6164), 11, decimals);
  double* sae = t.doubleColumn("SAE", text(6165), 11, decimals);
  OutputRecords dynamics;
  dynamics.dynamicInteger("Lead", L, kOutDynamicInteger).dynamicText("VarName", name(g.depName));
  t.publish("nuv.UCM.PostSamplePrediction", dynamics, true);
  double sumSquares = 0, sumAbsolute = 0;
  // Comparison stops at the end of the group's data or of the forecasts, whichever comes first.
  // With 144 observations, none skipped, h = 132 and L = 24, the last position is min(144, 156) -
  // 1 = 143, which gives 12 rows.
  const int32_t lastPosition = std::min(g.groupLength - g.spanSkipCount, h + L) - 1;
  // The held-back values follow the span; the caller passes them in spanValues' tail.
  for (int32_t i = h; i <= lastPosition; ++i) {
    *obs = g.spanSkipCount + i + 1;
    if (time != nullptr) *time = valueAt(g.spanTimeValues, i);
    *actual = g.spanValues[i];
    *predict = g.predictions[i];
    *error =
        !ucpIsNotFinite(*actual) && !ucpIsNotFinite(*predict) ? *actual - *predict : ucpMissing();
    // A missing error leaves the running sums as they were, and the row still shows them. Errors
    // of 2, missing and -3 give SSE 4, 4, 13 and SAE 2, 2, 5.
    if (!ucpIsNotFinite(*error)) {
      sumSquares += *error * *error;
      sumAbsolute += std::fabs(*error);
    }
    *sse = sumSquares;
    *sae = sumAbsolute;
    t.row();
  }
  t.finish();
}

// Builds the table name, the label message with its argument, and the optional info message for
// one series. A number is added when the model has several components of the kind: the second
// smoothed season is "SmoothedSeason2", a single one "SmoothedSeason". An infoMessage set here
// describes the component in the table's compInfo text.
UcpSeriesNames ucpSeriesNames(const UcpSeriesOut& s, int32_t filtered) {
  UcpSeriesNames n;
  const bool several = s.kindCount > 1;
  // Instances are counted from 0 inside the program and from 1 in the output.
  const std::string number = std::to_string(s.instance + 1);
  const char* prefix = filtered != 0 ? "Filtered" : "Smoothed";
  auto pick = [&](const char* base, int32_t one, int32_t many) {
    n.name = std::string(prefix) + base + (several ? number : "");
    // Labels come in pairs, with the smoothed message right after the filtered one. A single
    // season uses 6264 filtered and 6265 smoothed, several use 6266 and 6267. A new kind passed to
    // pick must keep this layout in the message file.
    n.labelMessage = (several ? many : one) + (filtered != 0 ? 0 : 1);
    if (several) n.labelArgument = number;
  };
  switch (s.code) {
    case kUcpIrregular:
      pick("Irregular", 6234, 6234);
      break;
    case kUcpLevel:
      pick("Level", 6244, 6244);
      break;
    case kUcpSlope:
      pick("Slope", 6254, 6254);
      break;
    case kUcpSeason:
      pick("Season", 6264, 6266);
      n.infoMessage = 6222;
      n.infoArgument = std::to_string(s.seasonLength);
      break;
    case kUcpCycle: {
      pick("Cycle", 6274, 6276);
      char period[32];
      std::snprintf(period, sizeof period, "%.4g", s.period);
      // A single cycle is labelled by its period, to four significant digits (12.3456 becomes
      // "12.35"). With several cycles the label argument stays the instance number set by pick,
      // and the period appears in the info text.
      if (!several) n.labelArgument = period;
      n.infoMessage = 6224;
      n.infoArgument = period;
      break;
    }
    case kUcpAutoreg:
      pick("Autoreg", 6294, 6294);
      break;
    case kUcpBlockSeason:
      pick("BlockSeason", 6284, 6286);
      n.infoMessage = 6223;
      // Five blocks of size 24 would read "24 x 5": the block size comes first.
      n.infoArgument = std::to_string(s.blockSize) + " x " + std::to_string(s.blocks);
      break;
    case kUcpTrend:
      pick("Trend", 7201, 7201);
      break;
    case kUcpTrendReg:
      pick("TrendReg", 7203, 7203);
      break;
    case kUcpTrendRegCyc:
      pick("TrendRegCyc", 7205, 7205);
      break;
    case kUcpAllExceptIrreg:
      pick("AllExceptIrreg", 7207, 7207);
      break;
    case kUcpSplineSeason:
      pick("SplineSeason", 6364, 6366);
      n.infoMessage = 6222;
      n.infoArgument = std::to_string(s.seasonLength);
      break;
    case kUcpTransfer:
      // Named here without pick, since the same label messages serve one or several transfer
      // functions; the info text names the input variable.
      n.name = std::string(prefix) + "TransferFunction" + (several ? number : "");
      n.labelMessage = filtered != 0 ? 6373 : 6374;
      if (several) n.labelArgument = number;
      n.infoMessage = 6225;
      n.infoArgument = s.inputName;
      break;
    default:
      // An empty name tells ucpWriteComponentTable to write nothing for a code that is not known
      // here.
      n.name.clear();
      break;
  }
  return n;
}

// Writes one series, filtered or smoothed, with its standard errors and confidence limits over the
// span and the lead. The variances are read at the same positions as the values, so a caller that
// supplies a series must supply its variance array with it.
void ucpWriteComponentTable(void* manager, const UcpOutputGroup& g, const UcpSeriesOut& series,
                            int32_t filtered) {
  const UcpSeriesNames names = ucpSeriesNames(series, filtered);
  const double* values = filtered != 0 ? series.filtered : series.smoothed;
  const double* variances = filtered != 0 ? series.filteredVariance : series.smoothedVariance;
  if (names.name.empty() || values == nullptr) return;
  const std::string percent = ucpConfidenceText(g.forecastAlpha);
  const double z = ucpLimitMultiplier(g.forecastAlpha);
  const int32_t L = g.spanLength + g.lead;
  // Filtered values start after the diffuse stretch, while smoothed values are shown from position
  // 0. If nothing is left to show, the function returns before a table is opened.
  const int32_t M = filtered != 0 ? (g.noDiffuseStates ? g.diffuseEnd : g.diffuseEnd + 1) : 0;
  if (M >= L) return;
  double sLo, sHi, vLo, vHi, aLo, aHi;
  ucpAbsRange(values + M, L - M, &sLo, &sHi);
  ucpAbsRange(variances + M, L - M, &vLo, &vHi);
  // The actual values end with the span, but M can lie in the lead. Clamping M to spanLength then
  // gives an empty range instead of a negative length.
  ucpAbsRange(g.spanValues + std::min(M, g.spanLength), g.spanLength - std::min(M, g.spanLength),
              &aLo, &aHi);
  // Unlike the forecast table, which uses one number of decimals throughout, the series, its
  // errors, its limits and the actual values get their own here. A small component beside a large
  // response would otherwise lose its digits.
  const int32_t seriesDecimals = ucpDecimalsForRange(sLo, sHi);
  const int32_t errorDecimals = ucpDecimalsForRange(std::sqrt(vLo), std::sqrt(vHi));
  const int32_t limitDecimals = ucpDecimalsForRange(sLo - std::sqrt(vHi), sHi + std::sqrt(vHi));
  const int32_t actualDecimals = ucpDecimalsForRange(aLo, aHi);
  const std::string labelText = messageText(names.labelMessage, names.labelArgument);
  OutputTableWriter t(manager, names.name.c_str(), name(labelText));
  int32_t* obs = t.integerColumn("Obs", text(6121), kColCount, ucpDigitWidth(L + g.spanSkipCount));
  double* time = timeColumn(t, g);
  double* value = t.doubleColumn("ComponentSeries", text(6306), 11, seriesDecimals);
  double* stdErr = t.doubleColumn("StdErr", text(6131), 9, errorDecimals);
  double* lower = t.doubleColumn("Lower", label(6132, percent), 11, limitDecimals);
  double* upper = t.doubleColumn("Upper", label(6133, percent), 11, limitDecimals);
  double* actual = t.doubleColumn("Actual", text(6140), 11, actualDecimals);
  OutputRecords dynamics;
  dynamics.dynamicNumber("Confidence", 100 * (1 - ucpLimitLevel(g.forecastAlpha)))
      .dynamicInteger("Lead", g.lead, kOutDynamicInteger)
      .dynamicText("Label",
                   name(series.code == kUcpAllExceptIrreg ? messageText(filtered != 0 ? 7209 : 7210)
                                                          : labelText))
      .dynamicText("compInfo",
                   name(names.infoMessage != 0 ? messageText(names.infoMessage, names.infoArgument)
                                               : std::string()));
  t.publish("nuv.UCM.ComponentEstimates", dynamics, true);
  for (int32_t j = M; j < L; ++j) {
    *obs = g.spanSkipCount + j + 1;
    // Obs counts from the start of the group, so the skipped observations are added, and the time
    // is stored if the ID column exists.
    if (time != nullptr) *time = valueAt(g.spanTimeValues, j);
    *actual =
        g.spanSkipCount + j < g.groupLength && j < g.spanLength ? g.spanValues[j] : ucpMissing();
    *value = values[j];
    *stdErr = stdErrOf(variances[j]);
    *lower = ucpIsNotFinite(*stdErr) ? ucpMissing() : *value - z * *stdErr;
    *upper = ucpIsNotFinite(*stdErr) ? ucpMissing() : *value + z * *stdErr;
    t.row();
  }
  t.finish();
}

// Keeps the tables of a component together, with the filtered one ahead of the smoothed one.
void ucpWriteComponentSeries(void* manager, const UcpOutputGroup& g) {
  for (const UcpSeriesOut& s : g.components) {
    if (s.printFiltered) ucpWriteComponentTable(manager, g, s, 1);
    if (s.printSmoothed) ucpWriteComponentTable(manager, g, s, 0);
  }
}

// Returns the first series with this code, or null when the group has none. The pointer refers
// into g.derived, so it is valid as long as that vector is not changed.
const UcpSeriesOut* ucpDerivedSeries(const UcpOutputGroup& g, int32_t code) {
  for (const UcpSeriesOut& s : g.derived)
    if (s.code == code) return &s;
  return nullptr;
}

void ucpWriteDerivedSeries(void* manager, const UcpOutputGroup& g) {
  // A table needs both its condition and a stored series; a requested series that was not built is
  // passed over without an error.
  auto write = [&](int32_t code, bool when, int32_t filtered) {
    const UcpSeriesOut* s = ucpDerivedSeries(g, code);
    if (when && s != nullptr) ucpWriteComponentTable(manager, g, *s, filtered);
  };
  // The smoothed trend can be asked for by itself and as part of the decomposition. The flag keeps
  // it from being written twice when both are requested; the filtered trend is a separate table
  // and needs no such check.
  bool trendWritten = false;
  if (g.printTrend && g.hasLevel) {
    write(kUcpTrend, true, 0);
    trendWritten = true;
  }
  if (g.printDecomposition) {
    write(kUcpTrend, g.hasLevel && !trendWritten, 0);
    write(kUcpTrendReg, g.hasRegression, 0);
    write(kUcpTrendRegCyc, g.hasCycleOrAutoreg, 0);
    write(kUcpAllExceptIrreg, g.hasSeasons || g.hasSplineSeasons, 0);
  }
  if (g.printFilteredDecomposition) {
    write(kUcpTrend, g.hasLevel, 1);
    write(kUcpTrendReg, g.hasRegression, 1);
    write(kUcpTrendRegCyc, g.hasCycleOrAutoreg, 1);
    write(kUcpAllExceptIrreg, g.hasSeasons || g.hasSplineSeasons, 1);
  }
}

void ucpWriteComponentSignificance(void* manager, const UcpOutputGroup& g) {
  // An empty list produces no table at all, rather than one without rows.
  if (g.significance.empty()) return;
  size_t width = 1;
  for (const auto& s : g.significance) width = std::max(width, s.component.size());
  OutputTableWriter t(manager, "ComponentSignificance", text(7300),
                      static_cast<int32_t>(g.significance.size()));
  const int32_t component = t.textColumn("Component", text(7301), static_cast<int32_t>(width));
  int32_t* df = t.integerColumn("DF", text(7304));
  double* chiSq = t.doubleColumn("ChiSq", text(7303), 11, -1, 1);
  double* p = t.formatColumn("Pvalue", text(7305), "PVALUE6.");
  t.publish("nuv.UCM.ComponentSignificance", OutputRecords());
  for (const UcpSignificanceOut& s : g.significance) {
    t.setText(component, s.component);
    *df = s.df;
    *chiSq = s.chiSquare;
    *p = s.pValue;
    t.row();
  }
  t.finish();
}

void ucpWriteConvergenceStatus(void* manager, const UcpOutputGroup& g) {
  // With no estimated parameters there was nothing to optimize, so no status is reported.
  if (g.fit.parameterCount <= 0) return;
  // Parameters read from a data set take precedence over the stored status and are reported as
  // status 5, both in the Reason text and in the Status cell.
  const int32_t s = g.parmsFromDataSet ? 5 : g.convergenceStatus;
  const std::string iterations = std::to_string(g.iterationCount);
  // A run that does not report its iteration count converges without one.
  constexpr int32_t kConvergedWithoutCount = 5016;
  // Statuses 0 and 2 quote the iteration count, 1 and 5 have fixed texts, and any other value
  // falls through to message 5004.
  OutputTextObject* reason = s == 0 && g.iterationCount <= 0 ? text(kConvergedWithoutCount)
                             : s == 0                        ? label(5001, iterations)
                             : s == 2                        ? label(5002, iterations)
                             : s == 1                        ? text(5003)
                             : s == 5                        ? text(5014)
                                                             : text(5004);
  OutputTableWriter t(manager, "ConvergenceStatus", text(5006));
  // The cell holds a text object rather than a copied string, so the reason chosen above is
  // assigned to it directly.
  OutputTextObject** reasonCell = t.textObjectColumn("Reason", nullptr);
  int32_t* status = t.integerColumn("Status", nullptr);
  t.publish("nuv.UCM.ConvergenceStatus", OutputRecords());
  *reasonCell = reason;
  *status = s;
  t.row();
  t.finish();
}

void ucpWriteComponentDescriptions(void* manager, const UcpOutputGroup& g) {
  // One name width, at least 8, is shared by the trend, season and cycle tables, so that their
  // first columns have the same width.
  int32_t nameWidth = 8;
  for (const auto& s : g.seasonDescriptions)
    nameWidth = std::max<int32_t>(nameWidth, static_cast<int32_t>(s.name.size()));
  for (const auto& c : g.cycleDescriptions)
    nameWidth = std::max<int32_t>(nameWidth, static_cast<int32_t>(c.name.size()));
  if (g.hasLevel) {
    OutputTableWriter t(manager, "TrendInformation", text(5261));
    const int32_t nameCell = t.textColumn("Name", text(5201), nameWidth);
    double* estimate = t.doubleColumn("Estimate", text(5120), 11, kDecimalsGeneral);
    double* stdErr = t.doubleColumn("StdErr", text(5121), 9, kDecimalsGeneral);
    t.publish("nuv.UCM.TrendDescription", labelled(5260));
    // A variance of zero gives a missing standard error here, whereas stdErrOf would give 0.
    // Replacing this expression with that helper would change the table for a fixed component.
    auto row = [&](const char* name, double value, double variance) {
      t.setText(nameCell, name);
      *estimate = value;
      *stdErr = !ucpIsNotFinite(variance) && variance > 0 ? std::sqrt(variance) : ucpMissing();
      t.row();
    };
    row("Level", g.levelEstimate, g.levelVariance);
    if (g.hasSlope) row("Slope", g.slopeEstimate, g.slopeVariance);
    t.finish();
  }
  if (!g.seasonDescriptions.empty()) {
    OutputTableWriter t(manager, "SeasonDescription", text(5207),
                        static_cast<int32_t>(g.seasonDescriptions.size()));
    const int32_t nameCell = t.textColumn("Name", text(5201), nameWidth);
    const int32_t typeCell = t.textColumn("Type", text(5204), messageWidth({5205, 5206}));
    int32_t* length = t.integerColumn("SeasonLength", text(5202));
    double* variance = t.doubleColumn("ErrorVar", text(5203), 11, -1, 1);
    t.publish("nuv.UCM.SeasonDescription", labelled(5200));
    for (const UcpSeasonDescription& s : g.seasonDescriptions) {
      t.setText(nameCell, s.name);
      t.setText(typeCell, messageText(s.trigonometric ? 5206 : 5205));
      *length = s.length;
      *variance = s.errorVariance;
      t.row();
    }
    t.finish();
  }
  // The calls follow the order of the printed output: block and spline seasons come between the
  // seasons and the cycles, and the harmonics come last.
  ucpWriteBlockAndSplineSeasonDescriptions(manager, g);
  if (!g.cycleDescriptions.empty()) {
    OutputTableWriter t(manager, "CycleDescription", text(5233),
                        static_cast<int32_t>(g.cycleDescriptions.size()));
    const int32_t nameCell = t.textColumn("Name", text(5221), nameWidth);
    const int32_t typeCell = t.textColumn("Type", text(5222), messageWidth({5229, 5230, 5231}));
    double* period = t.doubleColumn("period", text(5223), 9, 2, 4);
    double* frequency = t.doubleColumn("Frequency", text(5224), 9, 2, 4);
    double* rho = t.doubleColumn("Rho", text(5225), 9, 2, 4);
    double* amplitude = t.doubleColumn("Amplitude", text(5228), 9, 2, 4);
    double* cycleVar = t.doubleColumn("CycleVar", text(5227), 9, 2, 4);
    double* errorVar = t.doubleColumn("ErrorVar", text(5226), 9, 2, 4);
    // The ratio to the level is shown for models that have a level; otherwise the column is not
    // created and the row loop skips it.
    double* levelRatio = g.hasLevel ? t.doubleColumn("LevelRatio", text(5232), 9, 2, 4) : nullptr;
    t.publish("nuv.UCM.CycleDescription", labelled(5220));
    for (const UcpCycleDescription& c : g.cycleDescriptions) {
      t.setText(nameCell, c.name);
      *amplitude = c.amplitude;
      if (levelRatio != nullptr) *levelRatio = c.levelRatio;
      *errorVar = c.errorVariance;
      // For a damped cycle of order 1 the variance is errorVariance / (1 - rho * rho): 1.9 with
      // rho 0.9 gives 1.9 / 0.19 = 10. Higher orders use ucpHarmonicSum, or 0 when the error
      // variance is not positive. An undamped cycle has rho 1, for which that quotient would
      // divide by zero, so its variance is missing.
      if (c.damped) {
        *rho = c.rho;
        *cycleVar =
            c.order > 1
                ? (c.errorVariance > 0 ? ucpHarmonicSum(c.order, c.rho, c.errorVariance) : 0.0)
                : c.errorVariance / (1 - c.rho * c.rho);
        // A zero error variance selects message 5231 whether or not the cycle is damped; the
        // damping decides the text for the remaining cases.
        t.setText(typeCell, messageText(c.errorVariance == 0 ? 5231 : 5229));
      } else {
        *rho = 1;
        *cycleVar = ucpMissing();
        t.setText(typeCell, messageText(c.errorVariance == 0 ? 5231 : 5230));
      }
      *period = c.period;
      *frequency = c.frequency;
      t.row();
    }
    t.finish();
  }
  ucpWriteSeasonHarmonics(manager, g);
}

}  // namespace ucm
