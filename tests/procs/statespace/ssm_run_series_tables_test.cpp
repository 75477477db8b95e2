// The stored-model path's response, forecast, component and aggregate tables on per-time
// results from an independent numpy filter and smoother of the Nile local level model with ten
// missing flows (ssm_nile_series.h, where the script and its printed reference rows are), and
// on hand-made arrays for the edge cases.
#include "procs/statespace/stored/run_series_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/model/run_observations.h"
#include "ssm_run_nile_fixture.h"

namespace ssm_test {
namespace {

// The tables of that object name, in the order they were written.
std::vector<const host::ReportTable*> tablesNamed(OutFixture& f, const std::string& name) {
  std::vector<const host::ReportTable*> out;
  for (const std::string& title : f.out.order)
    if (f.out.tables[title].name == name) out.push_back(&f.out.tables[title]);
  return out;
}

void expectRow(const std::vector<std::string>& row, size_t first,
               const std::vector<double>& expected) {
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(std::stod(row.at(first + i)), expected[i], 1e-6 * std::fabs(expected[i]) + 1e-6)
        << "cell " << first + i;
}

TEST(SspRunSeriesTables, NileForecastsAndSmoothedResponseAgainstNumpy) {
  NileSeries f;
  ssm::sspWriteResponseSeries(f.context, ssm::sspRunSeriesView(f.context, f.run));
  ASSERT_TRUE(f.has("Forecasts"));
  const host::ReportTable& fc = f.table("Forecasts");
  EXPECT_EQ(fc.columnNames, (std::vector<std::string>{"Obs", "Time", "Forecast", "StdErr",
                                                      "LowerCL", "UpperCL", "Actual",
                                                      "Residual"}));
  // From the time point after the diffuse one to the end.
  ASSERT_EQ(fc.rows.size(), 99u);
  EXPECT_EQ(fc.rows[0][0], "2");
  EXPECT_EQ(fc.rows[0][1], "1872");
  expectRow(f.rowAt(fc, 2), 2,
            {1119.9999830891204, 177.95252096328696, 771.219451042969, 1468.7805151352718, 1160});
  expectRow(f.rowAt(fc, 100), 2,
            {819.6372662627967, 143.52789952412903, 538.3277524188203, 1100.946780106773});
  // A missing flow has its forecast with limits but no actual value and no residual.
  const std::vector<std::string> gap = f.rowAt(fc, 26);
  expectRow(gap, 2, {1026.141555049806, 167.16996189539202, 698.4944504379043, 1353.7886596617075});
  EXPECT_EQ(gap[6], ".");
  EXPECT_EQ(gap[7], ".");

  ASSERT_TRUE(f.has("SmoothedResponse"));
  const host::ReportTable& sr = f.table("SmoothedResponse");
  EXPECT_EQ(sr.columnNames,
            (std::vector<std::string>{"Obs", "Time", "Estimate", "StdErr", "Lower", "Upper"}));
  // Only the ten missing flows of 1891-1900.
  ASSERT_EQ(sr.rows.size(), 10u);
  EXPECT_EQ(sr.rows.front()[0], "21");
  EXPECT_EQ(sr.rows.back()[0], "30");
  expectRow(f.rowAt(sr, 21), 2,
            {981.7617667176344, 65.20712669499842, 853.9581468600971, 1109.5653865751715});
  expectRow(f.rowAt(sr, 26), 2,
            {922.5045070271042, 77.6777886735048, 770.2588388283214, 1074.750175225887});
  expectRow(f.rowAt(sr, 30), 2,
            {875.0986992746801, 65.20696674409818, 747.2953929151466, 1002.9020056342137});
}

TEST(SspRunSeriesTables, NileLevelComponentsAgainstNumpy) {
  NileSeries f;
  ssm::sspWriteComponentSeries(f.context, ssm::sspRunSeriesView(f.context, f.run));
  ASSERT_TRUE(f.has("FilteredComponent"));
  ASSERT_TRUE(f.has("SmoothedComponent"));
  EXPECT_EQ(f.out.order.size(), 2u);
  const host::ReportTable& filtered = f.table("FilteredComponent");
  EXPECT_EQ(filtered.columnNames,
            (std::vector<std::string>{"Obs", "Time", "Estimate", "StdErr", "Lower", "Upper"}));
  ASSERT_EQ(filtered.rows.size(), 99u);
  expectRow(f.rowAt(filtered, 51), 2,
            {848.9166222063386, 74.1706216735806, 703.5448750151747, 994.2883693975025});
  const host::ReportTable& smoothed = f.table("SmoothedComponent");
  ASSERT_EQ(smoothed.rows.size(), 100u);
  expectRow(f.rowAt(smoothed, 26), 2,
            {922.5045070271042, 77.6777886735048, 770.2588388283214, 1074.750175225887});
}

TEST(SspRunSeriesTables, AlphaChangesTheLimits) {
  // ALPHA=0.1: z = 1.6448536269514722 (scipy), the lower forecast limit of 1872 from numpy.
  NileSeries f;
  f.output.alpha = 0.1;
  f.responses[0].printSmooth = 0;
  ssm::sspWriteResponseSeries(f.context, ssm::sspRunSeriesView(f.context, f.run));
  expectRow(f.rowAt(f.table("Forecasts"), 2), 4, {827.2941335574999});
}

TEST(SspRunSeriesTables, NoPrintLeavesOnlyTheAggregate) {
  NileSeries f;
  f.context.options.noPrint = 1;
  std::vector<ssm::SspRunResponseRows> rows{1};
  rows[0].smoothedValue = f.signal.data();
  rows[0].smoothedVariance = f.signalVar.data();
  f.items.responses = rows.data();
  f.responses[0].distribute = 1;
  ssm::sspWriteResponseSeries(f.context, ssm::sspRunSeriesView(f.context, f.run));
  ssm::sspWriteComponentSeries(f.context, ssm::sspRunSeriesView(f.context, f.run));
  EXPECT_TRUE(f.out.order.empty());
  ssm::sspWriteAggregateSeries(ssm::sspRunSeriesView(f.context, f.run), 0);
  ASSERT_TRUE(f.has("AggregateResponse"));
  EXPECT_EQ(f.table("AggregateResponse").rows.size(), 100u);
}

TEST(SspRunSeriesTables, DiffuseToTheEndLeavesEmptyForecastsAndNoFilteredTable) {
  NileSeries f;
  f.results.diffuseSteps = 99;
  ssm::sspWriteResponseSeries(f.context, ssm::sspRunSeriesView(f.context, f.run));
  ssm::sspWriteComponentSeries(f.context, ssm::sspRunSeriesView(f.context, f.run));
  ASSERT_TRUE(f.has("Forecasts"));
  EXPECT_TRUE(f.table("Forecasts").rows.empty());
  EXPECT_FALSE(f.has("FilteredComponent"));
  EXPECT_TRUE(f.has("SmoothedComponent"));
}

TEST(SspRunSeriesTables, ResponseWithoutMissingValuesGetsNoSmoothedTable) {
  NileSeries f;
  f.missing[0] = 0;
  ssm::sspWriteResponseSeries(f.context, ssm::sspRunSeriesView(f.context, f.run));
  EXPECT_TRUE(f.has("Forecasts"));
  EXPECT_FALSE(f.has("SmoothedResponse"));
}

TEST(SspRunSeriesTables, NoEstimateAtAnyMissingValueGivesNoSmoothedTable) {
  // The flows of 1891-1900 (rows 20-29) are missing; without a smoothed estimate at any of them
  // both run paths show no SmoothedResponse table (the stored path once wrote ten rows of
  // missing cells), but the Forecasts table still.
  NileSeries f;
  for (int r = 20; r < 30; ++r) f.signal[r] = ssm::sspOutMissing();
  ssm::sspWriteResponseSeries(f.context, ssm::sspRunSeriesView(f.context, f.run));
  EXPECT_TRUE(f.has("Forecasts"));
  EXPECT_FALSE(f.has("SmoothedResponse"));
  // One estimate is enough for the table, with all ten rows.
  f.signal[25] = 900;
  NileSeries g;
  g.signal = f.signal;
  g.items.smoothedSignal = g.signal.data();
  ssm::sspWriteResponseSeries(g.context, ssm::sspRunSeriesView(g.context, g.run));
  ASSERT_TRUE(g.has("SmoothedResponse"));
  EXPECT_EQ(g.table("SmoothedResponse").rows.size(), 10u);
}

TEST(SspRunSeriesTables, SecondOfThreeResponsesReadsItsOwnColumn) {
  // Three responses, four rows; response 1 at row j sits at 3j + 1.
  RunOutFixture f(4, 3);
  ssm::SspRunObservations obs{};
  std::vector<double> y(12, 1.0);
  for (int j = 0; j < 4; ++j) {
    f.predicted[3 * j + 1] = 10.0 * (j + 1);
    f.predVariance[3 * j + 1] = 4.0;
    f.residual[3 * j + 1] = -j;
    y[3 * j + 1] = 100 + j;
  }
  obs.responses = y.data();
  obs.responseCount = 3;
  obs.timeCount = 4;
  f.run.observations = &obs;
  f.responses[1].printFilter = 1;
  ssm::sspWriteResponseSeries(f.context, ssm::sspRunSeriesView(f.context, f.run));
  const auto forecasts = tablesNamed(f, "Forecasts");
  ASSERT_EQ(forecasts.size(), 1u);
  const auto& rows = forecasts[0]->rows;
  ASSERT_EQ(rows.size(), 3u);
  // No time ID: no Time column; Obs, Forecast, StdErr, LowerCL, UpperCL, Actual, Residual, the
  // limits 20 -/+ 1.959963984540054 * 2.
  EXPECT_EQ(rows[0],
            (std::vector<std::string>{"2", "20", "2", "16.080072031", "23.919927969", "101", "-1"}));
}

TEST(SspRunSeriesTables, ForecastsStartAtTheFirstRowOfTheNextTimePoint) {
  // Six rows on three time points (two rows each): after a diffuse first time point the
  // forecasts start at row 2 (Obs 3), the first row of time point 1.
  RunOutFixture f(6, 1);
  f.results.timeCount = 3;
  f.items.timeCount = 3;
  f.timeObservation = {0, 2, 4};
  f.items.timeObservation = f.timeObservation.data();
  f.withIds({1, 1, 2, 2, 3, 3}, "t", "", 0);
  ssm::SspRunObservations obs{};
  std::vector<double> y(6, 5.0);
  obs.responses = y.data();
  obs.responseCount = 1;
  obs.timeCount = 6;
  f.run.observations = &obs;
  f.responses[0].printFilter = 1;
  ssm::sspWriteResponseSeries(f.context, ssm::sspRunSeriesView(f.context, f.run));
  EXPECT_EQ(f.column("Forecasts", "Obs"), (std::vector<std::string>{"3", "4", "5", "6"}));
  EXPECT_EQ(ssm::sspRunForecastFirstRow(f.run), 2);
  f.results.diffuseSteps = 2;
  EXPECT_EQ(ssm::sspRunForecastFirstRow(f.run), 6);
}

TEST(SspRunSeriesTables, ComponentEdgeCases) {
  NileSeries f;
  // An IRREG item that no response uses: no group, no table.
  std::vector<ssm::SspIrregular> irregs{2};
  irregs[0].name = f.exeSymbol("unused");
  irregs[0].printSmooth = 1;
  // A used IRREG item of the response, read from the run's irregular arrays at j R + m.
  irregs[1].name = f.exeSymbol("noise");
  irregs[1].used = 1;
  irregs[1].printSmooth = 1;
  ssm::SspIrregular* linked[1] = {&irregs[1]};
  f.responses[0].irregCount = 1;
  f.responses[0].irregs = linked;
  f.run.model.irregRecords = irregs.data();
  f.run.model.irregCount = 2;
  std::vector<double> e(100, 3.0), ev(100, 5e-11);
  f.results.irregularValue = e.data();
  f.results.irregularVariance = ev.data();
  // A COMP item on a STATE item held among the regression columns: a group, no table.
  std::vector<ssm::SspCompItem> comps{1};
  comps[0].name = f.exeSymbol("beta");
  comps[0].printSmooth = 1;
  std::vector<ssm::SspRunCompRows> compRows{1};
  compRows[0].item = 0;
  ssm::SspRunStateRef state{};
  state.inRegression = 1;
  f.items.states = &state;
  f.items.stateCount = 1;
  f.items.comps = compRows.data();
  f.items.compCount = 1;
  f.run.model.compRecords = comps.data();
  f.run.model.compCount = 1;
  f.trends[0].print[5] = f.trends[0].print[6] = 0;
  ssm::sspWriteComponentSeries(f.context, ssm::sspRunSeriesView(f.context, f.run));
  EXPECT_EQ(f.out.groups, (std::vector<std::string>{"beta", "noise"}));
  const auto smoothed = tablesNamed(f, "SmoothedComponent");
  ASSERT_EQ(smoothed.size(), 1u);
  // A variance of 5e-11 still has a standard error here: sqrt(5e-11).
  EXPECT_NEAR(std::stod(smoothed[0]->rows[0][3]), std::sqrt(5e-11), 1e-9);
  EXPECT_EQ(smoothed[0]->rows[0][2], "3");
}

TEST(SspRunSeriesTables, AggregateStandardErrorRule) {
  RunOutFixture f(4, 1);
  f.responses[0].distribute = 1;
  ssm::SspRunObservations obs{};
  std::vector<double> y{1, 2, 3, 4};
  std::vector<double> start{1.9, 0, 0, 0};
  double* starts[1] = {start.data()};
  obs.responses = y.data();
  obs.responseCount = 1;
  obs.timeCount = 4;
  obs.startValues = starts;
  f.run.observations = &obs;
  std::vector<double> value{10, 20, 30, 40};
  const double special = ssm::sspOutMissing();
  std::vector<double> variance{5e-11, -1.0, 4.0, special};
  std::vector<ssm::SspRunResponseRows> rows{1};
  rows[0].smoothedValue = value.data();
  rows[0].smoothedVariance = variance.data();
  f.items.responses = rows.data();
  ssm::sspWriteAggregateSeries(ssm::sspRunSeriesView(f.context, f.run), 0);
  const host::ReportTable& t = f.table("AggregateResponse");
  EXPECT_EQ(t.columnNames, (std::vector<std::string>{"Obs", "Response", "Start_Flag", "Aggregate",
                                                     "StdErr", "Lower", "Upper"}));
  ASSERT_EQ(t.rows.size(), 4u);
  EXPECT_EQ(t.rows[0], (std::vector<std::string>{"1", "1", "1", "10", "0", "10", "10"}));
  EXPECT_EQ(t.rows[1], (std::vector<std::string>{"2", "2", "0", "20", ".", ".", "."}));
  // 30 -/+ 1.959963984540054 * 2.
  EXPECT_NEAR(std::stod(t.rows[2][5]), 26.080072030919892, 1e-4);
  EXPECT_EQ(t.rows[3][4], ".");
  EXPECT_EQ(t.rows[3][5], ".");
}

}  // namespace
}  // namespace ssm_test
