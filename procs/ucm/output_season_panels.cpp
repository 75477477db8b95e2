// Annual-season panels of the unobserved components procedure.
#include "procs/ucm/output_season_panels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "procs/common/output_protocol.h"
#include "procs/ucm/output_format.h"
#include "procs/ucm/output_text.h"
#include "runtime/axis_ticks.h"
#include "runtime/numeric_limits.h"

namespace ucm {

// Values are left-justified in 12 characters, so 0 and 2.5 give "0" with 11 blanks, the separator,
// then "2.5" with 9 blanks: 25 characters in all. %g keeps six significant digits, which fits the
// 32-byte buffer. An empty list gives an empty string.
std::string ucpFormatTickList(const std::vector<double>& values) {
  std::string text;
  char buffer[32];
  for (size_t i = 0; i < values.size(); ++i) {
    std::snprintf(buffer, sizeof buffer, "%-12g", values[i]);
    if (i > 0) text.push_back(' ');
    text += buffer;
  }
  return text;
}

int32_t ucpPlotSeasonPanel(void* manager, const UcpOutputGroup& g, const UcpSeriesOut& season,
                           int32_t filtered) {
  const double* x = filtered != 0 ? season.filtered : season.smoothed;
  const int32_t d = season.seasonLength, s = 1, P = d * s;
  if (x == nullptr || d <= 0) return kUcpNoValueAxis;
  const int32_t total = g.spanLength + g.lead;
  int32_t start = 0;
  if (filtered != 0) {
    // Filtered values are used from the end of the diffuse stretch on. With diffuse states present
    // and diffuseEnd 13, start is 14, and a season length of 12 then raises it to 24, so that
    // start + i is still position i of the cycle.
    start = g.noDiffuseStates ? g.diffuseEnd : g.diffuseEnd + 1;
    start = (start + P - 1) / P * P;  // the next whole cycle
  }
  // Whole cycles after start; the max gives 0 when rounding up has carried start past the end of
  // the series.
  const int32_t u = std::max(0, total - start) / P;
  double absLo, absHi;
  // Both arguments are clamped to total, so a start beyond the series gives an empty range at its
  // end instead of a read past it.
  ucpAbsRange(x + std::min(start, total), total - std::min(start, total), &absLo, &absHi);
  const int32_t decimals = ucpDecimalsForRange(absLo, absHi);
  // hi starts just above zero, so a series that is negative throughout still gets an axis reaching
  // up to zero.
  double lo = kRtLargestDouble, hi = kRtSmallestNormal;
  for (int32_t t = start; t < total; ++t)
    if (!ucpIsNotFinite(x[t])) {
      lo = std::min(lo, x[t]);
      hi = std::max(hi, x[t]);
    }
  double first = 0, step = 0;
  int32_t count = 0;
  if (rtAxisTicks(lo, hi, std::min(u, 8), 1, 0.6, 0.8, &first, &step, &count) != 0)
    return kUcpNoValueAxis;
  std::vector<double> ticks;
  for (int32_t k = 0; k < count; ++k) {
    double v = first + k * step;
    // Rounding can leave a residue where a tick should be zero: -0.3 + 3 * 0.1 is about 5.6e-17
    // and would be printed like that. The test on step leaves an axis with a truly tiny scale
    // alone.
    if (std::fabs(v) <= count * kRtHalfEpsilonRounded && step > kRtHalfEpsilonRounded) v = 0;
    ticks.push_back(v);
  }
  const std::string yTicks = ucpFormatTickList(ticks);
  const int32_t width = g.hasId ? g.idWidth : ucpDigitWidth(g.spanSkipCount + total);
  // B is the number of time ticks, fewer for wider labels. With width 4 and 20 cycles, B is 4, the
  // stride C is 5 and c0 is 3, which puts ticks at cycles 3, 8, 13 and 18.
  const int32_t B = width <= 5   ? (u <= width ? u : 4)
                    : width <= 8 ? (u <= 4 ? u : 3)
                                 : (u <= 3 ? u : 2);
  const int32_t C = std::max(1, u / std::max(1, B));
  const int32_t c0 = C > 2 ? C - 2 : 1;
  const std::string number = std::to_string(season.instance + 1);
  const int32_t mainMessage =
      season.kindCount > 1 ? (filtered != 0 ? 8170 : 8161) : (filtered != 0 ? 8169 : 8160);
  std::string mainLabel = ucpMessageString(mainMessage, number);
  auto timeAt = [&](int32_t p, int32_t cycle) {
    if (!g.hasId) return static_cast<double>(cycle);
    return p < total && g.spanTimeValues != nullptr ? g.spanTimeValues[p] : ucpMissing();
  };
  // One table and one graph per pair of positions. An odd season length leaves the last page with
  // one position, so its second pair of columns is not created and those pointers stay null.
  for (int32_t i = 0; i < d; i += 2) {
    const bool two = i + 1 < d;
    const int32_t H = i * s;
    const std::string header1 = ucpMessageString(8162, std::to_string(i + 1));
    const std::string header2 = ucpMessageString(8162, std::to_string(i + 2));
    // Publishing the table receives this array and the graph call below reads it, so it is
    // declared outside the block that ends the table writer.
    void* items[2] = {nullptr, nullptr};
    {
      procs::OutputTableWriter t(manager, ("AnnualSeason" + number).c_str(),
                                 ucpName("Annual Season" + number));
      auto timeColumn = [&](const char* name) {
        return g.hasId ? t.formatColumn(name, ucpName(g.idName), g.idFormat.c_str(), g.idWidth)
                       : t.doubleColumn(name, ucpText(8166), width, 0);
      };
      double* time1 = timeColumn("Time1");
      double* time2 = two ? timeColumn("Time2") : nullptr;
      double* value1 = t.doubleColumn("Season1", ucpName(header1), 11, decimals);
      double* value2 = two ? t.doubleColumn("Season2", ucpName(header2), 11, decimals) : nullptr;
      // Pages after the first replace the heading with a message that takes no instance number.
      if (i > 0) mainLabel = ucpMessageString(filtered != 0 ? 8173 : 8167);
      std::vector<double> xTicks1, xTicks2;
      for (int32_t k = c0; static_cast<int32_t>(xTicks1.size()) < B; k += C) {
        const int32_t p = start + k * P + H;
        if (p >= total) break;
        xTicks1.push_back(timeAt(p, k));
        if (two) xTicks2.push_back(timeAt(p + s, k));
      }
      procs::OutputRecords dyn;
      dyn.dynamicText("mainLabel", ucpName(mainLabel))
          .dynamicText("cellLabel1", ucpName(header1))
          .dynamicText("cellLabel2", ucpName(two ? header2 : ""))
          .dynamicText("DEPVARNAME", ucpName(g.depName))
          .dynamicText("DEPVARLABEL", ucpName(g.depLabel))
          .dynamicInteger("Lead", g.lead, kOutDynamicInteger)
          .dynamicText("XTicks1", ucpName(ucpFormatTickList(xTicks1)))
          .dynamicText("XTicks2", ucpName(ucpFormatTickList(xTicks2)))
          .dynamicText("YTicks", ucpName(yTicks));
      t.publish("nuv.UCM.Multiseason", dyn, true, true, items);
      for (int32_t cycle = 1;; ++cycle) {
        const int32_t p = start + H + (cycle - 1) * P;
        if (p >= total) break;
        *time1 = timeAt(p, cycle);
        *value1 = x[p];
        if (two) {
          // The last cycle may be incomplete: its first position can be the last value of the
          // series, and the second is then written as missing.
          const bool inside = p + s < total;
          *time2 = inside ? timeAt(p + s, cycle) : ucpMissing();
          *value2 = inside ? x[p + s] : ucpMissing();
        }
        t.row();
      }
      t.finish();
    }
    procs::procCreateGraph(manager, "AnnualSeasonPlot",
                           ucpName("Annual Season Plot" + std::to_string(i + 1)),
                           ucpText(filtered != 0 ? 1196 : 1197), "nuv.UCM.Graphics.MultiSeasonPlot",
                           procs::OutputRecords(), items);
  }
  return 0;
}

}  // namespace ucm
