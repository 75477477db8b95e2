// Annual-season panels: pages of two positions of the cycle, one row per whole cycle, the value
// axis through zero, and no panels for a component with fewer than three whole cycles.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "output_capture.h"
#include "procs/ucm/output_season_panels.h"
#include "runtime/missing.h"

namespace {

using namespace ucm;

struct SeasonFixture {
  std::vector<double> values;
  UcpOutputGroup g;
  UcpSeriesOut season;
  SeasonFixture(int32_t length, int32_t n, int32_t lead) {
    for (int32_t t = 0; t < n + lead; ++t) values.push_back(1 + std::sin(t * 0.5));
    g.spanLength = n;
    g.lead = lead;
    g.groupLength = n;
    g.spanValues = values.data();
    season.code = kUcpSeason;
    season.seasonLength = length;
    season.smoothed = season.filtered = values.data();
  }
};

TEST(UcmSeasonPanelsTest, MonthlyPagesHoldTwoPositionsPerCycle) {
  testing_output::OutputCapture out;
  SeasonFixture f(12, 48, 0);
  ASSERT_EQ(ucpPlotSeasonPanel(out.manager, f.g, f.season, 0), 0);
  ASSERT_EQ(out.plotDataList.size(), 6u);
  EXPECT_EQ(out.figureTitles.size(), 6u);
  const host::PlotData& first = out.plotDataList[0];
  EXPECT_EQ(first.column("Season1")->values.size(), 4u);
  EXPECT_EQ(first.column("Time1")->values, (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(first.column("Season2")->values[3], f.values[37]);
  EXPECT_EQ(out.plotDataList[5].column("Season1")->values[0], f.values[10]);
  // Values from 0 to 2 with at most 4 ticks: the axis includes 0.
  EXPECT_EQ(first.text("YTicks").substr(0, 1), "0");
  EXPECT_EQ(first.text("cellLabel2"), "Season 2");
}

TEST(UcmSeasonPanelsTest, OddLengthsAndShortSeries) {
  testing_output::OutputCapture out;
  SeasonFixture weekly(7, 35, 0);
  ASSERT_EQ(ucpPlotSeasonPanel(out.manager, weekly.g, weekly.season, 0), 0);
  ASSERT_EQ(out.plotDataList.size(), 4u);
  EXPECT_EQ(out.plotDataList[3].column("Season2"), nullptr);  // the last page shows one position
  // Two whole cycles: no axis, nothing written.
  out.plotDataList.clear();
  SeasonFixture two(12, 24, 0);
  EXPECT_EQ(ucpPlotSeasonPanel(out.manager, two.g, two.season, 0), kUcpNoValueAxis);
  EXPECT_TRUE(out.plotDataList.empty());
  // Filtered panels start at the first whole cycle after the diffuse part.
  SeasonFixture filtered(4, 20, 0);
  filtered.g.diffuseEnd = 2;
  ASSERT_EQ(ucpPlotSeasonPanel(out.manager, filtered.g, filtered.season, 1), 0);
  EXPECT_EQ(out.plotDataList[0].column("Season1")->values.size(), 4u);
  EXPECT_EQ(out.plotDataList[0].column("Season1")->values[0], filtered.values[4]);
}

TEST(UcmSeasonPanelsTest, TickListFormat) {
  EXPECT_EQ(ucpFormatTickList({0, 2.5, -1e-7}), "0            2.5          -1e-07      ");
  EXPECT_EQ(ucpFormatTickList({}), "");
}

}  // namespace
