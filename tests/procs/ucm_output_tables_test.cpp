// The tables of one BY group from small hand-made output records: which rows and tables
// appear, derived columns (t values, probabilities, running sums, limits) and where the rows
// of filtered series start.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "output_capture.h"
#include "procs/ucm/output_driver.h"
#include "procs/ucm/output_format.h"
#include "procs/ucm/output_parameter_tables.h"
#include "procs/ucm/output_tables.h"
#include "procs/ucm/ucm_results.h"
#include "runtime/missing.h"
#include "tidemark/host/optimizer_abi.h"

namespace {

using namespace ucm;

class UcmOutputTablesTest : public ::testing::Test {
 protected:
  testing_output::OutputCapture out;
  const host::ReportTable& table(const std::string& title) {
    EXPECT_EQ(out.tables.count(title), 1u) << title;
    return out.tables[title];
  }
};

// A variance row of the parameter tables.
UcpParameterOut variance(UcpParameterGroup group, const char* component, bool estimated,
                         double estimate, double standardError, double initial) {
  UcpParameterOut p;
  p.group = group;
  p.component = component;
  p.parameter = "Error Variance";
  p.estimated = estimated;
  p.estimate = estimate;
  p.uncertainty = standardError;
  p.initial = initial;
  return p;
}

TEST_F(UcmOutputTablesTest, ParameterEstimatesDeriveTestsFromStandardErrors) {
  using G = UcpParameterGroup;
  UcpOutputGroup g;
  g.fit.parameterCount = 3;
  g.parameters = {variance(G::kIrregularVariance, "Irregular", true, 5, 2, 1),
                  variance(G::kLevelVariance, "Level", true, 3, kRtMissing, 1),
                  variance(G::kSlopeVariance, "Slope", true, 1e-3, 0, 1),
                  variance(G::kSeasonVariance, "Season", false, 0.5, kRtMissing, 0.5)};
  ucpWriteParameterEstimates(out.manager, g);
  ucpWriteFixedParameters(out.manager, g);
  const host::ReportTable& t = table("Final Estimates of the Free Parameters");
  ASSERT_EQ(t.rows.size(), 3u);
  EXPECT_EQ(t.rows[0][0], "Irregular");
  EXPECT_NEAR(out.cell(t.title, 0, "t Value"), 2.5, 1e-12);
  // scipy: 2 * norm.sf(2.5) = 0.012419330651552265, shown with four decimals.
  EXPECT_EQ(t.rows[0][5], "0.0124");
  // No standard error, or one of 0: no t value and no probability.
  for (size_t row : {1u, 2u}) {
    EXPECT_EQ(t.rows[row][4], ".") << row;
    EXPECT_EQ(t.rows[row][5], ".") << row;
  }
  const host::ReportTable& fixed = table("Fixed Parameters in the Model");
  ASSERT_EQ(fixed.rows.size(), 1u);
  EXPECT_EQ(fixed.rows[0][0], "Season");
  EXPECT_NEAR(out.cell(fixed.title, 0, "Value"), 0.5, 1e-12);
  // Every parameter estimated: no table of fixed ones.
  g.parameters.pop_back();
  out.tables.clear();
  ucpWriteFixedParameters(out.manager, g);
  EXPECT_TRUE(out.tables.empty());
}

// The starting values: one row per estimated parameter, the fixed parameter left out, a
// missing start shown as missing; nothing when no parameter is estimated.
TEST_F(UcmOutputTablesTest, InitialParametersListTheEstimatedParametersStarts) {
  using G = UcpParameterGroup;
  UcpOutputGroup g;
  g.fit.parameterCount = 3;
  g.parameters = {variance(G::kIrregularVariance, "Irregular", true, 5, 2, 22681.25),
                  variance(G::kSeasonVariance, "Season", false, 0.5, kRtMissing, 0.5),
                  variance(G::kLevelVariance, "Level", true, 3, 1, 8505.47),
                  variance(G::kSlopeVariance, "Slope", true, 1e-3, 0, kRtMissing)};
  ucpWriteInitialParameters(out.manager, g);
  const host::ReportTable& t = table("Initial Values of the Parameters");
  ASSERT_EQ(t.rows.size(), 3u);
  const char* components[] = {"Irregular", "Level", "Slope"};
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(t.rows[i][0], components[i]) << i;
  EXPECT_EQ(t.rows[0][1], "Error Variance");
  EXPECT_NEAR(out.cell(t.title, 0, "Initial Value"), 22681.25, 1e-9);
  EXPECT_NEAR(out.cell(t.title, 1, "Initial Value"), 8505.47, 1e-9);
  EXPECT_EQ(t.rows[2][2], ".");
  for (auto& p : g.parameters) p.estimated = false;
  g.fit.parameterCount = 0;
  out.tables.clear();
  ucpWriteInitialParameters(out.manager, g);
  EXPECT_TRUE(out.tables.empty());
}

TEST_F(UcmOutputTablesTest, FitSummaryAndResidualStatistics) {
  UcpOutputGroup g;
  g.fit.logLikelihood = -632.5;
  g.fit.observations = 100;
  g.fit.parameterCount = 4;
  g.fit.diffuseCount = 3;
  g.diffuseAdjustment = 1;
  // AICC with n = 100 - 2 effective diffuse elements = 98: -2L + 2 k n / (n - k - 1).
  g.fit.aicc = 1265 + 8.0 * 98 / 93;
  g.fitStatistics = {97, 2.5, std::sqrt(2.5), 3.1, 12.4, 0.8, 0.79, 0.2, 0.78};
  ucpWriteFitSummary(out.manager, g);
  ucpWriteResidualDiagnostics(out.manager, g);
  const host::ReportTable& fit = table("Likelihood Based Fit Statistics");
  ASSERT_EQ(fit.rows.size(), 11u);
  EXPECT_EQ(fit.rows[0][0], "Full Log Likelihood");
  EXPECT_EQ(fit.rows[0][1], "-632.500");
  EXPECT_EQ(fit.rows[4][0], "Initialized Diffuse State Elements");
  EXPECT_EQ(fit.rows[4][1], "2.000");
  EXPECT_EQ(fit.rows[8][0], "Corrected AIC (AICC)");
  EXPECT_NEAR(out.cell(fit.title, 8, "Value"), 1265 + 8.0 * 98 / 93, 5e-4);
  EXPECT_EQ(fit.rows[8][2], "-2 LogL + 2 k n / (n - k - 1)");
  EXPECT_EQ(fit.rows[1][2], "");  // the diffuse part has no formula
  const host::ReportTable& residual = table("Fit Statistics Based on Residuals");
  ASSERT_EQ(residual.rows.size(), 8u);
  EXPECT_EQ(residual.rows[1][0], "Root Mean Squared Error");
  EXPECT_EQ(residual.rows[1][1], "1.581");
  EXPECT_EQ(residual.rows[7][0], "Amemiya's Adjusted R-Square");
}

// The diffuse part of the log likelihood is often 0 in closed form (a local level: log F1 and
// log 1/F1 cancel) and computed as a rounding residue of either sign: a value that rounds to 0
// at the three decimals shown is shown without a sign; one that does not keeps it.
TEST_F(UcmOutputTablesTest, AValueThatRoundsToZeroIsShownWithoutASign) {
  const struct {
    double value;
    const char* shown;
  } cases[] = {{-1e-13, "0.000"}, {-0.0, "0.000"},   {-4.9e-4, "0.000"},
               {1e-13, "0.000"},  {-6e-4, "-0.001"}, {-2.25, "-2.250"}};
  for (const auto& c : cases) {
    UcpOutputGroup g;
    g.fit.logLikelihood = -632.5;
    g.fit.diffuseLogLikelihood = c.value;
    ucpWriteFitSummary(out.manager, g);
    const host::ReportTable& fit = table("Likelihood Based Fit Statistics");
    ASSERT_GE(fit.rows.size(), 2u);
    EXPECT_EQ(fit.rows[1][0], "Diffuse Part of Log Likelihood");
    EXPECT_EQ(fit.rows[1][1], c.shown) << c.value;
  }
}

// The marginal likelihood rows follow the eleven rows when asked for; the two log
// determinants behind them only with the recovery switch off, right after the marginal log
// likelihood.
TEST_F(UcmOutputTablesTest, FitSummaryMarginalLikelihoodRows) {
  UcpOutputGroup g;
  g.fit.logLikelihood = -632.5;
  g.fit.marginalLogLikelihood = -630.25;
  g.fit.marginalAic = 1268.5;
  g.fit.marginalCaic = 1290.75;
  g.fit.logDetDiffuseInformation = 1.5;
  g.fit.logDetDiffuseCrossProducts = 4.5;
  const struct {
    int32_t rows;
    bool debug;
    size_t count;
  } cases[] = {{0, false, 11}, {0, true, 11}, {1, false, 17}, {1, true, 19}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    g.alternateLikelihoodRows = c.rows;
    g.debugNoRecovery = c.debug;
    out.tables.clear();
    ucpWriteFitSummary(out.manager, g);
    const host::ReportTable& fit = table("Likelihood Based Fit Statistics");
    ASSERT_EQ(fit.rows.size(), c.count);
    if (c.count == 11) continue;
    EXPECT_EQ(fit.rows[11][0], "Marginal Log Likelihood");
    EXPECT_EQ(fit.rows[11][1], "-630.250");
    const size_t aic = c.debug ? 14 : 12;
    if (c.debug) {
      EXPECT_EQ(fit.rows[12][0], "Log Det of Diffuse Information");
      EXPECT_EQ(fit.rows[13][0], "Log Det of Diffuse Cross Products");
      EXPECT_EQ(fit.rows[13][1], "4.500");
      EXPECT_EQ(fit.rows[12][2], "");
    }
    EXPECT_EQ(fit.rows[aic][0], "Marginal AIC");
    EXPECT_EQ(fit.rows[aic][2], "-2 MLogL + 2 k");
    EXPECT_EQ(fit.rows[aic + 4][0], "Marginal CAIC");
    EXPECT_EQ(fit.rows[aic + 4][1], "1290.750");
  }
}

// A span of 6 observations, 3 more held back, forecasts over a lead of `lead`.
struct BackFixture {
  std::vector<double> values{10, 12, 11, 13, 14, 15, 17, 16, 18};
  std::vector<double> predictions{kRtMissing, 10,   11.5, 11.2, 12.9, 14.1,
                                  15.5,       16.2, 16.8, 17.5, 18.1};
  std::vector<double> variances{kRtMissing, 4, 3, 2.5, 2.4, 2.3, 2.3, -1, kRtMissing, 3.5, 4};
  UcpOutputGroup group(int32_t lead) {
    UcpOutputGroup g;
    g.depName = "y";
    g.spanLength = 6;
    g.lead = lead;
    g.groupLength = 9;
    g.spanBackCount = 3;
    g.spanValues = values.data();
    g.predictions = predictions.data();
    g.predictionVariances = variances.data();
    return g;
  }
};

TEST_F(UcmOutputTablesTest, PostSamplePredictionsRunOverTheHeldBackValues) {
  BackFixture data;
  UcpOutputGroup g = data.group(5);
  ucpWriteForecastsTable(out.manager, g);
  const host::ReportTable& forecasts = table("Forecasts");
  ASSERT_EQ(forecasts.rows.size(), 5u);
  EXPECT_EQ(forecasts.rows[0][0], "7");
  // A negative or missing variance gives no standard error and no limits.
  for (size_t row : {1u, 2u}) {
    EXPECT_EQ(forecasts.rows[row][2], ".") << row;
    EXPECT_EQ(forecasts.rows[row][3], ".") << row;
    EXPECT_EQ(forecasts.rows[row][4], ".") << row;
  }
  EXPECT_NEAR(out.cell("Forecasts", 0, "95% Upper Limit"),
              15.5 + 1.959963984540054 * std::sqrt(2.3), 1e-4);
  const host::ReportTable& post = table("Post Sample Prediction Analysis");
  ASSERT_EQ(post.rows.size(), 3u);
  // Errors 1.5, -0.2, 1.2: running sums of squares and of absolute values.
  const double sse[] = {2.25, 2.29, 3.73}, sae[] = {1.5, 1.7, 2.9};
  for (size_t row = 0; row < 3; ++row) {
    EXPECT_NEAR(out.cell(post.title, row, "Sum of Squared Errors"), sse[row], 1e-9);
    EXPECT_NEAR(out.cell(post.title, row, "Sum of Absolute Errors"), sae[row], 1e-9);
  }
  // A lead of 2 compares 2 of the held-back values.
  out.tables.clear();
  g = data.group(2);
  ucpWriteForecastsTable(out.manager, g);
  EXPECT_EQ(table("Post Sample Prediction Analysis").rows.size(), 2u);
  // Without a lead and without the fit span nothing is written.
  out.tables.clear();
  g = data.group(0);
  ucpWriteForecastsTable(out.manager, g);
  EXPECT_TRUE(out.tables.empty());
}

TEST_F(UcmOutputTablesTest, ComponentTablesStartAfterTheDiffusePart) {
  std::vector<double> values{1, 2, 3, 4, 5, 6}, series{0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4},
      variances{kRtMissing, 9, 4, 1, 1, 1, 2, 4};
  UcpOutputGroup g;
  g.spanSkipCount = 10;
  g.spanLength = 6;
  g.lead = 2;
  g.groupLength = 16;
  g.spanValues = values.data();
  g.diffuseEnd = 2;
  UcpSeriesOut season;
  season.code = kUcpSeason;
  season.kindCount = 2;
  season.instance = 1;
  season.seasonLength = 12;
  season.filtered = season.smoothed = series.data();
  season.filteredVariance = season.smoothedVariance = variances.data();
  ucpWriteComponentTable(out.manager, g, season, 1);
  ucpWriteComponentTable(out.manager, g, season, 0);
  const host::ReportTable& filtered = table("Filtered Season Component 2");
  ASSERT_EQ(filtered.rows.size(), 5u);  // rows 3 to 7 of the span and the lead
  EXPECT_EQ(filtered.rows[0][0], "14");
  EXPECT_EQ(filtered.rows.back()[0], "18");
  EXPECT_EQ(filtered.rows.back()[5], ".");  // the lead has no actual value
  const host::ReportTable& smoothed = table("Smoothed Season Component 2");
  ASSERT_EQ(smoothed.rows.size(), 8u);
  EXPECT_EQ(smoothed.rows[0][2], ".");  // a missing variance: no standard error
  EXPECT_NEAR(out.cell(smoothed.title, 1, "95% Lower Limit"), 1 - 1.959963984540054 * 3, 1e-6);
  // Without diffuse states the filtered rows start at the diffuse end itself.
  g.noDiffuseStates = true;
  out.tables.clear();
  ucpWriteComponentTable(out.manager, g, season, 1);
  EXPECT_EQ(table("Filtered Season Component 2").rows.size(), 6u);
}

TEST_F(UcmOutputTablesTest, DerivedSeriesFollowTheRequestsInOrder) {
  std::vector<double> values{1, 2, 3}, series{1, 2, 3}, variances{1, 1, 1};
  UcpOutputGroup g;
  g.spanLength = 3;
  g.groupLength = 3;
  g.spanValues = values.data();
  g.hasLevel = g.hasSeasons = g.hasRegression = true;
  for (int32_t code : {kUcpTrend, kUcpTrendReg, kUcpTrendRegCyc, kUcpAllExceptIrreg}) {
    UcpSeriesOut s;
    s.code = code;
    s.smoothed = s.filtered = series.data();
    s.smoothedVariance = s.filteredVariance = variances.data();
    g.derived.push_back(s);
  }
  g.printTrend = g.printDecomposition = true;
  ucpWriteDerivedSeries(out.manager, g);
  // The trend once; no cycles, so no trend with cycles.
  EXPECT_EQ(out.order,
            (std::vector<std::string>{"Smoothed Trend", "Smoothed Trend and Regression Effects",
                                      "Smoothed Sum of All Components Except the Irregular"}));
}

TEST_F(UcmOutputTablesTest, ConvergenceSignificanceAndBootstrapSummary) {
  UcpOutputGroup g;
  g.fit.parameterCount = 2;
  g.iterationCount = 12;
  ucpWriteConvergenceStatus(out.manager, g);
  EXPECT_EQ(table("Convergence Status").rows[0][0],
            "The optimization converged after 12 iterations.");
  for (int32_t status : {4, 9}) {
    out.tables.clear();
    g.convergenceStatus = status;
    ucpWriteConvergenceStatus(out.manager, g);
    EXPECT_EQ(table("Convergence Status").rows[0][0], "The optimization failed.");
    EXPECT_EQ(table("Convergence Status").rows[0][1], std::to_string(status));
  }
  // The optimizer's three convergence criteria (0 gradient, 1 objective, 2 step) all mean
  // converged; a search stopped at its limit, one that could not start and one that failed
  // get their own codes.
  const struct {
    int32_t searchStatus, code;
  } codes[] = {{kOptimizerConvergedGradient, 0}, {kOptimizerConvergedFunction, 0},
               {kOptimizerConvergedStep, 0},     {kOptimizerStartFailed, 1},
               {kOptimizerStoppedAtLimit, 2},    {kOptimizerRoundoff, 4},
               {kOptimizerFailed, 4}};
  for (const auto& c : codes) EXPECT_EQ(ucpConvergenceCode(c.searchStatus), c.code);
  out.tables.clear();
  g.parmsFromDataSet = true;
  ucpWriteConvergenceStatus(out.manager, g);
  EXPECT_EQ(table("Convergence Status").rows[0][1], "5");
  g.significance = {{"Level", 1, 12.3, 0.00045}, {"Season", 11, 30.1, 0.0015}};
  ucpWriteComponentSignificance(out.manager, g);
  const host::ReportTable& significance = table("Component Significance Analysis");
  ASSERT_EQ(significance.rows.size(), 2u);
  EXPECT_EQ(significance.rows[1], (std::vector<std::string>{"Season", "11", "30.1", "0.0015"}));
  ucpWriteBootstrapSummary(out.manager, 100, 97, 123);
  const host::ReportTable& bootstrap = table("Bootstrap Summary");
  ASSERT_EQ(bootstrap.rows.size(), 3u);
  EXPECT_EQ(bootstrap.rows[0][1], "100");
  EXPECT_EQ(bootstrap.rows[1][1], "97");
  EXPECT_EQ(bootstrap.rows[2][1], "123");
  out.tables.clear();
  ucpWriteBootstrapSummary(out.manager, 0, 0, 123);
  EXPECT_TRUE(out.tables.empty());
}

}  // namespace

namespace {

using namespace ucm;

// A damped cycle of order 1 with rho 0.5 and variance 0.3 has the cycle variance 0.3 / 0.75.
TEST(UcmDescriptionTest, DescriptionTablesShowTheComponents) {
  testing_output::OutputCapture out;
  UcpOutputGroup g;
  g.hasLevel = true;
  g.levelEstimate = 798.37;
  g.levelVariance = 4032.16;
  g.seasonDescriptions = {{"Season", true, 12, 0.0001}};
  g.cycleDescriptions = {{"Cycle", true, 1, 0.5, 10, 2 * M_PI / 10, 0.3, 1, 0},
                         {"Cycle 2", false, 1, 1, 20, 2 * M_PI / 20, 0, 1, 0}};
  ucpWriteComponentDescriptions(out.manager, g);
  EXPECT_EQ(out.order, (std::vector<std::string>{"Trend Information (Based on the Final State)",
                                                 "Summary of Seasons", "Summary of Cycles"}));
  const host::ReportTable& trend = out.tables["Trend Information (Based on the Final State)"];
  ASSERT_EQ(trend.rows.size(), 1u);  // no slope
  EXPECT_NEAR(out.cell(trend.title, 0, "Standard Error"), std::sqrt(4032.16), 1e-6);
  EXPECT_EQ(out.tables["Summary of Seasons"].rows[0][1], "Trigonometric");
  const host::ReportTable& cycles = out.tables["Summary of Cycles"];
  EXPECT_EQ(cycles.rows[0][1], "Stationary");
  EXPECT_NEAR(out.cell(cycles.title, 0, "Cycle Variance"), 0.4, 1e-9);
  // An undamped cycle without variance: rho 1, no cycle variance, deterministic.
  EXPECT_EQ(cycles.rows[1][1], "Deterministic");
  EXPECT_EQ(cycles.rows[1][4], "1.00");
  EXPECT_EQ(cycles.rows[1][6], ".");
}

// Block and spline seasons have their own description tables between the seasons and the
// cycles; the harmonics of a trigonometric season follow last, only when its statement asks.
TEST(UcmDescriptionTest, BlockSplineSeasonsAndHarmonics) {
  testing_output::OutputCapture out;
  UcpOutputGroup g;
  UcpSeasonDescription twelve{"Season 1", true, 12, 1e-4};
  twelve.printHarmonics = true;
  // Tests of the harmonics kept by a harmonic list (2 and 6): period = length / harmonic.
  twelve.harmonics = {2, 6};
  twelve.harmonicDf = {2, 1};
  twelve.harmonicChiSquare = {35.5, 0.25};
  twelve.harmonicPValue = {1.95e-8, 0.617};
  UcpSeasonDescription seven{"Season 2", true, 7, 0};
  seven.printHarmonics = true;  // no tests: floor(7 / 2) rows without statistics
  UcpSeasonDescription dummy{"Season 3", false, 4, 0};
  dummy.printHarmonics = true;  // a dummy season has no harmonics
  g.seasonDescriptions = {twelve, seven, dummy};
  g.blockSeasonDescriptions = {{"BlockSeason", false, 7, 52, 1, 0.25}};
  g.splineSeasonDescriptions = {{"SplineSeason", 24, 3, 5, 1, 0.5}};
  g.cycleDescriptions = {{"Cycle", true, 1, 0.5, 10, 2 * M_PI / 10, 0.3, 1, 0}};
  ucpWriteComponentDescriptions(out.manager, g);
  EXPECT_EQ(out.order, (std::vector<std::string>{"Summary of Seasons", "Summary of Block Seasons",
                                                 "Summary of Spline Seasons", "Summary of Cycles",
                                                 "Summary of Harmonics in Trigonometric Seasons"}));
  const host::ReportTable& blocks = out.tables["Summary of Block Seasons"];
  ASSERT_EQ(blocks.rows.size(), 1u);
  EXPECT_EQ(blocks.rows[0][1], "Dummy");
  EXPECT_EQ(out.cell(blocks.title, 0, "Block Size"), 7);
  EXPECT_EQ(out.cell(blocks.title, 0, "Number of Blocks"), 52);
  const host::ReportTable& splines = out.tables["Summary of Spline Seasons"];
  EXPECT_EQ(out.cell(splines.title, 0, "Season Length"), 24);
  EXPECT_EQ(out.cell(splines.title, 0, "Number of Knots"), 5);
  EXPECT_NEAR(out.cell(splines.title, 0, "Error Variance"), 0.5, 1e-12);
  const host::ReportTable& h = out.tables["Summary of Harmonics in Trigonometric Seasons"];
  ASSERT_EQ(h.rows.size(), 5u);  // 2 tested harmonics, then 3 of the season of length 7
  EXPECT_EQ(out.cell(h.title, 0, "Harmonic"), 2);
  EXPECT_NEAR(out.cell(h.title, 0, "Period"), 6.0, 1e-12);
  EXPECT_NEAR(out.cell(h.title, 1, "Period"), 2.0, 1e-12);
  EXPECT_NEAR(out.cell(h.title, 1, "Chi-Square"), 0.25, 1e-12);
  EXPECT_EQ(out.cell(h.title, 1, "DF"), 1);
  EXPECT_EQ(h.rows[2][0], "Season 2");
  EXPECT_NEAR(out.cell(h.title, 4, "Period"), 7.0 / 3, 1e-2);
  EXPECT_EQ(h.rows[4][4], ".");
}

}  // namespace
