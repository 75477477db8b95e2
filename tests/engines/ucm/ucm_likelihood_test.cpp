// The likelihood of UCMs built from UCMSpec documents against statsmodels' exact diffuse Kalman
// filter (ucm_likelihood_reference.py prints the values and says how each model is set up):
// a local level on the Nile, level, slope and trigonometric season on the log airline series,
// level and a damped stochastic cycle on log10 lynx, and level, AR(1) and a regressor (the
// seat-belt law) on the log UK driver deaths. statsmodels counts -0.5 log 2 pi for every
// observation, the diffuse likelihood here for the observations less the b diffuse elements,
// hence + 0.5 b log 2 pi.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "engines/ucm/likelihood_gradient.h"
#include "support/example_data.h"
#include "ucm_model_fixture.h"

namespace {

const double kHalfLogTwoPi = 0.5 * std::log(2.0 * std::numbers::pi);

class UcmLikelihoodTest : public ucmtest::ModelTest {
 protected:
  // The log likelihood of the model at the description's values, and its diffuse count.
  double logLikelihood(const std::string& xml, const std::vector<double>& y,
                       const std::vector<double>& rows, int32_t* diffuse) {
    UcmDescription* d = describe(xml);
    if (d == nullptr) return 0.0;
    UcmStateSpace* s = buildForValues(d, y, rows);
    if (s == nullptr) return 0.0;
    double objective = 0.0;
    EXPECT_EQ(ucmLikelihood(s->model, &objective), 0);
    *diffuse = s->model.layoutDiffuseCount;
    return ucmLastLogLikelihood(s->model);
  }
};

std::string spec(const std::string& body) {
  return R"(<UCMSpec version="1" name="m">)" + body + "</UCMSpec>";
}

TEST_F(UcmLikelihoodTest, NileLocalLevel) {
  int32_t b = 0;
  const double ll = logLikelihood(
      spec(R"(<Irregular initialVariance="15099"/><Level initialVariance="1469.1"/>)"),
      test_support::exampleSeries("nile.csv"), {}, &b);
  EXPECT_EQ(b, 1);
  EXPECT_NEAR(ll, -633.464563648879 + b * kHalfLogTwoPi, 1e-8);
}

// Without an irregular the first observation fixes the level exactly; the likelihood is that of
// the first differences, -0.5 n log 2 pi - 0.5 sum (log q + d_t^2 / q) (statsmodels agrees:
// tests/statespace/zero_variance_reference.py). With a slope and no level disturbance the first
// two observations fix the level and the slope, and the second differences remain.
TEST_F(UcmLikelihoodTest, NileWithoutIrregular) {
  int32_t b = 0;
  const double ll = logLikelihood(spec(R"(<Level initialVariance="1469.1"/>)"),
                                  test_support::exampleSeries("nile.csv"), {}, &b);
  EXPECT_EQ(b, 1);
  EXPECT_NEAR(ll, -1396.219624998074 + b * kHalfLogTwoPi, 1e-8);
  const double trend = logLikelihood(
      spec(R"(<Level initialVariance="0" fixedVariance="1"/><Slope initialVariance="30"/>)"),
      test_support::exampleSeries("nile.csv"), {}, &b);
  EXPECT_EQ(b, 2);
  EXPECT_NEAR(trend, -129680.8525250219 + b * kHalfLogTwoPi, 1e-6);
}

TEST_F(UcmLikelihoodTest, AirlineLevelSlopeAndTrigonometricSeason) {
  int32_t b = 0;
  const double ll =
      logLikelihood(spec(R"(<Irregular initialVariance="1.3e-4"/><Level initialVariance="7e-4"/>
              <Slope initialVariance="1e-6"/>
              <Season length="12" type="TRIG" initialVariance="6.4e-5"/>)"),
                    test_support::exampleSeries("airline.csv", true), {}, &b);
  EXPECT_EQ(b, 13);
  EXPECT_NEAR(ll, 153.533772171285 + b * kHalfLogTwoPi, 1e-8);
}

// The reference is the 50-digit Kalman filter of the reference script (statsmodels' exact
// diffuse filter agrees with it to 4e-9).
TEST_F(UcmLikelihoodTest, LynxLevelAndDampedCycle) {
  std::vector<double> lynx = test_support::exampleSeries("lynx.csv");
  for (double& v : lynx) v = std::log10(v);
  int32_t b = 0;
  const double ll =
      logLikelihood(spec(R"(<Irregular initialVariance="0.05"/><Level initialVariance="0.001"/>
              <Cycle nCycles="1"><CycleTerm index="0" period="9.5" dampingFactor="0.85"
                                            initialVariance="0.03"/></Cycle>)"),
                    lynx, {}, &b);
  EXPECT_EQ(b, 1);
  EXPECT_NEAR(ll, -34.8896686411865231 + b * kHalfLogTwoPi, 1e-9);
}

TEST_F(UcmLikelihoodTest, DriverDeathsLevelAutoregressionAndRegressor) {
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
  // The law column: 0 before February 1983 (row 169), 1 from then on.
  std::vector<double> law(deaths.size(), 0.0);
  for (size_t t = 169; t < law.size(); ++t) law[t] = 1.0;
  int32_t b = 0;
  const double ll = logLikelihood(spec(R"(<UCMSpecTable numIndependent="1"><Input symbol="LAW"/>
              <Irregular initialVariance="0.002"/><Level initialVariance="0.0005"/>
              <Autoregression dampingFactor="0.6" initialVariance="0.003"/></UCMSpecTable>)"),
                                  deaths, law, &b);
  EXPECT_EQ(b, 2);
  EXPECT_NEAR(ll, 94.2012957734289 + b * kHalfLogTwoPi, 1e-9);
}

}  // namespace

namespace {

// The dependent-lag form: log10 lynx with y_t = z_t alpha_t + 0.5 y_(t-1), the irregular
// carried in the state, with and without a regressor (whose value makes z vary in time). The
// reference starts the dependent value diffuse; the first observation then identifies it
// exactly. (The same value by a 60-digit Kalman filter with the diffuse states at variance
// 1e40 for the model without the regressor: -92.57024981186349873.)
TEST_F(UcmLikelihoodTest, DependentLagForm) {
  std::vector<double> lynx = test_support::exampleSeries("lynx.csv");
  for (double& v : lynx) v = std::log10(v);
  std::vector<double> x;
  for (size_t t = 0; t < lynx.size(); ++t) x.push_back(std::sin(0.7 * double(t)));
  const std::string lags = R"(<Irregular initialVariance="0.05"/><Level initialVariance="0.001"/>
      <DependentLags numFactors="1"><Filter index="0" df="1">
        <FilterTerm index="0" degree="1" coefficient="0.5"/></Filter></DependentLags>)";
  int32_t b = 0;
  const double ll = logLikelihood(spec(lags), lynx, {}, &b);
  EXPECT_EQ(b, 2);
  EXPECT_NEAR(ll, -92.5702498118635 + b * kHalfLogTwoPi, 1e-9);
  const double withInput = logLikelihood(
      spec(R"(<UCMSpecTable numIndependent="1">)" + lags + "</UCMSpecTable>"), lynx, x, &b);
  EXPECT_EQ(b, 3);
  EXPECT_NEAR(withInput, -94.3733538839348 + b * kHalfLogTwoPi, 1e-9);
}

}  // namespace

namespace {

// The first 192 months of the UK driver deaths (the counts, unlogged).
std::vector<double> driverDeaths() {
  std::vector<double> deaths;
  std::ifstream in(std::string(TM_TEST_DATA_DIR) + "/../../examples/data/ukdriverdeaths.csv");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line) && deaths.size() < 192) {
    const size_t first = line.find(',');
    deaths.push_back(std::stod(line.substr(first + 1, line.find(',', first + 1))));
  }
  return deaths;
}

// Models with several diffuse elements whose irregular variance approaches zero: the prediction
// error variance of the early observations is then tiny next to what the diffuse effects add,
// and the likelihood the estimation optimizes must still equal the exact diffuse one. Values
// from near_zero_irregular_reference.py (statsmodels 0.13.5 exact diffuse filter, + 0.5 b log 2
// pi). The variances are fixed so that the model is built as for estimation without a profiled
// scale and the irregular variance enters as written.
TEST_F(UcmLikelihoodTest, NearZeroIrregularWithSeveralDiffuseElements) {
  struct Case {
    const char* components;  // with %g for the irregular variance
    double irregular;
    double expected;
  };
  const char* block = R"(<Level initialVariance="40269.3" fixedVariance="1"/>
      <Slope initialVariance="0" fixedVariance="1"/>
      <BlockSeason length="4" blocksize="3" offset="2" initialVariance="0" fixedVariance="1"/>)";
  const char* dummy = R"(<Level initialVariance="606.9" fixedVariance="1"/>
      <Slope initialVariance="0" fixedVariance="1"/>
      <Season length="12" type="DUMMY" initialVariance="5.7" fixedVariance="1"/>)";
  const char* trig = R"(<Level initialVariance="606.9" fixedVariance="1"/>
      <Slope initialVariance="0" fixedVariance="1"/>
      <Season length="12" type="TRIG" initialVariance="5.7" fixedVariance="1"/>)";
  const Case cases[] = {
      {block, 1.0, -1289.2407162893533},  {block, 1e-1, -1289.241604972658},
      {dummy, 1.0, -606.0840923640258},   {trig, 1e-1, -642.3421139384674},
      {block, 1e-2, -1289.2416938597985}, {block, 1e-3, -1289.241702748701},
      {block, 1e-4, -1289.241703637593},  {block, 1e-5, -1289.2417037264822},
      {block, 1e-6, -1289.2417037353712}, {block, 1e-8, -1289.241703736349},
      {block, 0.0, -1289.2417037363589},  {dummy, 1e-2, -605.9488934099794},
      {dummy, 1e-4, -605.9475392110385},  {dummy, 1e-6, -605.9475256688277},
      {dummy, 1e-8, -605.9475255334055},  {dummy, 0.0, -605.9475255320376},
      {trig, 1e-2, -642.3345149471895},   {trig, 1e-4, -642.333678970454},
      {trig, 1e-6, -642.3336706105989},   {trig, 1e-8, -642.3336705270003},
      {trig, 0.0, -642.3336705261559},
  };
  const std::vector<double> deaths = driverDeaths();
  ASSERT_EQ(deaths.size(), 192u);
  const std::vector<double> passengers = test_support::exampleSeries("airline.csv");
  for (const Case& c : cases) {
    char irregular[96];
    std::snprintf(irregular, sizeof irregular,
                  R"(<Irregular initialVariance="%.17g" fixedVariance="1"/>)", c.irregular);
    UcmDescription* d = describe(spec(std::string(irregular) + c.components));
    ASSERT_NE(d, nullptr);
    UcmStateSpace* s = buildForEstimation(d, c.components == block ? deaths : passengers);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->model.scaleProfiled, 0);
    double objective = 0.0;
    EXPECT_EQ(ucmLikelihood(s->model, &objective), 0);
    const int32_t b = s->model.layoutDiffuseCount;
    const double ll = ucmLastLogLikelihood(s->model);
    EXPECT_EQ(b, c.components == block ? 5 : 13);
    EXPECT_NEAR(ll, c.expected + b * kHalfLogTwoPi, 1e-6 * std::fabs(c.expected))
        << c.components << " irregular " << c.irregular;
  }
}

}  // namespace
