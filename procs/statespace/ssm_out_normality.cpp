// The residual diagnostics tables and plots of the state space procedure.
#include "procs/statespace/ssm_out_normality.h"

#include <cmath>
#include <string>

#include "procs/common/digit_width.h"
#include "procs/common/output_protocol.h"
#include "procs/statespace/ssm_messages.h"
#include "procs/statespace/ssm_out_conventions.h"
#include "procs/statespace/ssm_out_groups.h"

namespace ssm {
namespace {

// Writes residuals and prediction errors, raw and standardized, as output tables and draws plots
// from them. sspTabPredErrorNormality drives the work: for each response it opens a subgroup, runs
// the requested series and closes the subgroup. normalityObject handles the raw series and
// standardizedObject the standardized ones. Both fill a table first and then hand its published
// object to the plots, so the table must be finished before any plot is made. The residual
// functions return 1 after noting that there are no residuals, which stops further residual output
// in that pass.
constexpr int32_t kMessageNoResiduals = 2011;

// The texts of one kind of series: its object name, labels (one response, several), the
// column's name and label, and its plots.
struct SeriesTexts {
  const char* object;
  int32_t label, numberedLabel;
  const char* column;
  int32_t columnLabel;
};
struct PlotTexts {
  const char* name;
  int32_t label, description;
  const char* templateName;
};

OutputTextObject* catalogText(int32_t number, const std::vector<std::string>& arguments = {}) {
  const std::string text = sspOutText(number, arguments);
  return hostOutputName(text.c_str(), static_cast<int64_t>(text.size()));
}

std::string responseName(const SspContext& c, int32_t i) {
  return sspOutCutName(sspOutSymbolName(c.modelDecls[i].response));
}

// With several responses the label carries the response's number, counted from 1; a single
// response gets the plain label.
OutputTextObject* seriesLabel(const SspContext& c, const SeriesTexts& s, int32_t i) {
  return c.modelCount > 1 ? catalogText(s.numberedLabel, {std::to_string(i + 1)})
                          : catalogText(s.label);
}

// Value i of time row o of a per-value array of the smoothing pass.
double perValue(const SspContext& c, const double* values, int32_t o, int32_t i) {
  // With valueOffsets, row o starts at its own offset, so rows may differ in length; without it
  // they are modelCount long. For 3 responses, row 2 and value 1 give 2 * 3 + 1 = 7. The product
  // is formed in 64 bits so that long series do not overflow.
  const int64_t at =
      c.valueOffsets != nullptr ? c.valueOffsets[o] + i : int64_t{o} * c.modelCount + i;
  return values[at];
}
// Value i of time row o of an obsRowCount x modelCount array.
double perRow(const SspContext& c, const double* values, int32_t o, int32_t i) {
  return values[int64_t{o} * c.modelCount + i];
}

double standardized(double value, double variance) {
  // The last test turns away zero and negative variances, which would give an infinity or NaN. A
  // value of 3 with variance 4 gives 1.5.
  if (sspOutNotFinite(value) || sspOutNotFinite(variance) || !(variance > 0))
    return sspOutMissing();
  return value / std::sqrt(variance);
}

void plot(void* manager, void* const* published, const PlotTexts& p, OutputTextObject* label,
          bool titled) {
  // The label is always passed to the graph itself; it also becomes the template's "title" text
  // only when `titled` is set.
  procs::OutputRecords dyn;
  if (titled) dyn.dynamicText("title", label);
  procs::procCreateGraph(manager, p.name, label, catalogText(p.description), p.templateName, dyn,
                         published, false, 1);
}

// The series of response i as a normality object ("RESIDUAL" column) with its plots; false when
// every value is missing (no plots then).
bool normalityObject(SspContext& c, int32_t i, const SeriesTexts& s, const double* values,
                     bool perTimeLayout, const PlotTexts (&plots)[3], int32_t panelLabel,
                     int32_t histogramLabel, int32_t quantileLabel, bool plotWhenMissing) {
  void* manager = sspOutManager(c);
  const std::string name = responseName(c, i);
  // Filled by publish and read by the plots, so it is declared outside the block that holds the
  // table writer.
  void* published[1] = {nullptr};
  int32_t missing = 0;
  {
    // The writer lives in its own block so that it is destroyed before the plots use the published
    // object.
    procs::OutputTableWriter t(manager, s.object, seriesLabel(c, s, i));
    double* value = t.doubleColumn(s.column, catalogText(s.columnLabel), -1, -1);
    procs::OutputRecords dyn;
    dyn.dynamicText("Series", hostOutputName(s.column, -1))
        .dynamicText("QQYAxis", catalogText(s.columnLabel));
    t.publish("NUV.SSM.ResidTable", dyn, true, true, published);
    for (int32_t o = 0; o < c.obsRowCount; ++o) {
      // The smoothing pass's arrays may have rows of varying length and go through perValue;
      // arrays laid out by time row and response go through perRow.
      const double v = perTimeLayout ? perRow(c, values, o, i) : perValue(c, values, o, i);
      *value = sspOutNotFinite(v) ? sspOutMissing() : v;
      // Missing values still get a row here, so the table has obsRowCount rows; the count serves
      // only to tell whether anything was there.
      if (sspOutNotFinite(v)) ++missing;
      t.row();
    }
    t.finish();
  }
  const bool allMissing = missing == c.obsRowCount;
  if (allMissing && !plotWhenMissing) return false;
  // Unpacked output draws the histogram and the quantile plot separately; otherwise one panel
  // takes their place.
  if (c.plotUnpack != 0) {
    plot(manager, published, plots[1], catalogText(histogramLabel, {name}), true);
    plot(manager, published, plots[2], catalogText(quantileLabel, {name}), true);
  } else {
    plot(manager, published, plots[0], catalogText(panelLabel, {name}), true);
  }
  // With `plotWhenMissing` the plots may have been drawn and the result still be false: it tells
  // whether there were values, not whether there was output.
  return !allMissing;
}

// A standardized series of response i over time; rows whose value is missing are left out
// unless `keepMissing`. False when every value is missing.
bool standardizedObject(SspContext& c, int32_t i, const SeriesTexts& s, const double* values,
                        const double* variances, bool perTimeLayout, const PlotTexts& p,
                        int32_t titleLabel, bool keepMissing) {
  void* manager = sspOutManager(c);
  const std::string name = responseName(c, i);
  // With ID values the time column holds them in the ID's format; without them it holds the row
  // number from 1. Just one of idTime and rowTime is set, and the row loop tests the same flag
  // before writing through it.
  const bool withId = c.idValues != nullptr;
  void* published[1] = {nullptr};
  int32_t missing = 0;
  OutputTextObject* title = catalogText(titleLabel, {name});
  {
    procs::OutputTableWriter t(manager, s.object, seriesLabel(c, s, i));
    double* value = t.doubleColumn(s.column, catalogText(s.columnLabel), -1, -1);
    double* idTime = nullptr;
    int32_t* rowTime = nullptr;
    if (withId) {
      const std::string format(c.idFormatName,
                               static_cast<size_t>(std::max<int16_t>(0, c.idFormatLength)));
      const std::string label = sspOutSymbolName(c.idSymbol);
      idTime = t.formatColumn("Time", hostOutputName(label.c_str(), -1), format.c_str(),
                              c.idFormatWidth);
    } else {
      rowTime = t.integerColumn("Time", catalogText(1001), kColInteger,
                                procs::ucpDigitWidth(c.obsRowCount));
    }
    procs::OutputRecords dyn;
    // The template learns from IntegerTime which kind of time column it has: 1 for row numbers, 0
    // for ID values.
    dyn.dynamicText("title", title)
        .dynamicText("series", hostOutputName(s.column, -1))
        .dynamicInteger("IntegerTime", withId ? 0 : 1);
    t.publish("NUV.SSM.StdResidTable", dyn, true, true, published);
    for (int32_t o = 0; o < c.obsRowCount; ++o) {
      if (withId)
        *idTime = c.idValues[o];
      else
        *rowTime = o + 1;
      const double v = perTimeLayout ? perRow(c, values, o, i) : perValue(c, values, o, i);
      // The variance is read with the same layout as the value, so both arrays must be arranged
      // alike.
      const double w = perTimeLayout ? perRow(c, variances, o, i) : perValue(c, variances, o, i);
      const double z = standardized(v, w);
      *value = z;
      // A row counts as missing when its value or its variance is unusable, since either makes the
      // quotient missing.
      if (sspOutNotFinite(z)) ++missing;
      // Time is set on each pass even when the row is dropped, so the rows that remain keep their
      // true times and leave gaps.
      if (keepMissing || !sspOutNotFinite(z)) t.row();
    }
    t.finish();
  }
  const bool allMissing = missing == c.obsRowCount;
  if (allMissing && !keepMissing) return false;
  plot(manager, published, p, catalogText(titleLabel, {name}), false);
  return !allMissing;
}

// Raw residuals and raw prediction errors share the column name RESIDUAL because both are
// published with the same table template.
constexpr SeriesTexts kResiduals{"ResidualTable", 2020, 2021, "RESIDUAL", 2002};
constexpr SeriesTexts kStdResiduals{"StandardizedResidualTable", 2014, 2025, "StdResidual", 2014};
constexpr SeriesTexts kErrors{"PredictionErrorNormalityTable", 2022, 2023, "RESIDUAL", 2017};
constexpr SeriesTexts kStdErrors{"StandardizedPredictionErrorTable", 2006, 2007, "AOSeries", 2006};
// normalityObject picks plots by position: panel first, then histogram, then quantile plot. The
// error plots below keep the same order.
constexpr PlotTexts kResidualPlots[3] = {
    {"ResidualNormalityPlot", 2003, 1616, "nuv.SSM.Graphics.ResidualPanel"},
    {"ResidualHistogram", 2030, 1627, "nuv.SSM.Graphics.ErrorHistogram"},
    {"ResidualQQPlot", 2031, 1628, "nuv.SSM.Graphics.QQPlot"}};
constexpr PlotTexts kErrorPlots[3] = {
    {"PredErrorNormalityPlot", 2016, 1618, "nuv.SSM.Graphics.ResidualPanel"},
    {"PredErrorHistogram", 2032, 1629, "nuv.SSM.Graphics.ErrorHistogram"},
    {"PredErrorQQPlot", 2033, 1630, "nuv.SSM.Graphics.QQPlot"}};
constexpr PlotTexts kStdResidualPlot{"StdResidualPlot", 2015, 1617,
                                     "nuv.SSM.Graphics.StdResidualPlot"};
constexpr PlotTexts kStdErrorPlot{"StdPredErrorPlot", 2008, 1619,
                                  "nuv.SSM.Graphics.StdResidualPlot"};

// The filter was still diffuse at the last time point: no prediction there is proper.
bool stillDiffuse(const SspContext& c) {
  // No rows counts as still diffuse.
  if (c.obsRowCount <= 0) return true;
  // When the diffuse phase ended before the last row, the predictions need no look. With 50 rows
  // the last index is 49, so an end time of 48 or less returns here.
  if (c.diffuseEndTime < c.obsRowCount - 1) return false;
  // One finite prediction at the last row is enough to show that the filter is no longer diffuse
  // for every response.
  for (int32_t i = 0; i < c.modelCount; ++i)
    if (!sspOutNotFinite(perValue(c, c.predicted, c.obsRowCount - 1, i))) return false;
  return true;
}

void noResiduals(const SspContext& c) { sspMessage(c.host, kProcNote, kMessageNoResiduals, {}); }

// The shared precondition of the table functions. The positive row count also keeps "missing
// equals row count" from being true of an empty series.
bool ready(const SspContext& c) {
  return sspOutManager(c) != nullptr && c.modelCount > 0 && c.obsRowCount > 0 &&
         c.modelDecls != nullptr;
}

}  // namespace

int32_t sspTabResidualNormality(SspContext& context, int32_t i) {
  SspContext& c = context;
  // Plots not asked for, or a missing array, return 0 and not 1, so the driver goes on with the
  // other tables.
  if (c.plotResidNormal == 0 || !ready(c) || c.residual == nullptr) return 0;
  if (stillDiffuse(c)) {
    noResiduals(c);
    return 1;
  }
  // Called without `plotWhenMissing`: an all-missing series gets its table but no plots, and the
  // note follows.
  if (!normalityObject(c, i, kResiduals, c.residual, false, kResidualPlots, 2003, 2030, 2031,
                       false)) {
    noResiduals(c);
    return 1;
  }
  return 0;
}

int32_t sspTabStdResiduals(SspContext& context, int32_t i) {
  SspContext& c = context;
  // The residual is divided by the square root of predictedVar, so both arrays must be there.
  if (c.plotResidStd == 0 || !ready(c) || c.residual == nullptr || c.predictedVar == nullptr)
    return 0;
  if (!standardizedObject(c, i, kStdResiduals, c.residual, c.predictedVar, false, kStdResidualPlot,
                          2015, false)) {
    noResiduals(c);
    return 1;
  }
  return 0;
}

void sspTabPredErrorNormality(SspContext& context) {
  SspContext& c = context;
  if (c.plotNone != 0 || !ready(c)) return;
  // Tested before the loop so that no empty subgroups are opened when nothing was requested.
  const bool residualRequests = c.plotResidNormal != 0 || c.plotResidStd != 0 ||
                                c.plotOutlierNormal != 0 || c.plotOutlierStd != 0;
  if (!residualRequests) return;
  // Once set, residual tables are skipped for this response and all later ones, so the note
  // appears at most once per call. Prediction error output does not look at it and carries on.
  int32_t stop = 0;
  for (int32_t i = 0; i < c.modelCount; ++i) {
    sspOutputSubgroup(c, sspOutText(1626, {sspOutSymbolName(c.modelDecls[i].response)}));
    if (stop == 0) stop = sspTabResidualNormality(c, i);
    if (stop == 0) stop = sspTabStdResiduals(c, i);
    // Prediction errors use the time row layout, and an all-missing series is still plotted. The
    // result is ignored, so one response without values does not hold back the next.
    if (c.plotOutlierNormal != 0 && c.aoEstimate != nullptr)
      normalityObject(c, i, kErrors, c.aoEstimate, true, kErrorPlots, 2016, 2032, 2033, true);
    if (c.plotOutlierStd != 0 && c.aoEstimate != nullptr && c.aoVariance != nullptr)
      standardizedObject(c, i, kStdErrors, c.aoEstimate, c.aoVariance, true, kStdErrorPlot, 2008,
                         true);
    sspCloseSubgroup(c);
  }
}

}  // namespace ssm
