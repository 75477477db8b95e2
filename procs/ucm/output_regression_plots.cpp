// The coefficient plots of random and spline regressors: one plot data object and one graph per
// requested coefficient and version, the path with its standard error and confidence band.
#include <algorithm>
#include <cmath>

#include "procs/common/output_protocol.h"
#include "procs/ucm/output_format.h"
#include "procs/ucm/output_regression.h"
#include "procs/ucm/output_text.h"

namespace ucm {
namespace {

using procs::OutputRecords;
using procs::OutputTableWriter;

struct PlotNames {
  std::string dataName;
  const char* graphName;
  int32_t description;
  const char* graphTemplate;
};

// Random terms use fixed names, so r has no effect on them. Spline terms put r in the data
// object's name only: r = 3 gives the data name FilteredSplineReg3 under the graph name
// FilteredSplineRegPlot.
PlotNames plotNames(bool spline, int32_t filtered, int32_t r) {
  if (!spline)
    return filtered != 0 ? PlotNames{"FilteredRandomRegPlot", "FilteredRandomRegPlot", 1206,
                                     "nuv.UCM.Graphics.F_RandomReg"}
                         : PlotNames{"SmoothedRandomRegPlot", "SmoothedRandomRegPlot", 1207,
                                     "nuv.UCM.Graphics.S_RandomReg"};
  const std::string number = std::to_string(r);
  return filtered != 0 ? PlotNames{"FilteredSplineReg" + number, "FilteredSplineRegPlot", 1208,
                                   "nuv.UCM.Graphics.F_SplineReg"}
                       : PlotNames{"SmoothedSplineReg" + number, "SmoothedSplineRegPlot", 1209,
                                   "nuv.UCM.Graphics.S_SplineReg"};
}

// The label combines the level with the text of message 8112, and the length returned by the
// formatter tells hostOutputName how much of the buffer to take.
OutputTextObject* confidenceLabel(double level) {
  const std::string limits = ucpMessageString(8112);
  char buffer[300];
  const int32_t n =
      ucpFormatConfidenceLabel(buffer, level, limits.data(), static_cast<int32_t>(limits.size()));
  return hostOutputName(buffer, n);
}

}  // namespace

// Two passes over the same terms put every random regressor's plots before the first spline plot,
// whatever the order of the terms. Within a coefficient the filtered plot precedes the smoothed
// one.
void ucpPlotRegressionEffects(void* manager, const UcpOutputGroup& g) {
  for (const UcpRegressionTermOut& term : g.regressionTerms) {
    if (term.spline) continue;
    if (term.plotFiltered) ucpPlotRegressionCoefficient(manager, g, term, 1, 0, 0);
    if (term.plotSmoothed) ucpPlotRegressionCoefficient(manager, g, term, 0, 0, 0);
  }
  // The running number counts every spline coefficient, plotted or not.
  int32_t r = 0;
  // With spline terms of 3 and 2 coefficients, the second term starts at r = 3 even if the first
  // is not plotted, so a plot's number agrees with that of the corresponding coefficient table.
  for (const UcpRegressionTermOut& term : g.regressionTerms) {
    if (!term.spline) continue;
    for (int32_t c = 0; c < term.coefficientCount; ++c, ++r) {
      if (term.plotFiltered) ucpPlotRegressionCoefficient(manager, g, term, 1, c, r);
      if (term.plotSmoothed) ucpPlotRegressionCoefficient(manager, g, term, 0, c, r);
    }
  }
}

void ucpPlotRegressionCoefficient(void* manager, const UcpOutputGroup& g,
                                  const UcpRegressionTermOut& term, int32_t filtered, int32_t c,
                                  int32_t r) {
  // Nothing is published for a coefficient without a series: a term that was not matched with the
  // computation ends here or at the null test below.
  if (c < 0 || c >= term.coefficientCount) return;
  const double* values = filtered != 0 ? term.filtered[c] : term.smoothed[c];
  const double* variances = filtered != 0 ? term.filteredVariance[c] : term.smoothedVariance[c];
  if (values == nullptr || variances == nullptr) return;
  const std::string percent = ucpConfidenceText(g.forecastAlpha);
  const double level = ucpLimitLevel(g.forecastAlpha);
  const double z = ucpLimitMultiplier(g.forecastAlpha);
  // Positions run from 0 over the span and then the lead. The series, and the time values when
  // present, must therefore hold spanLength + lead entries.
  const int32_t total = g.spanLength + g.lead;
  const int32_t first = ucpFirstCoefficientPosition(g, filtered);
  if (first >= total) return;
  double vmin, vmax, smin, smax;
  ucpAbsRange(values + first, total - first, &vmin, &vmax);
  ucpAbsRange(variances + first, total - first, &smin, &smax);
  // The range was taken over variances, while the column shows standard errors, so the roots are
  // needed before the decimals are chosen.
  smin = std::sqrt(smin);
  smax = std::sqrt(smax);
  const PlotNames names = plotNames(term.spline, filtered, r);
  const std::string labelText = ucpCoefficientLabel(term, filtered, c);
  // The width fits the largest observation number. With 2 skipped observations, a span of 10 and a
  // lead of 3, the last row is number 15.
  const int32_t width = ucpDigitWidth(g.spanSkipCount + g.spanLength + g.lead);
  // The horizon marks the last span row on the axis in use: its time value with an ID variable,
  // otherwise its observation number. With 2 skipped observations and a span of 10 that number is
  // 12, the Obs of row i = 9.
  const double horizon = g.hasId && g.spanTimeValues != nullptr && g.spanLength > 0
                             ? g.spanTimeValues[g.spanLength - 1]
                             : static_cast<double>(g.spanSkipCount + g.spanLength);
  // Publishing the data object fills these items and the graph is created from them, so they are
  // declared outside the block. The block ends the table writer's life before the graph is
  // requested.
  void* items[2] = {nullptr, nullptr};
  {
    OutputTableWriter t(manager, names.dataName.c_str(), ucpName(labelText));
    int32_t* obs = t.integerColumn("Obs", ucpText(6121), kColCount, width);
    double* time = nullptr;
    int32_t* integerTime = nullptr;
    // Exactly one of the two Time columns is created and the other pointer stays null, which the
    // row loop tests. The IntegerTime dynamic tells the template which kind it gets.
    if (g.hasId)
      time = t.formatColumn("Time", ucpName(g.idName), g.idFormat.c_str(), g.idWidth);
    else
      integerTime = t.integerColumn("Time", ucpText(6121), kColCount, width);
    double* value =
        t.doubleColumn("ComponentSeries", ucpText(22), 11, ucpDecimalsForRange(vmin, vmax));
    double* stdErr = t.doubleColumn("StdErr", ucpText(6131), 9, ucpDecimalsForRange(smin, smax));
    const int32_t limitDecimals = ucpDecimalsForRange(vmin - smax, vmax + smax);
    double* lower = t.doubleColumn("Lower", ucpLabel(6132, percent), 11, limitDecimals);
    double* upper = t.doubleColumn("Upper", ucpLabel(6133, percent), 11, limitDecimals);
    // The Confidence dynamic is a percentage: a level of 0.05 gives 95. CLM is 0 when the limits
    // are switched off for plots; the Lower and Upper columns are filled all the same.
    OutputRecords dynamics;
    dynamics.dynamicNumber("Confidence", 100 * (1 - level))
        .dynamicText("ConfidenceLabel", confidenceLabel(level))
        .dynamicInteger("Lead", g.lead, kOutDynamicInteger)
        .dynamicText("COMPLABEL", ucpName(labelText))
        .dynamicNumber("Horizon", horizon)
        .dynamicText("compInfo", ucpName(std::string()))
        .dynamicText("DEPVARNAME", ucpName(g.depName))
        .dynamicText("DEPVARLABEL", ucpName(g.depLabel))
        .dynamicText("Time", ucpName("Time"))
        .dynamicInteger("IntegerTime", g.hasId ? 0 : 1)
        .dynamicInteger("CLM", g.noPlotLimits ? 0 : 1);
    t.publish("nuv.UCM.RandomRegCoefficient", dynamics, true, true, items);
    // Each pass fills the cells behind the column pointers and then calls row(), so every cell
    // must be set again or it would not belong to this observation.
    for (int32_t i = first; i < total; ++i) {
      *obs = g.spanSkipCount + i + 1;
      if (time != nullptr) *time = g.spanTimeValues != nullptr ? g.spanTimeValues[i] : ucpMissing();
      if (integerTime != nullptr) *integerTime = *obs;
      *value = values[i];
      // A variance that is not positive leaves the value as its own limits.
      const double v = variances[i];
      *stdErr = ucpIsNotFinite(v) ? ucpMissing() : (v > 0 ? std::sqrt(v) : 0.0);
      // A missing standard error or value makes both limits missing, while the other columns of
      // the row are kept.
      const bool limits = !ucpIsNotFinite(*stdErr) && !ucpIsNotFinite(*value);
      *lower = limits ? *value - z * *stdErr : ucpMissing();
      *upper = limits ? *value + z * *stdErr : ucpMissing();
      t.row();
    }
    t.finish();
  }
  procs::procCreateGraph(manager, names.graphName, ucpName(labelText), ucpText(names.description),
                         names.graphTemplate, OutputRecords(), items);
}

}  // namespace ucm
