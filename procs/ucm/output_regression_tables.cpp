// The coefficient tables of random and spline regressors and the GLS statistics of fit.
#include <algorithm>
#include <cmath>

#include "procs/common/output_protocol.h"
#include "procs/ucm/output_format.h"
#include "procs/ucm/output_regression.h"
#include "procs/ucm/output_tables.h"
#include "procs/ucm/output_text.h"

namespace ucm {
namespace {

using procs::OutputRecords;
using procs::OutputTableWriter;

}  // namespace

// The smoothed series starts at position 0. For the filtered one, diffuseEnd = 3 gives first
// position 3 when noDiffuseStates is set and 4 otherwise. The tables and the plots both start
// here, so they cover the same rows.
int32_t ucpFirstCoefficientPosition(const UcpOutputGroup& g, int32_t filtered) {
  if (filtered == 0) return 0;
  return g.noDiffuseStates ? g.diffuseEnd : g.diffuseEnd + 1;
}

// The label of coefficient c of a term and the name of its table (formatted with r).
std::string ucpCoefficientLabel(const UcpRegressionTermOut& term, int32_t filtered, int32_t c) {
  // The coefficient number appears only for spline terms and is 1-based in the text: c = 0 of
  // variable x reads "1 of x".
  if (!term.spline) return ucpMessageString(filtered != 0 ? 6350 : 6351, term.variable);
  return ucpMessageString(filtered != 0 ? 6352 : 6353,
                          std::to_string(c + 1) + " of " + term.variable);
}

// Random terms are numbered among themselves and the count restarts at 0 for the splines. The
// number goes into the table name, so it advances whether or not a table is printed: if only the
// second random term prints its filtered series, the table is FilteredRandomReg1.
void ucpWriteRegressorTables(void* manager, const UcpOutputGroup& g) {
  int32_t r = 0;
  for (const UcpRegressionTermOut& term : g.regressionTerms) {
    if (term.spline) continue;
    if (term.printFiltered) ucpWriteCoefficientTable(manager, g, term, 1, 0, r);
    if (term.printSmoothed) ucpWriteCoefficientTable(manager, g, term, 0, 0, r);
    ++r;
  }
  r = 0;
  for (const UcpRegressionTermOut& term : g.regressionTerms) {
    if (!term.spline) continue;
    // The counter runs on across spline terms, which keeps table names distinct when c starts
    // again at 0 for the next term.
    for (int32_t c = 0; c < term.coefficientCount; ++c, ++r) {
      if (term.printFiltered) ucpWriteCoefficientTable(manager, g, term, 1, c, r);
      if (term.printSmoothed) ucpWriteCoefficientTable(manager, g, term, 0, c, r);
    }
  }
}

// Unusable requests, such as a coefficient out of range, a null series or a first position past
// the lead, return before the writer exists, so no empty table is opened.
void ucpWriteCoefficientTable(void* manager, const UcpOutputGroup& g,
                              const UcpRegressionTermOut& term, int32_t filtered, int32_t c,
                              int32_t r) {
  if (c < 0 || c >= term.coefficientCount) return;
  const double* values = filtered != 0 ? term.filtered[c] : term.smoothed[c];
  const double* variances = filtered != 0 ? term.filteredVariance[c] : term.smoothedVariance[c];
  if (values == nullptr || variances == nullptr) return;
  const std::string percent = ucpConfidenceText(g.forecastAlpha);
  const double z = ucpLimitMultiplier(g.forecastAlpha);
  const int32_t total = g.spanLength + g.lead;
  const int32_t s = ucpFirstCoefficientPosition(g, filtered);
  if (s >= total) return;
  // Decimals from the usable values only: the coefficients' absolute range and the square
  // roots of the variances' range; the limits from the smallest coefficient less the largest
  // standard error to the largest plus it.
  double m1, M1, v1, V1;
  ucpAbsRange(values + s, total - s, &m1, &M1);
  ucpAbsRange(variances + s, total - s, &v1, &V1);
  const double S = std::sqrt(V1), s2 = std::sqrt(v1);
  const std::string labelText = ucpCoefficientLabel(term, filtered, c);
  // The name joins version, kind and running number, for example SmoothedSplineReg4. The filtered
  // and smoothed tables of one coefficient share the number and differ in the prefix.
  const std::string tableName = std::string(filtered != 0 ? "Filtered" : "Smoothed") +
                                (term.spline ? "SplineReg" : "RandomReg") + std::to_string(r);
  OutputTableWriter t(manager, tableName.c_str(), ucpName(labelText));
  int32_t* obs = t.integerColumn("Obs", ucpText(6121), kColCount,
                                 ucpDigitWidth(g.lead + g.spanSkipCount + g.spanLength));
  // Without an ID variable the table has no Time column at all, unlike the plot data, which falls
  // back to observation numbers.
  double* time =
      g.hasId ? t.formatColumn("Time", ucpName(g.idName), g.idFormat.c_str(), g.idWidth) : nullptr;
  double* coefficient = t.doubleColumn("Coefficient", ucpText(22), 11, ucpDecimalsForRange(m1, M1));
  double* stdErr = t.doubleColumn("StdErr", ucpText(6131), 9, ucpDecimalsForRange(s2, S));
  // With coefficients from 0.5 to 2 and variances from 0.04 to 0.25, the largest standard error is
  // 0.5, and the decimals are chosen for the range 0 to 2.5. The limit multiplier does not enter
  // this choice.
  const int32_t limitDecimals = ucpDecimalsForRange(m1 - S, M1 + S);
  double* lower = t.doubleColumn("Lower", ucpLabel(6132, percent), 11, limitDecimals);
  double* upper = t.doubleColumn("Upper", ucpLabel(6133, percent), 11, limitDecimals);
  OutputRecords dynamics;
  dynamics.dynamicNumber("Confidence", 100 * (1 - ucpLimitLevel(g.forecastAlpha)))
      .dynamicInteger("Lead", g.lead, kOutDynamicInteger)
      .dynamicText("Label", ucpName(labelText))
      .dynamicText("compInfo", ucpName(std::string()));
  t.publish("nuv.UCM.RandomRegCoefficient", dynamics, true);
  for (int32_t i = s; i < total; ++i) {
    *obs = g.spanSkipCount + i + 1;
    if (time != nullptr) *time = g.spanTimeValues != nullptr ? g.spanTimeValues[i] : ucpMissing();
    *coefficient = values[i];
    // A negative variance gives a missing standard error and missing limits here, where the plot
    // uses 0. A zero variance puts both limits on the coefficient. With coefficient 2, variance
    // 0.25 and z = 1.96 the limits are 1.02 and 2.98.
    const double v = variances[i];
    *stdErr = !ucpIsNotFinite(v) && v >= 0 ? std::sqrt(v) : ucpMissing();
    const bool limits = !ucpIsNotFinite(*stdErr) && !ucpIsNotFinite(*coefficient);
    *lower = limits ? *coefficient - z * *stdErr : ucpMissing();
    *upper = limits ? *coefficient + z * *stdErr : ucpMissing();
    t.row();
  }
  t.finish();
}

// The flag is set by ucpFillRegressionOutput, which must run before this; without it the
// statistics are not written.
void ucpWriteGlsDiagnostics(void* manager, const UcpOutputGroup& g) {
  if (!g.glsStatisticsShown) return;
  ucpWriteFitStatisticsTable(manager, g.glsStatistics, "GLSFitStatistics", 7170,
                             "nuv.UCM.GLSResidualDiagnostics");
}

}  // namespace ucm
