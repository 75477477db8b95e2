// The maximal-shock data object and plot.
#include "procs/statespace/output/shock_plot.h"

#include <algorithm>
#include <string>

#include "procs/common/digit_width.h"
#include "procs/common/output_protocol.h"
#include "procs/statespace/output/chi_square_levels.h"
#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/output/time_column.h"
#include "runtime/numeric_limits.h"

namespace ssm {
namespace {

OutputTextObject* catalogue(int32_t number) {
  return hostOutputCatalogText(kSspMessageGroup, number);
}
OutputTextObject* textObject(const std::string& text) {
  return hostOutputName(text.c_str(), static_cast<int64_t>(text.size()));
}

}  // namespace

SspShockReference sspShockReference(double largest, const double quantiles[5]) {
  // In the same order as the probabilities in sspWriteMaximalShock; a change to one list needs the
  // same change in the other.
  static const double levels[5] = {80, 90, 95, 99, 99.9};
  // Searches from the highest level down for the first quantile the largest shock exceeds. With
  // quantiles 3.22, 4.61, 5.99, 9.21 and 13.82, a shock of 7 gives level 95 and 5.99; a shock of 2
  // exceeds none and falls to level 80.
  for (int32_t i = 4; i >= 1; --i)
    if (largest > quantiles[i]) return {levels[i], quantiles[i]};
  return {levels[0], quantiles[0]};
}

void sspWriteMaximalShock(const SspShockSummaryInput& in) {
  void* manager = in.manager;
  const int32_t T = in.timeCount, a = in.stateDim;
  if (manager == nullptr || T < 2 || a < 1 || in.shockChiSq == nullptr ||
      in.valueOffsets == nullptr)
    return;
  static const double probabilities[5] = {0.8, 0.9, 0.95, 0.99, 0.999};
  double quantiles[5];
  // A quantile that can't be computed becomes the largest double, which no finite shock exceeds,
  // so the search for the reference level passes over it.
  for (int32_t i = 0; i < 5; ++i)
    if (sspChiSquareQuantile(probabilities[i], a, &quantiles[i]) != 0)
      quantiles[i] = kRtLargestDouble;

  const bool withId = in.time.idValues != nullptr;
  procs::OutputTableWriter t(manager, "MaximalShockTable", catalogue(2024));
  double* value = t.doubleColumn("max_outl", catalogue(1037), -1, -1, 5);
  double* time = sspTimeColumnOf(t, in.time);
  // The clamp brings the 64-bit row count into the range of a positive 32-bit integer before its
  // digits are counted.
  const int32_t rows = static_cast<int32_t>(std::clamp<int64_t>(in.rowCount, 1, 2147483647));
  int32_t* integerTime =
      withId ? nullptr
             : t.integerColumn("Time", catalogue(1001), kColCount, procs::ucpDigitWidth(rows));
  procs::OutputRecords dynamics;
  dynamics.dynamicText("title", textObject(sspOutText(2010)))
      .dynamicText("maxShock", textObject("max_outl"))
      .dynamicInteger("IntegerTime", withId ? 0 : 1)
      .dynamicInteger("df", a);
  void* items[2] = {nullptr, nullptr};
  t.publish("NUV.SSM.ShockTable", dynamics, false, true, items);
  double largest = 0;
  // Starts at 1 because each line looks back at the offsets of the time point before it, so T time
  // points give T - 1 lines.
  for (int32_t j = 1; j < T; ++j) {
    const int64_t row = in.firstRowOfTime != nullptr ? in.firstRowOfTime[j] : j;
    if (integerTime != nullptr) *integerTime = static_cast<int32_t>(row + 1);
    if (time != nullptr) *time = in.time.idValues[row];
    // Equal offsets mean an empty block, shown as 0. With offsets {0, 2, 2, 3}, j = 1 reads value
    // 0, j = 2 has none and j = 3 reads value 2; from a longer block only the first value is
    // taken.
    const bool hasValues = in.valueOffsets[j] > in.valueOffsets[j - 1];
    const double w = hasValues ? in.shockChiSq[in.valueOffsets[j - 1]] : 0.0;
    // Missing and negative statistics are shown as 0 and kept out of the maximum, so largest stays
    // a finite number that can be compared with the quantiles.
    const bool positive = !sspOutNotFinite(w) && w > 0;
    *value = positive ? w : 0.0;
    if (positive) largest = std::max(largest, w);
    t.row();
  }
  t.finish();

  const SspShockReference reference = sspShockReference(largest, quantiles);
  // The exact comparison holds because the level is copied from the same literal. It needs its own
  // message: the integer cast of the other branch would turn 99.9 into 99.
  const std::string legend =
      reference.level == 99.9 ? sspOutText(2029, {"99.9"})
                              : sspOutText(2028, {std::to_string(static_cast<int>(reference.level))});
  procs::OutputRecords graph;
  graph.dynamicText("refLegend", textObject(legend))
      .dynamicNumber("chsq", reference.quantile)
      .dynamicText("title", textObject(sspOutText(2009)));
  procs::procCreateGraph(manager, "MaximalShockPlot", catalogue(2009), catalogue(1620),
                         "nuv.SSM.Graphics.MaximalShockPlot", graph, items);
}

void sspTabMaximalShock(SspContext& c, const SspShockSummaryInput& input) {
  // The object and its plot answer the plot request (PLOTS=MAXSHOCK), which PLOTS=NONE turns
  // off; the statistic alone (OUTPUT MAXSHOCK) goes to the OUT= data set and the summary table.
  if (c.options.plotNone != 0 || c.options.plotMaxShock == 0 || input.shockChiSq == nullptr)
    return;
  sspWriteMaximalShock(input);
}

}  // namespace ssm
