// The residual diagnostics tables and plots of the state space procedure.
#include "procs/statespace/output/residual_diagnostics.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "procs/common/digit_width.h"
#include "procs/common/output_protocol.h"
#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/output/shock_plot.h"
#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/output/table_groups.h"
#include "procs/statespace/output/time_column.h"
#include "procs/statespace/statements/declaration_records.h"

namespace ssm {
namespace {

// The texts of one kind of series: its object name, labels (one response, several), the
// column's name and label, and its plots.
struct SeriesTexts {
  const char* object;
  // The numbered label takes the response's number as its argument, counted from 1, so index 0 is
  // shown as 1.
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

std::string responseName(const SspNormalityInput& in, int32_t i) {
  return sspOutCutName(in.responseNames[static_cast<size_t>(i)]);
}

OutputTextObject* seriesLabel(const SspNormalityInput& in, const SeriesTexts& s, int32_t i) {
  return in.responseCount > 1 ? catalogText(s.numberedLabel, {std::to_string(i + 1)})
                              : catalogText(s.label);
}

// Value i of observation row o: every array the writers read holds the values of the rows in
// row order, R values a row (the rows of a time point follow each other).
double valueOf(const SspNormalityInput& in, const double* values, int32_t o, int32_t i) {
  return values[int64_t{o} * in.responseCount + i];
}

// Divides by the square root of the variance, so a value of 3 with variance 4 gives 1.5. A
// variance that is missing, zero or negative gives a missing result instead of a division by zero
// or an invalid root.
double standardized(double value, double variance) {
  if (sspOutNotFinite(value) || sspOutNotFinite(variance) || !(variance > 0))
    return sspOutMissing();
  return value / std::sqrt(variance);
}

// The graph is tied to its data through the published handle, so the table must have been
// published first. With `titled` the label is also handed to the template as its title;
// standardizedObject passes false because it already gave the title when publishing its table.
void plot(void* manager, void* const* published, const PlotTexts& p, OutputTextObject* label,
          bool titled) {
  procs::OutputRecords dyn;
  if (titled) dyn.dynamicText("title", label);
  procs::procCreateGraph(manager, p.name, label, catalogText(p.description), p.templateName, dyn,
                         published, false, 1);
}

// The series of response i as a normality object ("RESIDUAL" column) with its plots; false when
// every value is missing (no plots then).
bool normalityObject(const SspNormalityInput& in, int32_t i, const SeriesTexts& s, const double* values,
                     const PlotTexts (&plots)[3], int32_t panelLabel,
                     int32_t histogramLabel, int32_t quantileLabel, bool plotWhenMissing) {
  void* manager = in.manager;
  const std::string name = responseName(in, i);
  void* published[1] = {nullptr};
  int32_t missing = 0;
  {
    // The writer has a scope of its own, so it is finished and destroyed before the plots are made
    // from the published object.
    procs::OutputTableWriter t(manager, s.object, seriesLabel(in, s, i));
    double* value = t.doubleColumn(s.column, catalogText(s.columnLabel), -1, -1);
    procs::OutputRecords dyn;
    dyn.dynamicText("Series", hostOutputName(s.column, -1))
        .dynamicText("QQYAxis", catalogText(s.columnLabel));
    t.publish("NUV.SSM.ResidTable", dyn, true, true, published);
    for (int32_t o = 0; o < in.rowCount; ++o) {
      const double v = valueOf(in, values, o, i);
      *value = sspOutNotFinite(v) ? sspOutMissing() : v;
      // Missing values are counted but still written, so this table has one row for each
      // observation row.
      if (sspOutNotFinite(v)) ++missing;
      t.row();
    }
    t.finish();
  }
  const bool allMissing = missing == in.rowCount;
  // The table is already written at this point; only the plots are left out.
  if (allMissing && !plotWhenMissing) return false;
  // The histogram and the quantile plot both draw on the one published table, so unpacking them
  // needs no second copy of the data.
  if (in.unpack) {
    plot(manager, published, plots[1], catalogText(histogramLabel, {name}), true);
    plot(manager, published, plots[2], catalogText(quantileLabel, {name}), true);
  } else {
    plot(manager, published, plots[0], catalogText(panelLabel, {name}), true);
  }
  // With `plotWhenMissing` the plots are drawn even for a series without values, yet the result is
  // still false.
  return !allMissing;
}

// A standardized series of response i over time; rows whose value is missing are left out
// unless `keepMissing`. False when every value is missing.
bool standardizedObject(const SspNormalityInput& in, int32_t i, const SeriesTexts& s, const double* values,
                        const double* variances, const PlotTexts& p,
                        int32_t titleLabel, bool keepMissing) {
  void* manager = in.manager;
  const std::string name = responseName(in, i);
  // This flag decides which one of the two time cells exists, and the row loop has to test the
  // same flag before writing through the pointer.
  const bool withId = in.idValues != nullptr;
  void* published[1] = {nullptr};
  int32_t missing = 0;
  OutputTextObject* title = catalogText(titleLabel, {name});
  {
    procs::OutputTableWriter t(manager, s.object, seriesLabel(in, s, i));
    double* value = t.doubleColumn(s.column, catalogText(s.columnLabel), -1, -1);
    double* idTime = nullptr;
    int32_t* rowTime = nullptr;
    if (withId) {
      idTime = t.formatColumn("Time", hostOutputName(in.idHeader.c_str(), -1),
                              in.idFormat.c_str(), in.idFormatWidth);
    } else {
      // Rows are numbered from 1, so the row count is the largest number the column can show and
      // sets its width.
      rowTime = t.integerColumn("Time", catalogText(1001), kColInteger,
                                procs::ucpDigitWidth(static_cast<int32_t>(in.rowCount)));
    }
    procs::OutputRecords dyn;
    // The template learns the name of the column to draw and whether the time axis holds row
    // numbers or ID values.
    dyn.dynamicText("title", title)
        .dynamicText("series", hostOutputName(s.column, -1))
        .dynamicInteger("IntegerTime", withId ? 0 : 1);
    t.publish("NUV.SSM.StdResidTable", dyn, true, true, published);
    for (int32_t o = 0; o < in.rowCount; ++o) {
      if (withId)
        *idTime = in.idValues[o];
      else
        *rowTime = o + 1;
      const double v = valueOf(in, values, o, i);
      const double w = valueOf(in, variances, o, i);
      const double z = standardized(v, w);
      *value = z;
      // Counted before the decision to write the row, so that the comparison with the row count
      // below also covers rows that are left out.
      if (sspOutNotFinite(z)) ++missing;
      // The time cell is set from the observation row and not from the rows written: if row 2 of 3
      // is left out, the numbers shown are 1 and 3.
      if (keepMissing || !sspOutNotFinite(z)) t.row();
    }
    t.finish();
  }
  const bool allMissing = missing == in.rowCount;
  if (allMissing && !keepMissing) return false;
  plot(manager, published, p, catalogText(titleLabel, {name}), false);
  return !allMissing;
}

constexpr SeriesTexts kResiduals{"ResidualTable", 2020, 2021, "RESIDUAL", 2002};
constexpr SeriesTexts kStdResiduals{"StandardizedResidualTable", 2014, 2025, "StdResidual", 2014};
// The residuals and the prediction errors use the same column name and the same templates; their
// object names and labels tell them apart.
constexpr SeriesTexts kErrors{"PredictionErrorNormalityTable", 2022, 2023, "RESIDUAL", 2017};
constexpr SeriesTexts kStdErrors{"StandardizedPredictionErrorTable", 2006, 2007, "AOSeries", 2006};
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
// Shares its template with the standardized residual plot. This works because the column name
// travels as the "series" text: StdResidual for one, AOSeries for the other.
constexpr PlotTexts kStdErrorPlot{"StdPredErrorPlot", 2008, 1619,
                                  "nuv.SSM.Graphics.StdResidualPlot"};

void noResiduals(SspContext& c) { sspMessage(c.host, kProcNote, kMsgNoResiduals, {}); }

// The name count is checked because responseName indexes without a bounds check. Zero rows are
// refused because a missing count of 0 would equal the row count and pass for an all-missing
// series.
bool ready(const SspNormalityInput& in) {
  return in.manager != nullptr && in.responseCount > 0 && in.rowCount > 0 &&
         static_cast<int32_t>(in.responseNames.size()) >= in.responseCount;
}

}  // namespace

bool sspStillDiffuseAtEnd(int32_t timeCount, const int64_t* valueOffsets, int32_t responses,
                          const double* predicted) {
  if (timeCount < 1 || predicted == nullptr) return false;
  // Finds the range of the last time point. With offsets 0, 2, 5 and two time points it covers
  // values 2 to 4; without offsets and with three responses it covers values 3 to 5.
  const int64_t first = valueOffsets != nullptr ? valueOffsets[timeCount - 1]
                                                : int64_t{timeCount - 1} * responses;
  const int64_t end = valueOffsets != nullptr ? valueOffsets[timeCount] : first + responses;
  for (int64_t x = first; x < end; ++x)
    if (!sspOutNotFinite(predicted[x])) return false;
  // Also reached when the last time point holds no values at all, since the loop then finds
  // nothing to contradict it.
  return true;
}

int32_t sspWriteResidualNormality(SspContext& c, const SspNormalityInput& in, int32_t i) {
  if (!in.residualNormality || !ready(in) || in.residual == nullptr) return 0;
  // Tested before anything is written, so in this case only the note appears. In the all-missing
  // case below, the table has already been written when the note follows.
  if (in.diffusePending) {
    noResiduals(c);
    return 1;
  }
  if (!normalityObject(in, i, kResiduals, in.residual, kResidualPlots, 2003, 2030, 2031,
                       false)) {
    noResiduals(c);
    return 1;
  }
  return 0;
}

int32_t sspWriteStdResiduals(SspContext& c, const SspNormalityInput& in, int32_t i) {
  if (!in.stdResidual || !ready(in) || in.residual == nullptr || in.predictedVariance == nullptr)
    return 0;
  // An all-missing result can also arise when residuals are present, namely if each of their
  // variances is missing or not positive.
  if (!standardizedObject(in, i, kStdResiduals, in.residual, in.predictedVariance,
                          kStdResidualPlot, 2015, false)) {
    noResiduals(c);
    return 1;
  }
  return 0;
}

void sspWritePredErrorNormality(SspContext& c, const SspNormalityInput& in) {
  if (in.plotsOff || !ready(in)) return;
  // Returns before the loop when nothing is requested, so that no empty subgroups are opened.
  if (!in.residualNormality && !in.stdResidual && !in.outlierNormality && !in.stdOutlier) return;
  // Kept outside the loop on purpose: once one response sets it, the residual outputs of the later
  // responses are skipped too and the note is issued at most once per call. The prediction-error
  // outputs below do not look at it.
  int32_t stop = 0;
  for (int32_t i = 0; i < in.responseCount; ++i) {
    // Each subgroup opened here is closed at the end of the same pass, so an early exit from the
    // loop body would leave one open.
    sspOutputSubgroup(c, sspOutText(1626, {responseName(in, i)}));
    if (stop == 0) stop = sspWriteResidualNormality(c, in, i);
    if (stop == 0) stop = sspWriteStdResiduals(c, in, i);
    // The results of the two prediction-error writers are ignored. Their last argument is true, so
    // a series without values still gets its plot and raises no note.
    if (in.outlierNormality && in.aoEstimate != nullptr)
      normalityObject(in, i, kErrors, in.aoEstimate, kErrorPlots, 2016, 2032, 2033, true);
    if (in.stdOutlier && in.aoEstimate != nullptr && in.aoVariance != nullptr)
      standardizedObject(in, i, kStdErrors, in.aoEstimate, in.aoVariance, kStdErrorPlot,
                         2008, true);
    sspCloseSubgroup(c);
  }
}

// The individual requests are copied even when plots are off; sspWritePredErrorNormality is where
// `plotsOff` overrides them.
void sspNormalityPlotRequests(const SspProcOptions& options, SspNormalityInput& in) {
  in.plotsOff = options.plotNone != 0;
  in.residualNormality = options.plotResidNormal != 0;
  in.stdResidual = options.plotResidStd != 0;
  in.outlierNormality = options.plotOutlierNormal != 0;
  in.stdOutlier = options.plotOutlierStd != 0;
  in.unpack = options.plotUnpack != 0;
}

// The numeric arrays are borrowed from the context, not copied, so the result must not be used
// after they are released or refilled. The names, the header and the format are strings of its
// own.
SspNormalityInput sspNormalityInput(const SspContext& c) {
  SspNormalityInput in;
  in.manager = sspOutManager(c);
  in.responseCount = c.decls.modelCount;
  in.rowCount = c.smoothing.obsRowCount;
  in.residual = c.smoothing.residual;
  in.predictedVariance = c.smoothing.predictedVar;
  in.aoEstimate = c.smoothing.aoEstimate;
  in.aoVariance = c.smoothing.aoVariance;
  for (int32_t i = 0; i < c.decls.modelCount && c.decls.modelDecls != nullptr; ++i)
    in.responseNames.push_back(sspOutSymbolName(c.decls.modelDecls[i].response));
  if (c.data.idValues != nullptr) {
    in.idValues = c.data.idValues;
    // Headed by the ID variable's label (its name when it has none), as the per-row tables.
    const std::string header = sspTimeColumnSpec(c).header;
    in.idHeader = !header.empty() ? header : sspOutSymbolName(c.decls.idSymbol);
    // The name is taken by its stored length and not by a terminator. Limiting the length to 0 ..
    // 32 keeps a negative one from becoming a huge size.
    in.idFormat.assign(c.decls.idFormatName,
                       static_cast<size_t>(std::clamp<int16_t>(c.decls.idFormatLength, 0, 32)));
    in.idFormatWidth = c.decls.idFormatWidth;
  }
  // Has to run before `diffusePending` is set, because that condition reads the
  // `residualNormality` request filled in here.
  sspNormalityPlotRequests(c.options, in);
  // The filter's time points, which the rows of several per time point outnumber.
  const SspEngineBinding* binding = sspEngineOf(c);
  // The predictions are scanned only when the residual output is requested and can be written, as
  // sspWriteResidualNormality is the one reader of this flag.
  in.diffusePending =
      in.residualNormality && c.smoothing.residual != nullptr && in.manager != nullptr &&
      sspStillDiffuseAtEnd(binding != nullptr ? binding->layout.n : c.smoothing.obsRowCount,
                           c.smoothing.valueOffsets, c.decls.modelCount, c.smoothing.predicted);
  return in;
}

// The shock output is reached even if the call before it returns at once, for example with plots
// off or with no residual output requested.
void sspTabPredErrorNormality(SspContext& context, const SspNormalityInput& input,
                              const SspShockSummaryInput& shocks) {
  sspWritePredErrorNormality(context, input);
  // After the responses' outputs, the maximal-shock object and plot (its own request decides).
  sspTabMaximalShock(context, shocks);
}

}  // namespace ssm
