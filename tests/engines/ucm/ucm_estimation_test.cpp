// Maximum-likelihood fits of UCMs through the host's optimization service against statsmodels'
// UnobservedComponents with exact diffuse initialisation and R's StructTS
// (ucm_estimation_reference.py prints the references; R: StructTS(Nile, "level") gives 15099
// and 1469.1). statsmodels' standard errors are the inverse of a numerical Hessian of the log
// likelihood in the variances. statsmodels counts -0.5 log 2 pi for every observation, the
// engine's diffuse likelihood for the observations less the b diffuse elements.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "engines/ucm/estimation_driver.h"
#include "engines/ucm/likelihood_gradient.h"
#include "engines/ucm/ucm_status.h"
#include "runtime/missing.h"
#include "statespace/filter_workspace.h"
#include "tidemark/host/optimizer_abi.h"
#include "ucm_model_fixture.h"

namespace {

const double kHalfLogTwoPi = 0.5 * std::log(2.0 * std::numbers::pi);

std::string spec(const std::string& body) {
  return R"(<UCMSpec version="1" name="m">)" + body + "</UCMSpec>";
}

class UcmEstimationTest : public ucmtest::OptimizerTest {
 protected:
  // Fits the model; the status goes to *status.
  UcmEstimates fit(const std::string& xml, const std::vector<double>& y, int32_t* status) {
    UcmEstimates e{};
    UcmDescription* d = describe(xml);
    if (d == nullptr) return e;
    *status = ucmEstimate(spanOf(y), *d, pool_, optimizer_, nullptr, &e);
    return e;
  }

  // Fits the model from a start vector in the estimates' layout (`count` values of `start`).
  int32_t fitFrom(const std::string& xml, const std::vector<double>& y, std::vector<double>& start,
                  int32_t count, UcmEstimates* e) {
    *e = UcmEstimates{};
    UcmDescription* d = describe(xml);
    if (d == nullptr) return -1;
    d->ucm.estimation.startValuesGiven = 1;
    d->ucm.estimation.startValues = start.data();
    d->ucm.estimation.startValueCount = count;
    return ucmEstimate(spanOf(y), *d, pool_, optimizer_, nullptr, e);
  }

  // Index of the estimate of a parameter kind (-1 when there is none).
  static int32_t indexOf(const UcmEstimates& e, int32_t kind) {
    for (int32_t i = 0; i < e.paramCount; ++i)
      if (e.info[i].kind == kind) return i;
    return -1;
  }
};

TEST_F(UcmEstimationTest, NileLocalLevelAgreesWithStatsmodelsAndStructTS) {
  int32_t status = -1;
  const UcmEstimates e =
      fit(spec(R"(<Irregular/><Level/>)"), test_support::exampleSeries("nile.csv"), &status);
  ASSERT_EQ(status, 0);
  EXPECT_GE(e.run.status, 0);
  ASSERT_EQ(e.paramCount, 2);
  const int32_t irregular = indexOf(e, kParamIrregularVariance);
  const int32_t level = indexOf(e, kParamLevelVariance);
  ASSERT_GE(irregular, 0);
  ASSERT_GE(level, 0);
  EXPECT_NEAR(e.estimates[irregular], 15098.51895, 15098.5 * 2e-4);
  EXPECT_NEAR(e.estimates[level], 1469.176289, 1469.2 * 5e-4);
  EXPECT_NEAR(e.standardErrors[irregular], 3145.54, 3145.54 * 1e-3);
  EXPECT_NEAR(e.standardErrors[level], 1280.37, 1280.37 * 1e-3);
  EXPECT_EQ(e.diffuseCount, 1);
  EXPECT_NEAR(e.logLikelihood, -633.464563636 + kHalfLogTwoPi, 1e-6);
  EXPECT_EQ(e.rankDeficiency, 0);
  // The criteria from the stated parameter count (2) and the 99 effective observations.
  EXPECT_EQ(e.effective, 99);
  EXPECT_NEAR(e.aic, -2 * e.logLikelihood + 4, 1e-9);
  EXPECT_NEAR(e.bic, -2 * e.logLikelihood + 2 * std::log(99.0), 1e-9);
  EXPECT_NEAR(e.aicc, -2 * e.logLikelihood + 2.0 * 99 * 2 / (99 - 3), 1e-9);
  // The fitted description carries the estimates as its values.
  EXPECT_NEAR(e.fitted->ucm.Irregular.variance, e.estimates[irregular], 1e-9);
  EXPECT_NEAR(e.fitted->ucm.Level.variance, e.estimates[level], 1e-9);
  // The level's test uses the final filtered level; statsmodels' at variances 15099 and 1469.1
  // (ucm_forecast_reference.py) is 798.370292608 with variance 4032.15794181, and the
  // estimates lie within 5e-4 of those values.
  ASSERT_EQ(e.componentTests.rowCount, 1);
  const UcmComponentTestRow& final = e.componentTests.rows[0];
  EXPECT_NEAR(final.finalValue, 798.370292608, 0.05);
  EXPECT_NEAR(final.finalVariance, 4032.15794181, 4.0);
  EXPECT_EQ(final.test.degreesOfFreedom, 1);
  EXPECT_NEAR(final.test.statistic, final.finalValue * final.finalValue / final.finalVariance,
              1e-9);
}

// The slope variance goes to its lower boundary in both fits; the likelihoods and the other
// variances agree.
TEST_F(UcmEstimationTest, LogAirlineBasicStructuralModel) {
  std::vector<double> air = test_support::exampleSeries("airline.csv", true);
  int32_t status = -1;
  const UcmEstimates e = fit(spec(R"(<Irregular/><Level/><Slope/>
                                     <Season length="12" type="TRIG"/>)"),
                             air, &status);
  ASSERT_EQ(status, 0);
  EXPECT_GE(e.run.status, 0);
  ASSERT_EQ(e.paramCount, 4);
  EXPECT_EQ(e.diffuseCount, 13);
  EXPECT_NEAR(e.logLikelihood, 216.213906159 + 13 * kHalfLogTwoPi, 2e-5);
  EXPECT_NEAR(e.estimates[indexOf(e, kParamIrregularVariance)], 2.343554338e-4, 2.34e-4 * 0.01);
  EXPECT_NEAR(e.estimates[indexOf(e, kParamLevelVariance)], 2.98277417e-4, 2.98e-4 * 0.01);
  EXPECT_NEAR(e.estimates[indexOf(e, kParamSlopeVariance)], 0.0, 1e-9);
  EXPECT_NEAR(e.estimates[indexOf(e, kParamSeasonVariance)], 3.557693619e-6, 3.56e-6 * 0.02);
  EXPECT_NEAR(e.standardErrors[indexOf(e, kParamIrregularVariance)], 1.07873e-4, 1.08e-4 * 3e-3);
  EXPECT_NEAR(e.standardErrors[indexOf(e, kParamLevelVariance)], 1.05713e-4, 1.06e-4 * 3e-3);
  EXPECT_NEAR(e.standardErrors[indexOf(e, kParamSeasonVariance)], 1.32347e-6, 1.32e-6 * 3e-3);
}

// A long series whose level moves slowly against its noise: the filter's covariance settles
// only after hundreds of steps, and the rest of the sample runs in the steady state (gains and
// their derivatives kept). The estimates agree with statsmodels' exact diffuse fit
// (steady_state_reference.py) and, at the estimates, the objective and its gradient agree with
// a pass that runs the full recursion at every step.
TEST_F(UcmEstimationTest, SteadyStateFitOfALongSeries) {
  std::vector<double> y;
  double level = 5.0;
  for (int64_t t = 0; t < 3000; ++t) {
    level += 0.05 * (double((t * 7919) % 101) / 101.0 - 0.5);
    y.push_back(level + 0.3 * (double((t * 104729) % 211) / 211.0 - 0.5));
  }
  int32_t status = -1;
  const UcmEstimates e = fit(spec(R"(<Irregular/><Level/>)"), y, &status);
  ASSERT_EQ(status, 0);
  EXPECT_GE(e.run.status, 0);
  ASSERT_EQ(e.paramCount, 2);
  EXPECT_NEAR(e.logLikelihood, 2969.67840921958 + kHalfLogTwoPi, 1e-5);
  EXPECT_NEAR(e.estimates[indexOf(e, kParamIrregularVariance)], 7.85528389e-03, 7.86e-3 * 1e-3);
  EXPECT_NEAR(e.estimates[indexOf(e, kParamLevelVariance)], 5.57766783e-06, 5.58e-6 * 1e-2);
  EXPECT_NEAR(e.standardErrors[indexOf(e, kParamIrregularVariance)], 2.04045e-4, 2.04e-4 * 2e-3);
  EXPECT_NEAR(e.standardErrors[indexOf(e, kParamLevelVariance)], 1.18343e-6, 1.18e-6 * 2e-3);

  ASSERT_NE(e.finalModel, nullptr);
  WorkModel& m = e.finalModel->model;
  double objective[2] = {0.0, 0.0};
  std::vector<double> gradient[2] = {std::vector<double>(2), std::vector<double>(2)};
  int64_t steady[2] = {0, 0};
  for (int32_t full : {0, 1}) {
    m.filterRun.fullRecursion = full;
    ASSERT_EQ(ucmLikelihoodGradient(m, &objective[full], gradient[full].data()), 0);
    steady[full] = m.workspace->steadySteps;
  }
  m.filterRun.fullRecursion = 0;
  EXPECT_GT(steady[0], 1000);
  EXPECT_EQ(steady[1], 0);
  EXPECT_NEAR(objective[0], objective[1], 1e-9 * std::fabs(objective[1]));
  // At the maximum the gradient is near 0: it is compared on the scale of its terms, one per
  // observation.
  for (int32_t j = 0; j < 2; ++j)
    EXPECT_NEAR(gradient[0][j], gradient[1][j], 1e-9 * 3000) << "parameter " << j;
}

// The search's start values, on the variance scale and in the estimates' order, against the
// engine's moment rule recomputed by numpy (start_values in ucm_estimation_reference.py):
// V the population variance of the series less its mean (its least-squares line with a
// slope); irregular 0.8 V, level and slope 0.3 V, a season of length s half the population
// variance of the lag-s differences of those residuals. A variance given a value is no
// estimate and so has no start value.
TEST_F(UcmEstimationTest, StartValuesFollowTheMomentRuleOnTheVarianceScale) {
  const std::vector<double> nile = test_support::exampleSeries("nile.csv");
  const std::vector<double> air = test_support::exampleSeries("airline.csv", true);
  const struct {
    const char* name;
    std::string xml;
    const std::vector<double>* y;
    std::vector<std::pair<int32_t, double>> starts;
  } cases[] = {
      {"Nile local level",
       spec("<Irregular/><Level/>"),
       &nile,
       {{kParamIrregularVariance, 22681.253999999997}, {kParamLevelVariance, 8505.470249999998}}},
      {"log airline basic structural model",
       spec(R"(<Irregular/><Level/><Slope/><Season length="12" type="TRIG"/>)"),
       &air,
       {{kParamIrregularVariance, 0.015250168976915708},
        {kParamLevelVariance, 0.00571881336634339},
        {kParamSlopeVariance, 0.00571881336634339},
        {kParamSeasonVariance, 0.001885636320400672}}},
      {"Nile with the level variance given",
       spec(R"(<Irregular/><Level initialVariance="1469" fixedVariance="1"/>)"),
       &nile,
       {{kParamIrregularVariance, 22681.253999999997}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t status = -1;
    const UcmEstimates e = fit(c.xml, *c.y, &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(e.paramCount, static_cast<int32_t>(c.starts.size()));
    ASSERT_NE(e.startValues, nullptr);
    for (const auto& [kind, start] : c.starts) {
      const int32_t i = indexOf(e, kind);
      ASSERT_GE(i, 0) << kind;
      EXPECT_NEAR(e.startValues[i], start, start * 1e-9) << kind;
    }
  }
}

TEST_F(UcmEstimationTest, LogDriverDeathsLevelAndARegressor) {
  // 1969-1984: the months with a count (the data set's 1985 rows hold only the law).
  std::vector<double> deaths;
  std::ifstream in(std::string(TM_TEST_DATA_DIR) + "/../../examples/data/ukdriverdeaths.csv");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line) && deaths.size() < 192) {
    const size_t first = line.find(',');
    deaths.push_back(std::log(std::stod(line.substr(first + 1, line.find(',', first + 1)))));
  }
  ASSERT_EQ(deaths.size(), 192u);
  std::vector<double> law(192, 0.0);
  for (size_t t = 169; t < law.size(); ++t) law[t] = 1.0;  // from February 1983
  UcmDescription* d = describe(spec(R"(<UCMSpecTable numIndependent="1"><Input symbol="LAW"/>
      <Irregular/><Level/></UCMSpecTable>)"));
  ASSERT_NE(d, nullptr);
  UcmEstimates e{};
  ASSERT_EQ(ucmEstimate(spanOf(deaths, law), *d, pool_, optimizer_, nullptr, &e), 0);
  EXPECT_GE(e.run.status, 0);
  ASSERT_EQ(e.paramCount, 2);
  EXPECT_EQ(e.diffuseCount, 2);
  EXPECT_NEAR(e.logLikelihood, 125.474456943 + 2 * kHalfLogTwoPi, 1e-6);
  EXPECT_NEAR(e.estimates[indexOf(e, kParamIrregularVariance)], 0.002692687216, 2.7e-3 * 1e-3);
  EXPECT_NEAR(e.estimates[indexOf(e, kParamLevelVariance)], 0.01041174698, 1.04e-2 * 1e-3);
  EXPECT_NEAR(e.standardErrors[indexOf(e, kParamIrregularVariance)], 0.00127618, 1.28e-3 * 3e-3);
  EXPECT_NEAR(e.standardErrors[indexOf(e, kParamLevelVariance)], 0.00231924, 2.32e-3 * 3e-3);
}

// Models with irregular, level, slope and a quarterly block season against statsmodels
// (block_season_reference.py; its log likelihood plus 2.5 log 2 pi for the 5 diffuse elements).
// The log passengers' likelihood has a second, lower maximum (139.50891, no irregular) that the
// search from the start values climbs towards until its line search fails, or, with the series
// in other units, converges on the ridge where the irregular variance goes to 0; the passengers'
// maximum has the irregular and slope variances at 0, which the search approaches without end;
// the driver deaths' search stalls where the likelihood near a zero irregular variance is
// computed far too high. Each ends converged at the maximum, its zero variances on their bound.
TEST_F(UcmEstimationTest, BlockSeasonModelsReachTheMaximum) {
  std::vector<double> deaths;  // 1969-1984: the months with a count
  std::ifstream in(std::string(TM_TEST_DATA_DIR) + "/../../examples/data/ukdriverdeaths.csv");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line) && deaths.size() < 192) {
    const size_t first = line.find(',');
    deaths.push_back(std::stod(line.substr(first + 1, line.find(',', first + 1))));
  }
  ASSERT_EQ(deaths.size(), 192u);
  // The log passengers in other units (thousands, millionths): the log of c times the series is
  // the log series shifted by log c, which the diffuse level takes up; the maximum and its
  // likelihood are the same.
  auto shifted = [](double c) {
    std::vector<double> y = test_support::exampleSeries("airline.csv");
    for (double& v : y) v = std::log(c * v);
    return y;
  };
  const struct {
    const char* name;
    std::vector<double> y;
    double logLikelihood;
    double irregular, level, season;  // 0: on the bound
  } cases[] = {
      {"log passengers", test_support::exampleSeries("airline.csv", true), 136.792504159, 5.3250e-3,
       1.7498e-4, 1.2927e-5},
      {"log passengers, c = 1e-3", shifted(1e-3), 136.792504159, 5.3250e-3, 1.7498e-4, 1.2927e-5},
      {"log passengers, c = 1e6", shifted(1e6), 136.792504159, 5.3250e-3, 1.7498e-4, 1.2927e-5},
      {"passengers", test_support::exampleSeries("airline.csv"), -660.425385786, 0.0, 606.8675,
       5.696820},
      {"driver deaths", deaths, -1284.585292710, 37536.13, 1435.241, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t status = -1;
    const UcmEstimates e = fit(
        spec(R"(<Irregular/><Level/><Slope/><BlockSeason length="4" blocksize="3" offset="2"/>)"),
        c.y, &status);
    ASSERT_EQ(status, 0);
    EXPECT_GE(e.run.status, 0);
    ASSERT_EQ(e.paramCount, 4);
    EXPECT_EQ(e.diffuseCount, 5);
    EXPECT_NEAR(e.logLikelihood, c.logLikelihood + 5 * kHalfLogTwoPi, 1e-3);
    const double largest = std::max({c.irregular, c.level, c.season});
    const struct {
      int32_t kind;
      double value;
    } expected[] = {{kParamIrregularVariance, c.irregular},
                    {kParamLevelVariance, c.level},
                    {kParamSlopeVariance, 0.0},
                    {kParamBlockSeasonVariance, c.season}};
    for (const auto& x : expected) {
      const int32_t i = indexOf(e, x.kind);
      ASSERT_GE(i, 0);
      // The likelihood is flat about its maximum: 0.5% of a variance, and 0 to 1e-6 of the
      // largest one (the measure of a zero variance).
      EXPECT_NEAR(e.estimates[i], x.value, x.value * 5e-3 + largest * 1e-6) << x.kind;
      EXPECT_EQ(e.onBound[i], x.value == 0.0 ? 1 : 0) << x.kind;
    }
  }
}

// The CO2 series in the same model: the maximum has only the slope variance away from 0
// (statsmodels: 0.804896, block_season_reference.py), a point the search reaches only when the
// likelihood near a zero irregular variance is computed exactly.
TEST_F(UcmEstimationTest, Co2BlockSeasonModelConvergesAtTheMaximum) {
  int32_t status = -1;
  const UcmEstimates e =
      fit(spec(R"(<Irregular/><Level/><Slope/><BlockSeason length="4" blocksize="3" offset="2"/>)"),
          test_support::exampleSeries("co2.csv"), &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(e.run.convergenceClass, 0);
  ASSERT_EQ(e.paramCount, 4);
  EXPECT_NEAR(e.logLikelihood, -619.916578840 + 5 * kHalfLogTwoPi, 1e-3);
  EXPECT_NEAR(e.estimates[indexOf(e, kParamSlopeVariance)], 0.804896, 0.804896 * 5e-3);
  for (int32_t kind : {kParamIrregularVariance, kParamLevelVariance, kParamBlockSeasonVariance}) {
    const int32_t i = indexOf(e, kind);
    ASSERT_GE(i, 0);
    EXPECT_LT(e.estimates[i], 0.804896 * 1e-6) << kind;
    EXPECT_EQ(e.onBound[i], 1) << kind;
  }
}

// The lynx trappings with an irregular, level and slope (lynx_trend_reference.py): the maximum
// has only the level variance away from 0; a lower one (log L 8.6 lower) lies on the ridge
// where the irregular variance goes to 0 with the level and slope variances large, and the
// profiled search from the start values converges there. The series times c has the maximum
// -954.650808101 - 112 log c (112 observations after the two diffuse elements) with the level
// variance 1.421538e6 c^2. The search once depended on the units: its variances moved in
// 0.5 log v, and the optimizer's boxes of radius 3 max(1, |x|) let the restart from the smaller
// shares leap to the maximum's region in the trappings' own units but not at c = 1e-3, where it
// ended at the lower maximum (-189.557 for -180.982).
TEST_F(UcmEstimationTest, LynxLocalLinearTrendLeavesTheRidgeForTheMaximumInEveryUnit) {
  const std::vector<double> lynx = test_support::exampleSeries("lynx.csv");
  double plainLogLikelihood = 0.0, plainLevel = 0.0;
  for (const double c : {1.0, 1e-3, 1e3, 1e-6, 1e6}) {
    SCOPED_TRACE(c);
    std::vector<double> y = lynx;
    for (double& v : y) v *= c;
    int32_t status = -1;
    const UcmEstimates e = fit(spec(R"(<Irregular/><Level/><Slope/>)"), y, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(e.run.convergenceClass, 0);
    ASSERT_EQ(e.paramCount, 3);
    EXPECT_EQ(e.diffuseCount, 2);
    const double expected = -954.650808101 - 112.0 * std::log(c);
    EXPECT_NEAR(e.logLikelihood, expected, 1e-6 * std::fabs(expected));
    const double level = e.estimates[indexOf(e, kParamLevelVariance)];
    EXPECT_NEAR(level / (c * c), 1.421538e6, 1.421538e6 * 5e-3);
    for (int32_t kind : {kParamIrregularVariance, kParamSlopeVariance}) {
      const int32_t i = indexOf(e, kind);
      ASSERT_GE(i, 0);
      EXPECT_LT(e.estimates[i], level * 1e-6) << kind;
      EXPECT_EQ(e.onBound[i], 1) << kind;
    }
    // The same point in every unit: the likelihood shifted by the exact term, the level scaled.
    if (c == 1.0) {
      plainLogLikelihood = e.logLikelihood;
      plainLevel = level;
    } else {
      EXPECT_NEAR(e.logLikelihood + 112.0 * std::log(c), plainLogLikelihood,
                  1e-6 * std::fabs(plainLogLikelihood));
      EXPECT_NEAR(level / (c * c), plainLevel, 1e-6 * plainLevel);
    }
  }
}

// The irregular variance goes to its zero boundary in both fits.
TEST_F(UcmEstimationTest, Log10LynxLevelAndDampedCycle) {
  std::vector<double> lynx = test_support::exampleSeries("lynx.csv");
  for (double& v : lynx) v = std::log10(v);
  int32_t status = -1;
  const UcmEstimates e = fit(spec(R"(<Irregular/><Level/>
      <Cycle nCycles="1"><CycleTerm index="0"/></Cycle>)"),
                             lynx, &status);
  ASSERT_EQ(status, 0);
  EXPECT_GE(e.run.status, 0);
  ASSERT_EQ(e.paramCount, 5);
  EXPECT_NEAR(e.logLikelihood, 5.27802085223 + kHalfLogTwoPi, 1e-5);
  EXPECT_NEAR(e.estimates[indexOf(e, kParamIrregularVariance)], 0.0, 1e-7);
  EXPECT_NEAR(e.estimates[indexOf(e, kParamLevelVariance)], 0.019086796, 0.0191 * 2e-3);
  EXPECT_NEAR(e.estimates[indexOf(e, kParamCycleVariance)], 0.013967919, 0.014 * 2e-3);
  EXPECT_NEAR(e.estimates[indexOf(e, kParamCycleDamping)], 0.96865159, 1e-4);
  EXPECT_NEAR(2 * std::numbers::pi / e.estimates[indexOf(e, kParamCycleFrequency)], 9.8438892,
              2e-3);
}

// A variance whose maximum-likelihood value is 0 (statsmodels, ucm_estimation_reference.py:
// the slope of the log airline model, the irregular of the log10 lynx model) is marked as on
// its bound; the others are not, nor is any parameter that is not a variance.
TEST_F(UcmEstimationTest, VariancesAtZeroAreMarkedOnTheirBound) {
  std::vector<double> lynx = test_support::exampleSeries("lynx.csv");
  for (double& v : lynx) v = std::log10(v);
  const struct {
    const char* name;
    std::string xml;
    std::vector<double> y;
    int32_t onBound;  // the kind of the one variance on its bound, -1 for none
  } cases[] = {
      {"Nile local level", spec("<Irregular/><Level/>"), test_support::exampleSeries("nile.csv"),
       -1},
      {"log airline basic structural model",
       spec(R"(<Irregular/><Level/><Slope/><Season length="12" type="TRIG"/>)"),
       test_support::exampleSeries("airline.csv", true), kParamSlopeVariance},
      {"log10 lynx with a damped cycle",
       spec(R"(<Irregular/><Level/><Cycle nCycles="1"><CycleTerm index="0"/></Cycle>)"), lynx,
       kParamIrregularVariance},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t status = -1;
    const UcmEstimates e = fit(c.xml, c.y, &status);
    ASSERT_EQ(status, 0);
    ASSERT_NE(e.onBound, nullptr);
    for (int32_t i = 0; i < e.paramCount; ++i)
      EXPECT_EQ(e.onBound[i], e.info[i].kind == c.onBound ? 1 : 0) << "kind " << e.info[i].kind;
  }
}

// The marginal likelihood adds half the log determinant of X'X to the diffuse likelihood, X the
// design of the diffuse initial state: the row of time t (from 1) is Z T^(t-1). For a local
// level every row is 1, so X'X = n; with a slope the rows are (1, t - 1), so X'X holds n,
// sum (t - 1) and sum (t - 1)^2 (closed forms: 100, 4950 and 99 * 100 * 199 / 6 = 328350 for
// the Nile's 100 years). Without the request nothing is computed.
TEST_F(UcmEstimationTest, MarginalLikelihoodAddsHalfTheLogDeterminantOfTheDiffuseDesign) {
  const std::vector<double> nile = test_support::exampleSeries("nile.csv");
  const struct {
    const char* name;
    std::string xml;
    double logDet;
  } cases[] = {
      {"local level", spec("<Irregular/><Level/>"), std::log(100.0)},
      {"local linear trend", spec("<Irregular/><Level/><Slope/>"),
       std::log(100.0 * 328350.0 - 4950.0 * 4950.0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int32_t wanted : {0, 1}) {
      UcmDescription* d = describe(c.xml);
      ASSERT_NE(d, nullptr);
      d->ucm.estimation.marginalLikelihood = wanted;
      UcmEstimates e{};
      ASSERT_EQ(ucmEstimate(spanOf(nile), *d, pool_, optimizer_, nullptr, &e), 0);
      if (wanted == 0) {
        EXPECT_TRUE(rtIsMissing(e.marginalLogLikelihood));
        EXPECT_TRUE(rtIsMissing(e.marginalAic));
        continue;
      }
      EXPECT_NEAR(e.logDetDiffuseCrossProducts, c.logDet, 1e-9 * c.logDet);
      EXPECT_NEAR(e.marginalLogLikelihood, e.logLikelihood + 0.5 * c.logDet, 1e-8);
      const int32_t k = e.paramCount;
      const double n = e.effective;
      EXPECT_NEAR(e.marginalAic, -2 * e.marginalLogLikelihood + 2 * k, 1e-8);
      EXPECT_NEAR(e.marginalBic, -2 * e.marginalLogLikelihood + k * std::log(n), 1e-8);
      EXPECT_NEAR(e.marginalAicc, -2 * e.marginalLogLikelihood + 2 * n * k / (n - k - 1), 1e-8);
      EXPECT_NEAR(e.marginalHqic, -2 * e.marginalLogLikelihood + 2 * k * std::log(std::log(n)),
                  1e-8);
      EXPECT_NEAR(e.marginalCaic, -2 * e.marginalLogLikelihood + k * (1 + std::log(n)), 1e-8);
    }
  }
}

// Start vectors in the estimates' layout: the estimates of one fit, given back as start values,
// are the start values the next fit reports (also through a cycle's stationary-form variance
// and its frequency), and vectors of the wrong length or with values outside their parameters'
// ranges are refused before anything is read past them.
TEST_F(UcmEstimationTest, EstimatesGivenBackAreTheReportedStartValues) {
  std::vector<double> lynx = test_support::exampleSeries("lynx.csv");
  for (double& v : lynx) v = std::log10(v);
  const struct {
    const char* name;
    std::string xml;
    std::vector<double> y;
  } cases[] = {
      {"Nile local level", spec("<Irregular/><Level/>"), test_support::exampleSeries("nile.csv")},
      // The cycle's variance is carried in stationary form and its period as a frequency.
      {"log10 lynx with a damped cycle",
       spec(R"(<Irregular/><Level/><Cycle nCycles="1"><CycleTerm index="0"/></Cycle>)"), lynx},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t status = -1;
    const UcmEstimates first = fit(c.xml, c.y, &status);
    ASSERT_EQ(status, 0);
    std::vector<double> start(first.estimates, first.estimates + first.paramCount);
    // Move each value a little, so the test sees the vector and not the data's start rule.
    for (double& v : start) v *= 1.01;
    UcmEstimates second{};
    ASSERT_EQ(fitFrom(c.xml, c.y, start, first.paramCount, &second), 0);
    ASSERT_EQ(second.paramCount, first.paramCount);
    for (int32_t i = 0; i < second.paramCount; ++i) {
      EXPECT_EQ(second.info[i].kind, first.info[i].kind);
      EXPECT_NEAR(second.startValues[i], start[i], 1e-9 * std::fabs(start[i]) + 1e-15) << i;
    }
    // The same maximum from a start next to it.
    EXPECT_NEAR(second.logLikelihood, first.logLikelihood, 1e-6);
  }
}

TEST_F(UcmEstimationTest, WrongCountsAndValuesAreRefused) {
  const std::vector<double> nile = test_support::exampleSeries("nile.csv");
  const std::string xml = spec("<Irregular/><Level/>");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    std::vector<double> values;
    int32_t count;
    int32_t status;
  } cases[] = {
      {"one value for two parameters", {15000.0}, 1, kUcmStartVectorCount},
      {"three values for two parameters", {15000.0, 1500.0, 1.0}, 3, kUcmStartVectorCount},
      {"a negative count", {15000.0, 1500.0}, -1, kUcmStartVectorCount},
      {"a negative variance", {15000.0, -1.0}, 2, kUcmBadStartValue},
      {"a missing value", {kRtMissing, 1500.0}, 2, kUcmBadStartValue},
      {"not a number", {15000.0, nan}, 2, kUcmBadStartValue},
      {"an infinite variance", {inf, 1500.0}, 2, kUcmBadStartValue},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The vector is exactly as long as it says: a read past it shows under the sanitizers.
    std::vector<double> values = c.values;
    UcmEstimates e{};
    EXPECT_EQ(fitFrom(xml, nile, values, c.count, &e), c.status);
  }
}

// The criteria of a worked example: N = 100, d = 13, k = 4, L = -250, so e = 87.
TEST(UcmCriteriaTest, WorkedExampleAndTheUndividedSmallSampleCase) {
  const UcmCriteria c = ucmInformationCriteria(-250.0, 4, 87);
  EXPECT_DOUBLE_EQ(c.aic, 508.0);
  EXPECT_NEAR(c.bic, 500 + 4 * std::log(87.0), 1e-12);
  EXPECT_NEAR(c.aicc, 500 + 2.0 * 87 * 4 / 82, 1e-12);
  EXPECT_NEAR(c.hqic, 500 + 8 * std::log(std::log(87.0)), 1e-12);
  EXPECT_NEAR(c.caic, 500 + 4 * (1 + std::log(87.0)), 1e-12);
  EXPECT_DOUBLE_EQ(ucmInformationCriteria(-250.0, 4, 5).aicc, 500.0 + 2 * 5 * 4);
  EXPECT_TRUE(rtIsMissing(ucmInformationCriteria(kRtMissing, 4, 87).aic));
}

TEST_F(UcmEstimationTest, TooFewObservationsForTheDiffuseElements) {
  int32_t status = 0;
  fit(spec(R"(<Irregular/><Level/><Slope/><Season length="12" type="TRIG"/>)"),
      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, &status);
  EXPECT_NE(status, 0);
}

}  // namespace

namespace {

// A random-walk regression coefficient: the fitted description carries its estimated variance
// (the value a later forecast from the description uses), as the parameter estimates give it.
TEST_F(UcmEstimationTest, RandomInputVarianceIsWrittenBackIntoTheFittedDescription) {
  const std::vector<double> nile = test_support::exampleSeries("nile.csv");
  std::vector<double> x(nile.size()), y = nile;
  for (size_t t = 0; t < x.size(); ++t) {
    x[t] = 1.0 + 0.5 * std::sin(0.3 * double(t));
    y[t] += (200.0 + 4.0 * double(t)) * x[t];  // a slowly moving coefficient
  }
  UcmDescription* d = describe(spec(R"(<UCMSpecTable numIndependent="1"><Input symbol="X"/>
      <Irregular/><Level/></UCMSpecTable>)"));
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->ucm.inputInfo, nullptr);
  d->ucm.inputInfo[0].Random = 1;
  d->ucm.inputInfo[0].variance = kRtMissing;
  d->ucm.nx = 0;
  UcmEstimates e{};
  ASSERT_EQ(ucmEstimate(spanOf(y, x), *d, pool_, optimizer_, nullptr, &e), 0);
  const int32_t at = indexOf(e, kParamRandomInputVariance);
  ASSERT_GE(at, 0);
  ASSERT_NE(e.fitted, nullptr);
  EXPECT_GT(e.estimates[at], 0.0);
  EXPECT_NEAR(e.fitted->ucm.inputInfo[0].variance, e.estimates[at], 1e-9 * e.estimates[at]);
}

// A random spline regressor: its estimated variance reaches the fitted description too (the
// forecast and the coefficient paths are computed from the description, not from the search).
TEST_F(UcmEstimationTest, RandomSplineVarianceIsWrittenBackIntoTheFittedDescription) {
  const std::vector<double> nile = test_support::exampleSeries("nile.csv");
  std::vector<double> x(nile.size()), y = nile;
  for (size_t t = 0; t < x.size(); ++t) {
    x[t] = double(t % 10);
    y[t] += 30.0 * std::sin(0.6 * x[t]) * (1.0 + 0.01 * double(t));
  }
  UcmDescription* d = describe(spec(R"(<UCMSpecTable numIndependent="1"><Input symbol="X"/>
      <Irregular/><Level/></UCMSpecTable>)"));
  ASSERT_NE(d, nullptr);
  UvInputInfo& input = d->ucm.inputInfo[0];
  input.Random = 1;
  input.variance = kRtMissing;
  input.splineType = 1;
  input.degree = 2;
  input.nKnots = 2;
  input.nknotsGiven = 0;
  static double knots[6];
  knots[2] = 3.0;
  knots[3] = 6.0;
  input.knots = knots;
  input.minInput = input.maxInput = kRtMissing;
  d->ucm.nx = 0;
  UcmEstimates e{};
  ASSERT_EQ(ucmEstimate(spanOf(y, x), *d, pool_, optimizer_, nullptr, &e), 0);
  const int32_t at = indexOf(e, kParamRandomSplineVariance);
  ASSERT_GE(at, 0);
  ASSERT_NE(e.fitted, nullptr);
  EXPECT_NEAR(e.fitted->ucm.inputInfo[0].variance, e.estimates[at], 1e-9 * e.estimates[at] + 1e-12);
}

}  // namespace

// Klein's GNP 1920-1936 (17 annual values, R's AER::KleinI): the local level's irregular
// variance goes to zero, and with a random-walk level alone the maximum-likelihood level variance
// (diffuse start) is the mean square of the 16 differences, 24.49125 (numpy: mean(diff(y)**2)).
// The scale is profiled, so every variance is its ratio times the scale: the same series in
// thousandths and in thousands gives the same ratios, and its variances scale by the square of
// the factor (an absolute lower bound on the scale, met only in small units, multiplied the
// level variance of the thousandths by 45).
TEST_F(UcmEstimationTest, LocalLevelVariancesScaleWithTheSquareOfTheUnits) {
  const std::vector<double> gnp = {44.9, 45.6, 50.1, 57.2, 57.1, 61.0, 64.0, 64.4, 64.5,
                                   67.0, 61.2, 53.4, 44.3, 45.1, 49.7, 54.4, 62.7};
  for (const double factor : {1.0, 1e-3, 1e3, 1e-7, 1e7}) {
    std::vector<double> y = gnp;
    for (double& v : y) v *= factor;
    int32_t status = -1;
    const UcmEstimates e = fit(spec(R"(<Irregular/><Level/>)"), y, &status);
    ASSERT_EQ(status, 0) << factor;
    const double square = factor * factor;
    const int32_t level = indexOf(e, kParamLevelVariance);
    const int32_t irregular = indexOf(e, kParamIrregularVariance);
    ASSERT_GE(level, 0);
    ASSERT_GE(irregular, 0);
    EXPECT_NEAR(e.estimates[level] / square, 24.49125, 24.49125 * 1e-5) << factor;
    EXPECT_LT(e.estimates[irregular] / square, 1e-6) << factor;
  }
}

// The Nile local level in four units: R's StructTS(Nile, "level") gives 15099 and 1469.1 (the
// engine's fit above agrees to 2e-4 and 5e-4); in ten-millionths and billionths of the flow
// (variances near 1e-10 and 1e-14) and in ten-millionfold units the variances are these times
// the square of the factor, with the same diffuse element and count of informative observations.
// (A prediction error variance below an absolute 1e-12 counted as zero, so a series in small
// units lost its informative observations.)
TEST_F(UcmEstimationTest, NileLocalLevelIsTheSameFitInEveryUnit) {
  const std::vector<double> nile = test_support::exampleSeries("nile.csv");
  for (const double factor : {1.0, 1e-7, 1e-9, 1e7}) {
    SCOPED_TRACE(factor);
    std::vector<double> y = nile;
    for (double& v : y) v *= factor;
    int32_t status = -1;
    const UcmEstimates e = fit(spec(R"(<Irregular/><Level/>)"), y, &status);
    ASSERT_EQ(status, 0);
    EXPECT_GE(e.run.status, 0);
    const double square = factor * factor;
    const int32_t level = indexOf(e, kParamLevelVariance);
    const int32_t irregular = indexOf(e, kParamIrregularVariance);
    ASSERT_GE(level, 0);
    ASSERT_GE(irregular, 0);
    EXPECT_NEAR(e.estimates[irregular] / square, 15099.0, 15099.0 * 3e-4);
    EXPECT_NEAR(e.estimates[level] / square, 1469.1, 1469.1 * 6e-4);
    EXPECT_EQ(e.diffuseCount, 1);
    EXPECT_EQ(e.effective, 99);
  }
}
