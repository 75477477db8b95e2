// Decomposition plots and decomposition standard-error plots of the procedure.
#include "procs/ucm/output_decomposition.h"

#include <cmath>
#include <vector>

#include "procs/common/output_protocol.h"
#include "procs/ucm/output_format.h"
#include "procs/ucm/output_plots.h"
#include "procs/ucm/output_tables.h"
#include "procs/ucm/output_text.h"
#include "runtime/numeric_limits.h"

namespace ucm {
namespace {

using procs::OutputRecords;
using procs::OutputTableWriter;

// What tells the eight standard-error plots apart: per derived series, filtered then smoothed.
struct StdErrPlot {
  // Names the data object and fills COMPNAME; the graph takes this name with "Plot" appended.
  const char* name;
  int32_t label;
  int32_t description;
  const char* graphTemplate;
};
// Indexed by the series code less kUcpTrend, then 0 for filtered and 1 for smoothed, so the rows
// must stay in code order: code 13 smoothed is [2][1], SmoothedTrendRegCycVar.
constexpr StdErrPlot kStdErrPlots[4][2] = {
    {{"FilteredTrendVar", 7401, 1198, "nuv.UCM.Graphics.F_Trend_Var"},
     {"SmoothedTrendVar", 7402, 1199, "nuv.UCM.Graphics.S_Trend_Var"}},
    {{"FilteredTrendRegVar", 7403, 1200, "nuv.UCM.Graphics.F_TrendReg_Var"},
     {"SmoothedTrendRegVar", 7404, 1201, "nuv.UCM.Graphics.S_Trendreg_Var"}},
    {{"FilteredTrendRegCycVar", 7405, 1202, "nuv.UCM.Graphics.F_TrendRegCyc_Var"},
     {"SmoothedTrendRegCycVar", 7406, 1203, "nuv.UCM.Graphics.S_TrendRegCyc_Var"}},
    {{"FilteredAllExceptIrregVar", 7407, 1204, "nuv.UCM.Graphics.F_AllExceptIrreg_Var"},
     {"SmoothedAllExceptIrregVar", 7408, 1205, "nuv.UCM.Graphics.S_AllExceptIrreg_Var"}}};

// Below this the largest and smallest absolute variance count as one value: sqrt(2^-53).
constexpr double kConstantSpread = kRtSqrtHalfEpsilonRounded;

}  // namespace

// The range is taken first, to choose between one shared root and a root per value: 4 and 9 give 2
// and 3, while 4 and 4.000000001 differ by 1e-9, less than about 1.05e-8, and both give the root
// of the larger. The spread is absolute, not relative to the size of the variances.
void ucpDecompositionStdErrors(const double* variances, int32_t count, double* out) {
  double smallest, largest;
  ucpAbsRange(variances, count, &smallest, &largest);
  const bool constant = largest - smallest < kConstantSpread;
  const double single =
      constant && !ucpIsNotFinite(largest) && largest > 0 && largest != kRtSmallestNormal
          ? std::sqrt(largest)
          : ucpMissing();
  for (int32_t i = 0; i < count; ++i) {
    const double v = variances[i];
    // Tested for each value even when the range counts as constant, so that a missing, zero or
    // negative variance does not pick up the shared root.
    if (ucpIsNotFinite(v) || v <= 0)
      out[i] = ucpMissing();
    else
      out[i] = constant ? single : std::sqrt(v);
  }
}

void ucpPlotDecompositionStdErr(void* manager, const UcpOutputGroup& g, int32_t code,
                                int32_t filtered) {
  // Keeps the index into kStdErrPlots within its four rows; any other code plots nothing.
  if (code < kUcpTrend || code > kUcpAllExceptIrreg) return;
  const UcpSeriesOut* series = ucpDerivedSeries(g, code);
  const double* variances = series == nullptr ? nullptr
                            : filtered != 0   ? series->filteredVariance
                                              : series->smoothedVariance;
  const StdErrPlot& plot = kStdErrPlots[code - kUcpTrend][filtered != 0 ? 0 : 1];
  const int32_t total = g.spanLength + g.lead;
  // Filtered values start after the diffuse phase: a last diffuse position of 12 gives 13.
  // noDiffuseStates is needed because diffuseEnd is 0 both without a diffuse phase and with one
  // that ends at position 0. Smoothed values start at the span's first point.
  const int32_t first = filtered != 0 ? (g.noDiffuseStates ? g.diffuseEnd : g.diffuseEnd + 1) : 0;
  const int32_t count = std::max(total - first, 0);
  // Without the series every row is missing, as for missing variances.
  std::vector<double> range(static_cast<size_t>(count), ucpMissing());
  if (variances != nullptr) std::copy(variances + first, variances + total, range.begin());
  double smallest, largest;
  ucpAbsRange(range.data(), count, &smallest, &largest);
  std::vector<double> errors(range.size());
  ucpDecompositionStdErrors(range.data(), count, errors.data());

  const std::string label = ucpMessageString(plot.label);
  // The width is that of the largest observation number written: 24 skipped, 144 in the span and a
  // lead of 12 give 180.
  const int32_t width = ucpDigitWidth(g.spanSkipCount + g.spanLength + g.lead);
  // Passed empty to publish and from there to procCreateGraph, so the table has to be published
  // before the graph is made.
  void* items[2] = {nullptr, nullptr};
  {
    OutputTableWriter t(manager, plot.name, ucpName(label));
    int32_t* obs = t.integerColumn("Obs", ucpText(6121), kColCount, width);
    // Just one of these two pointers is set, by whether there is an ID variable; the row loop
    // tests them to know which cell to fill.
    double* time = nullptr;
    int32_t* integerTime = nullptr;
    if (g.hasId)
      time = t.formatColumn("Time", ucpName(g.idName), g.idFormat.c_str(), g.idWidth);
    else
      integerTime = t.integerColumn("Time", ucpText(6121), kColCount, width);
    // The decimals follow the variances themselves, not their roots.
    double* stdErr = t.doubleColumn("ComponentStdError", ucpName(label), 11,
                                    ucpDecimalsForRange(smallest, largest));
    // The last point before the lead, in the units of the Time column: its ID value, or its
    // observation number, such as 24 + 144 = 168.
    const double horizon = g.hasId && g.spanTimeValues != nullptr && g.spanLength > 0
                               ? g.spanTimeValues[g.spanLength - 1]
                               : static_cast<double>(g.spanSkipCount + g.spanLength);
    OutputRecords dyn;
    dyn.dynamicText("COMPNAME", ucpName(plot.name))
        .dynamicText("COMPLABEL", ucpName(label))
        .dynamicInteger("Lead", g.lead, kOutDynamicInteger)
        .dynamicNumber("Horizon", horizon)
        .dynamicText("DEPVARNAME", ucpName(g.depName))
        .dynamicText("DEPVARLABEL", ucpName(g.depLabel))
        .dynamicText("Time", ucpName("Time"))
        .dynamicInteger("IntegerTime", g.hasId ? 0 : 1);
    t.publish("nuv.UCM.DecompositionVariance", dyn, false, true, items);
    for (int32_t i = 0; i < count; ++i) {
      // The errors start at `first` but the time values at the span's first point, so they are
      // read with different indexes.
      const int32_t position = first + i;
      *obs = g.spanSkipCount + position + 1;
      if (integerTime != nullptr) *integerTime = *obs;
      if (time != nullptr)
        *time = g.spanTimeValues != nullptr ? g.spanTimeValues[position] : ucpMissing();
      *stdErr = errors[static_cast<size_t>(i)];
      t.row();
    }
    t.finish();
  }
  OutputRecords dyn;
  dyn.dynamicText("title", ucpName(label));
  procs::procCreateGraph(manager, (std::string(plot.name) + "Plot").c_str(), ucpName(label),
                         ucpText(plot.description), plot.graphTemplate, dyn, items);
}

void ucpPlotDecompositionVariance(void* manager, const UcpOutputGroup& g) {
  ucpPlotDecomposition(manager, g);
  // Spline seasons alone do not make the all-but-irregular standard-error plots.
  const bool parts[4] = {g.hasLevel, g.hasRegression, g.hasCycleOrAutoreg, g.hasSeasons};
  // Filtered plots come before smoothed ones, and part k goes with code kUcpTrend + k. Each part
  // is tested alone: a level and a cycle without regression give codes 11 and 13 but not 12.
  for (const auto& [wanted, filtered] :
       {std::pair{g.plotFilteredDecompositionVar, 1}, std::pair{g.plotDecompositionVar, 0}}) {
    if (!wanted) continue;
    for (int32_t k = 0; k < 4; ++k)
      if (parts[k]) ucpPlotDecompositionStdErr(manager, g, kUcpTrend + k, filtered);
  }
}

}  // namespace ucm
