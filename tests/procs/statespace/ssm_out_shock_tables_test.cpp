// The additive-outlier and maximal-shock summaries, the maximal-shock data object and the
// component tables on hand-made smoothing results: row bounds, significance, peak selection,
// ties between responses, the first row of the filtered tables and the reference line; the
// aggregate response table's rows and standard errors.
// Critical values (scipy.stats.chi2): ppf(0.99, 1) = 6.634897, ppf(0.999, 1) = 10.827566,
// ppf(0.95, 1) = 3.841459, ppf(0.9, 1) = 2.705543; sf(9, 1) = 0.0026998, sf(7, 1) = 0.0081509.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/model/filter_handoff.h"
#include "procs/statespace/output/component_tables.h"
#include "procs/statespace/output/residual_diagnostics.h"
#include "procs/statespace/output/response_tables.h"
#include "procs/statespace/output/shock_plot.h"
#include "procs/statespace/output/shock_summaries.h"
#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"
#include "ssm_out_fixture.h"

namespace ssm_test {
namespace {

// T time points of one value per response (m responses), without an ID variable.
struct ShockFixture : OutFixture {
  ssm::SspEngineBinding binding{};
  std::vector<int64_t> offsets;
  std::vector<double> shock, ao, aoVariance;
  std::vector<ssm::SspModelDecl> models;

  ShockFixture(int32_t T, int32_t m) {
    binding.layout.n = T;
    context.estimation.engineBinding = &binding;
    for (int32_t t = 0; t <= T; ++t) offsets.push_back(int64_t{t} * m);
    context.smoothing.valueOffsets = offsets.data();
    context.smoothing.obsRowCount = T;
    context.decls.modelCount = m;
    context.model.stateDim = 1;
    shock.assign(static_cast<size_t>(T) * m, 0.0);
    ao.assign(static_cast<size_t>(T) * m, 0.0);
    aoVariance.assign(static_cast<size_t>(T) * m, 1.0);
    context.smoothing.maxShockChiSq = shock.data();
    context.smoothing.aoEstimate = ao.data();
    context.smoothing.aoVariance = aoVariance.data();
    models.assign(static_cast<size_t>(m), ssm::SspModelDecl{});
    for (int32_t i = 0; i < m; ++i) models[i].response = symbol("y" + std::to_string(i + 1));
    context.decls.modelDecls = models.data();
    context.decls.maxResponseNameWidth = 2;
    context.decls.breakMaxAlpha = context.decls.aoAlpha = 0.01;
    context.decls.breakMaxNum = context.decls.aoMaxNum = 5;
    context.decls.breakMaxPct = context.decls.aoMaxPct = 1.0;
    context.decls.maxShockOut = 1;
    context.options.plotMaxShock = 1;
  }
};

TEST(SspTabAoSummary, BoundSignificanceAndTies) {
  // 300 rows: at most ceil(3) = 3 table rows. Responses y1 and y2 tie at row 10 (9 each) and
  // are both listed, once each (the row's second candidate lists nobody again); y1 has 7 at
  // row 20 and 2 at row 30 (not significant).
  ShockFixture f(300, 2);
  f.ao[10 * 2] = 3.0;
  f.ao[10 * 2 + 1] = -3.0;
  f.ao[20 * 2] = std::sqrt(7.0);
  f.ao[30 * 2] = std::sqrt(2.0);
  ssm::sspTabAoSummary(f.context, ssm::sspShockSummaryInput(f.context));
  ASSERT_TRUE(f.has("AOSummary"));

  EXPECT_EQ(f.column("AOSummary", "Obs"), (std::vector<std::string>{"11", "11", "21"}));
  EXPECT_EQ(f.column("AOSummary", "Name"), (std::vector<std::string>{"y1", "y2", "y1"}));
  EXPECT_NEAR(f.number("AOSummary", 1, "Estimate"), -3.0, 1e-12);
  EXPECT_NEAR(f.number("AOSummary", 2, "ChiSq"), 7.0, 1e-9);

  // Nothing significant: no table; no-print: no table.
  ShockFixture quiet(150, 1);
  quiet.ao[5] = 2.0;
  ssm::sspTabAoSummary(quiet.context, ssm::sspShockSummaryInput(quiet.context));
  EXPECT_FALSE(quiet.has("AOSummary"));
  ShockFixture silent(150, 1);
  silent.ao[5] = 5.0;
  silent.context.options.noPrint = 1;
  ssm::sspTabAoSummary(silent.context, ssm::sspShockSummaryInput(silent.context));
  EXPECT_FALSE(silent.has("AOSummary"));
}

TEST(SspTabMaxShockSummary, TopRowsOrPeaks) {
  // Time points 40, 41 and 42 above the 99 percent critical value, 41 the largest; 80 alone.
  // The statistic of time point t is shown at row t + 1.
  for (int32_t peaks : {0, 1}) {
    ShockFixture f(200, 1);  // at most ceil(2) = 2 rows
    f.context.options.breakPeaks = peaks;
    f.shock[40] = 8.0;
    f.shock[41] = 12.0;
    f.shock[42] = 9.0;
    f.shock[80] = 7.0;
    f.shock[199] = 50.0;  // the last time point never enters
    ssm::sspTabMaxShockSummary(f.context, ssm::sspShockSummaryInput(f.context));
    ASSERT_TRUE(f.has("MaximalShockSummary")) << peaks;
    const std::vector<std::string> expected =
        peaks != 0 ? std::vector<std::string>{"43", "82"} : std::vector<std::string>{"43", "44"};
    EXPECT_EQ(f.column("MaximalShockSummary", "Obs"), expected) << peaks;
    EXPECT_EQ(f.column("MaximalShockSummary", "DF").at(0), "1");
  }
  ShockFixture one(1, 1);
  one.shock[0] = 100.0;
  ssm::sspTabMaxShockSummary(one.context, ssm::sspShockSummaryInput(one.context));
  EXPECT_FALSE(one.has("MaximalShockSummary"));
}

// Two responses strained at one row with different statistics: each is listed under its own
// candidate (ranked 8 and 7.5, p = 0.0047 and 0.0062 by scipy.stats.chi2.sf), not only the first.
TEST(SspTabAoSummary, TwoDifferentResponsesAtOneRow) {
  ShockFixture f(300, 2);
  f.ao[40 * 2] = std::sqrt(8.0);
  f.ao[40 * 2 + 1] = -std::sqrt(7.5);
  ssm::sspTabAoSummary(f.context, ssm::sspShockSummaryInput(f.context));
  EXPECT_EQ(f.column("AOSummary", "Obs"), (std::vector<std::string>{"41", "41"}));
  EXPECT_EQ(f.column("AOSummary", "Name"), (std::vector<std::string>{"y1", "y2"}));
  EXPECT_NEAR(f.number("AOSummary", 1, "ChiSq"), 7.5, 1e-9);
}

TEST(SspTabMaximalShock, RowsAndReferenceLevel) {
  ShockFixture f(10, 1);
  f.shock[3] = 3.0;  // above q(0.9) = 2.71, not above q(0.95) = 3.84: the 90 percent line
  f.shock[5] = -1.0;
  ssm::sspTabMaximalShock(f.context, ssm::sspShockSummaryInput(f.context));
  ASSERT_EQ(f.out.plotData.count("MaximalShockTable"), 1u);
  const host::PlotColumn* column = f.out.plotData["MaximalShockTable"].column("max_outl");
  ASSERT_NE(column, nullptr);
  const std::vector<double>& values = column->values;
  ASSERT_EQ(values.size(), 9u);
  EXPECT_EQ(values.at(3), 3.0);  // row of time point 4 shows time point 3
  EXPECT_EQ(values.at(5), 0.0);  // not positive: 0
  EXPECT_EQ(f.out.figureTitles.size(), 1u);
  const double q[5] = {1.6423744, 2.7055435, 3.8414588, 6.6348966, 10.8275662};
  EXPECT_EQ(ssm::sspShockReference(3.0, q).level, 90);
}

// The object and plot answer PLOTS=MAXSHOCK: the statistic alone (OUTPUT MAXSHOCK) or PLOTS=NONE
// makes neither; the residual driver writes them after the responses even when it has no
// residual output to make.
TEST(SspTabMaximalShock, OnlyThePlotRequestMakesItThroughTheResidualDriver) {
  const struct {
    int32_t plotMaxShock, plotNone;
    bool made;
  } cases[] = {{1, 0, true}, {0, 0, false}, {1, 1, false}};
  for (const auto& k : cases) {
    ShockFixture f(10, 1);
    f.shock[3] = 3.0;
    f.context.options.plotMaxShock = k.plotMaxShock;
    f.context.options.plotNone = k.plotNone;
    ssm::sspTabPredErrorNormality(f.context, ssm::sspNormalityInput(f.context),
                                  ssm::sspShockSummaryInput(f.context));
    EXPECT_EQ(f.out.plotData.count("MaximalShockTable"), k.made ? 1u : 0u)
        << k.plotMaxShock << k.plotNone;
    EXPECT_EQ(f.out.figureTitles.size(), k.made ? 1u : 0u) << k.plotMaxShock << k.plotNone;
  }
}

TEST(SspTabComponents, FilteredBeforeSmoothedFromTheEndOfTheDiffusePhase) {
  ShockFixture f(6, 1);
  std::vector<double> value = {1, 2, 3, 4, 5, 6}, variance = {4, 4, 4, 4, 0, 4};
  ssm::SspTrendDecl trend{};
  trend.name = f.symbol("level");
  trend.used = trend.printFilter = trend.printSmooth = 1;
  trend.filtValue = trend.smoothValue = value.data();
  trend.filtVar = trend.smoothVar = variance.data();
  f.context.decls.trendDeclCount = 1;
  f.context.decls.trendDecls = &trend;
  f.context.smoothing.diffuseEndTime = 1;
  ssm::sspWriteComponentSeries(f.context, ssm::sspSeriesViewOf(f.context));
  ASSERT_TRUE(f.has("FilteredComponent"));
  ASSERT_TRUE(f.has("SmoothedComponent"));
  EXPECT_EQ(f.column("FilteredComponent", "Obs"),
            (std::vector<std::string>{"3", "4", "5", "6"}));
  EXPECT_EQ(f.column("SmoothedComponent", "Obs").size(), 6u);
  // 95 percent limits: 1 -/+ 1.959964 * 2; a variance of 0 gives no standard error or limits.
  EXPECT_NEAR(f.number("SmoothedComponent", 0, "Lower"), 1 - 1.959963984540054 * 2, 1e-6);
  EXPECT_EQ(f.column("SmoothedComponent", "StdErr").at(4).find_first_of("0123456789"),
            std::string::npos);
  size_t filteredAt = 0, smoothedAt = 0, i = 0;
  for (const auto& [title, t] : f.out.tables) {
    if (t.name == "FilteredComponent") filteredAt = i;
    if (t.name == "SmoothedComponent") smoothedAt = i;
    ++i;
  }
  EXPECT_LT(filteredAt, smoothedAt);

  // A diffuse phase that ends at the last time point leaves no filtered table.
  ShockFixture late(6, 1);
  late.context.decls.trendDeclCount = 1;
  late.context.decls.trendDecls = &trend;
  late.context.smoothing.diffuseEndTime = 5;
  ssm::sspWriteComponentSeries(late.context, ssm::sspSeriesViewOf(late.context));
  EXPECT_FALSE(late.has("FilteredComponent"));
  EXPECT_TRUE(late.has("SmoothedComponent"));
}

// AggregateResponse of a DISTRIBUTEd response: one row per observation, the start flag cut to
// an integer, and its own standard-error rule: a variance within 1e-10 of zero is an exact
// aggregate (0, limits equal to the aggregate), a negative one has no standard error. It is
// written under NOPRINT, and not for a response that is not DISTRIBUTEd.
TEST(SspTabAggregateResponse, RowsAndStandardErrors) {
  ShockFixture f(5, 1);
  std::vector<double> data = {1, ssm::sspOutMissing(), 3, 4, ssm::sspOutMissing()};
  std::vector<double> start = {1, 0, 0.9, 1, 0};
  std::vector<double> aggregate = {10, 20, 30, 40, 50};
  std::vector<double> variance = {4, 1e-11, -1e-11, -1, ssm::sspOutMissing()};
  ssm::SspObservationRecord observations{};
  observations.responses = data.data();
  ssm::SspFilterSetup setup{};
  setup.observations = &observations;
  f.context.model.filterData = &setup;
  f.context.data.nObs = 5;
  f.context.options.noPrint = 1;
  ssm::SspModelDecl& model = f.models[0];
  model.distribute = 1;
  model.startValues = start.data();
  model.aggregateValue = aggregate.data();
  model.aggregateVar = variance.data();
  ssm::sspWriteAggregateSeries(ssm::sspSeriesViewOf(f.context), 0);
  ASSERT_TRUE(f.has("AggregateResponse"));
  EXPECT_EQ(f.column("AggregateResponse", "Obs"),
            (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(f.column("AggregateResponse", "Start_Flag"),
            (std::vector<std::string>{"1", "0", "0", "1", "0"}));
  const std::vector<std::string> stdErr = f.column("AggregateResponse", "StdErr");
  EXPECT_DOUBLE_EQ(std::stod(stdErr.at(0)), 2);
  EXPECT_DOUBLE_EQ(std::stod(stdErr.at(1)), 0);
  EXPECT_DOUBLE_EQ(std::stod(stdErr.at(2)), 0);
  for (size_t r : {3u, 4u}) EXPECT_EQ(stdErr.at(r).find_first_of("0123456789"), std::string::npos);
  EXPECT_NEAR(f.number("AggregateResponse", 0, "Lower"), 10 - 1.959963984540054 * 2, 1e-6);
  EXPECT_DOUBLE_EQ(f.number("AggregateResponse", 1, "Upper"), 20);
  EXPECT_EQ(f.column("AggregateResponse", "Upper").at(3).find_first_of("0123456789"),
            std::string::npos);
  EXPECT_EQ(f.column("AggregateResponse", "Response").at(1).find_first_of("0123456789"),
            std::string::npos);

  ShockFixture plain(5, 1);
  plain.context.model.filterData = &setup;
  plain.context.data.nObs = 5;
  plain.models[0].aggregateValue = aggregate.data();
  plain.models[0].aggregateVar = variance.data();
  ssm::sspWriteAggregateSeries(ssm::sspSeriesViewOf(plain.context), 0);
  EXPECT_FALSE(plain.has("AggregateResponse"));
}

}  // namespace
}  // namespace ssm_test
