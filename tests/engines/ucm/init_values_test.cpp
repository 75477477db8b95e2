// Tests of the start values from the data (references by numpy in init_values_reference.py):
// cycle frequencies from periodogram peaks (log10 lynx: about ten years; a generated cycle of
// eleven years standing in for yearly sunspots, which the data folders do not hold), variances
// as shares of the residual variance, the periodogram's length rule and the failures.
#include "engines/ucm/init_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engines/ucm/state_space_build.h"
#include "engines/ucm/ucm_status.h"
#include "runtime/missing.h"
#include "support/example_data.h"
#include "ucm_model_fixture.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

std::string spec(const std::string& body) {
  return R"(<UCMSpec version="1" name="m">)" + body + "</UCMSpec>";
}

std::string cycles(int32_t count) {
  std::string out = R"(<Cycle nCycles=")" + std::to_string(count) + R"(">)";
  for (int32_t i = 0; i < count; ++i)
    out += R"(<CycleTerm index=")" + std::to_string(i) + R"(" initialVariance="0.1"/>)";
  return out + "</Cycle>";
}

// The generator of init_values_reference.py: an eleven-year cycle with a deterministic
// disturbance.
std::vector<double> elevenYearCycle(int32_t n) {
  std::vector<double> y;
  for (int32_t t = 0; t < n; ++t)
    y.push_back(50 + 40 * std::sin(kTwoPi * t / 11) + 15 * (double((t * 7919) % 101) / 101 - 0.5));
  return y;
}

class InitValuesTest : public ucmtest::ModelTest {
 protected:
  int32_t start(UcmDescription* d, const std::vector<double>& y,
                const std::vector<double>& rows = {}) {
    const UcmSpan& span = spanOf(y, rows);
    UcmStateSpace* s = newStateSpace();
    EXPECT_EQ(ucmPrepareDesign(span, d->ucm, pool_, *s, 0), 0);
    return ucmInitValues(d->ucm, span, s->design, nullptr, pool_);
  }
};

TEST_F(InitValuesTest, PeriodogramLength) {
  for (auto [n, N] : {std::pair{300, 256},
                      {3000, 512},
                      {101, 100},
                      {114, 114},
                      {255, 254},
                      {256, 256},
                      {4096, 1024}}) {
    EXPECT_EQ(ucmPeriodogramLength(n), N) << n;
  }
}

// log10 lynx without its level: the largest ordinate is j = 12 of N = 114 (a period of 9.5
// years); a second cycle takes the next largest at least four indexes away (j = 3), a third
// the next one far enough from that (j = 10).
TEST_F(InitValuesTest, LynxCyclesComeFromThePeriodogramPeaks) {
  std::vector<double> lynx = test_support::exampleSeries("lynx.csv");
  for (double& v : lynx) v = std::log10(v);
  UcmDescription* one = describe(spec("<Level/>" + cycles(1)));
  ASSERT_EQ(start(one, lynx), 0);
  EXPECT_NEAR(one->ucm.Cycle[0].lambda, kTwoPi * 12 / 114, 1e-15);
  EXPECT_NEAR(kTwoPi / one->ucm.Cycle[0].lambda, 9.5, 1e-12);
  EXPECT_EQ(one->ucm.Cycle[0].rho, 0.9);

  UcmDescription* three = describe(spec("<Level/>" + cycles(3)));
  ASSERT_EQ(start(three, lynx), 0);
  const int32_t expected[3] = {12, 3, 10};
  for (int32_t c = 0; c < 3; ++c)
    EXPECT_NEAR(three->ucm.Cycle[c].lambda, kTwoPi * expected[c] / 114, 1e-15) << c;
}

// 300 values of an eleven-year cycle: N = 256, peak at j = 23 (a period of 11.13 years); the
// second cycle skips the neighbours 24, 22 and 25 and takes j = 104.
TEST_F(InitValuesTest, ElevenYearCycle) {
  UcmDescription* d = describe(spec("<Level/>" + cycles(2)));
  ASSERT_EQ(start(d, elevenYearCycle(300)), 0);
  EXPECT_NEAR(d->ucm.Cycle[0].lambda, kTwoPi * 23 / 256, 1e-15);
  EXPECT_NEAR(d->ucm.Cycle[1].lambda, kTwoPi * 104 / 256, 1e-15);
}

// A strong slow movement puts the peak at j = 1: the cycles take the periods N (c + 1) / (C + 2).
TEST_F(InitValuesTest, SlowPeakSpreadsThePeriods) {
  std::vector<double> y;
  for (int32_t t = 0; t < 100; ++t)
    y.push_back(std::sin(kTwoPi * t / 100.0) * 10.0 + 0.01 * (t % 3));
  UcmDescription* d = describe(spec(cycles(2)));
  ASSERT_EQ(start(d, y), 0);
  EXPECT_NEAR(d->ucm.Cycle[0].lambda, kTwoPi / (100.0 / 4), 1e-15);
  EXPECT_NEAR(d->ucm.Cycle[1].lambda, kTwoPi / (2 * 100.0 / 4), 1e-15);
}

// Variances as shares of V, the variance of the Nile without its mean (numpy: 28351.5675):
// irregular 0.8 V, level 0.3 V; given values stay.
TEST_F(InitValuesTest, VarianceShares) {
  UcmDescription* d = describe(spec(R"(<Irregular/><Level/>)"));
  ASSERT_EQ(start(d, test_support::exampleSeries("nile.csv")), 0);
  EXPECT_NEAR(d->ucm.Irregular.variance, 0.8 * 28351.567499999994, 1e-8);
  EXPECT_NEAR(d->ucm.Level.variance, 0.3 * 28351.567499999994, 1e-8);
  UcmDescription* given = describe(spec(R"(<Irregular initialVariance="7"/><Level/>)"));
  ASSERT_EQ(start(given, test_support::exampleSeries("nile.csv")), 0);
  EXPECT_EQ(given->ucm.Irregular.variance, 7.0);
}

TEST_F(InitValuesTest, ShortAndUnusableSeries) {
  // Twelve observations with a season of twelve: Z = 1, the season's variance 0.5.
  std::vector<double> twelve;
  for (int32_t t = 0; t < 12; ++t) twelve.push_back(std::sin(t) + 0.1 * t);
  UcmDescription* season = describe(spec(R"(<Level/><Season length="12"/>)"));
  ASSERT_EQ(start(season, twelve), 0);
  EXPECT_EQ(season->ucm.Season[0].variance, 0.5);
  // A constant series: nothing is written.
  UcmDescription* constant = describe(spec(R"(<Irregular/><Level/>)"));
  EXPECT_EQ(start(constant, std::vector<double>(20, 3.0)), kUcmUnusableSeries);
  EXPECT_TRUE(rtIsMissing(constant->ucm.Irregular.variance));
  // Three observations with a cycle.
  UcmDescription* cycle = describe(spec("<Level/>" + cycles(1)));
  EXPECT_EQ(start(cycle, {1.0, 2.0, 4.0}), kUcmTooFewObservations);
}

// The start values and the unusable-series test in three units: the Nile's shares of V (numpy
// 28351.5675) scale with the square of the factor, also where 0.8 V falls below the floor of
// the start variances in ordinary units (1e-6); a constant series is unusable at every scale,
// an exact one and one whose values differ only by the rounding of their arithmetic; values
// varying by units about 1e9 are not constant in any unit.
TEST_F(InitValuesTest, StartValuesAndConstancyInEveryUnit) {
  const std::vector<double> nile = test_support::exampleSeries("nile.csv");
  bool roundingSeen = false;
  for (const double factor : {1.0, 1e-7, 1e7}) {
    SCOPED_TRACE(factor);
    std::vector<double> y = nile;
    for (double& v : y) v *= factor;
    const double square = factor * factor;
    UcmDescription* d = describe(spec(R"(<Irregular/><Level/>)"));
    ASSERT_EQ(start(d, y), 0);
    EXPECT_NEAR(d->ucm.Irregular.variance / square, 0.8 * 28351.567499999994, 1e-8);
    EXPECT_NEAR(d->ucm.Level.variance / square, 0.3 * 28351.567499999994, 1e-8);

    UcmDescription* constant = describe(spec(R"(<Irregular/><Level/>)"));
    EXPECT_EQ(start(constant, std::vector<double>(20, 3.3 * factor)), kUcmUnusableSeries);
    std::vector<double> rounded;
    for (int32_t t = 0; t < 20; ++t)
      rounded.push_back((3.3 * factor + 0.1 * factor * t) - 0.1 * factor * t);
    for (double v : rounded) roundingSeen = roundingSeen || v != rounded[0];
    UcmDescription* nearly = describe(spec(R"(<Irregular/><Level/>)"));
    EXPECT_EQ(start(nearly, rounded), kUcmUnusableSeries);
    std::vector<double> large;
    for (int32_t t = 0; t < 20; ++t) large.push_back((1e9 + (t * 7) % 5) * factor);
    UcmDescription* varying = describe(spec(R"(<Irregular/><Level/>)"));
    EXPECT_EQ(start(varying, large), 0);
  }
  EXPECT_TRUE(roundingSeen);  // the rounded series is not an exactly constant one
}

// A build of components whose exact-fit check passed before over the same span skips it and
// nothing else: the line 10 + 2t (an irregular, level and slope fit it exactly) is refused only
// when the check is made, the constant series (no variance) either way, and the Nile's start
// values are the same with and without the check.
TEST_F(InitValuesTest, ExactFitCheckPassedBeforeIsNotMadeAgain) {
  auto startWith = [&](UcmDescription* d, const std::vector<double>& y, UcmExactFitCheck check) {
    const UcmSpan& span = spanOf(y, {});
    UcmStateSpace* s = newStateSpace();
    EXPECT_EQ(ucmPrepareDesign(span, d->ucm, pool_, *s, 0), 0);
    return ucmInitValues(d->ucm, span, s->design, nullptr, pool_, check);
  };
  const std::string trend = spec(R"(<Irregular/><Level/><Slope/>)");
  std::vector<double> line;
  for (int32_t t = 0; t < 40; ++t) line.push_back(10.0 + 2.0 * t);
  EXPECT_EQ(startWith(describe(trend), line, UcmExactFitCheck::kMake), kUcmUnusableSeries);
  EXPECT_EQ(startWith(describe(trend), line, UcmExactFitCheck::kPassed), 0);
  const std::vector<double> constant(20, 3.3);
  EXPECT_EQ(startWith(describe(trend), constant, UcmExactFitCheck::kPassed), kUcmUnusableSeries);
  const std::vector<double> nile = test_support::exampleSeries("nile.csv");
  UcmDescription* made = describe(trend);
  UcmDescription* skipped = describe(trend);
  ASSERT_EQ(startWith(made, nile, UcmExactFitCheck::kMake), 0);
  ASSERT_EQ(startWith(skipped, nile, UcmExactFitCheck::kPassed), 0);
  EXPECT_EQ(made->ucm.Irregular.variance, skipped->ucm.Irregular.variance);
  EXPECT_EQ(made->ucm.Level.variance, skipped->ucm.Level.variance);
  EXPECT_EQ(made->ucm.Slope.variance, skipped->ucm.Slope.variance);
}

// Least-squares start values of dependent lags on log10 lynx without its mean (numpy's lstsq
// and scipy's least_squares in dep_lag_start_reference.py): one group with lags 1 and 2 and
// an input (a linear problem), and the product (1 - a B)(1 - b B^10) (a nonlinear one). The
// given coefficients are replaced; the irregular's start comes from the residuals over t >= L.
TEST_F(InitValuesTest, DependentLagLeastSquares) {
  std::vector<double> lynx = test_support::exampleSeries("lynx.csv");
  for (double& v : lynx) v = std::log10(v);
  std::vector<double> input;
  for (size_t t = 0; t < lynx.size(); ++t) input.push_back(std::sin(0.7 * double(t)));
  struct Case {
    std::string lags;
    bool withInput;
    std::vector<double> coefficients;
    double irregular;
  };
  const std::vector<Case> cases = {
      {R"(<DependentLags numFactors="1"><Filter index="0" df="2">
            <FilterTerm index="0" degree="1" coefficient="0.1"/>
            <FilterTerm index="1" degree="2" coefficient="0.1"/></Filter></DependentLags>)",
       true,
       {1.38249954, -0.73728808},
       0.040955713420721414},
      {R"(<DependentLags numFactors="2">
            <Filter index="0" df="1"><FilterTerm index="0" degree="1" coefficient="0.1"/></Filter>
            <Filter index="1" df="1"><FilterTerm index="0" degree="10" coefficient="0.1"/>
            </Filter></DependentLags>)",
       false,
       {0.82917821, 0.71037375},
       0.04630007537277936},
  };
  for (const Case& c : cases) {
    const std::string body = "<Irregular/><Level/>" + c.lags;
    UcmDescription* d = describe(spec(
        c.withInput ? R"(<UCMSpecTable numIndependent="1">)" + body + "</UCMSpecTable>" : body));
    ASSERT_NE(d, nullptr);
    d->ucm.estimation.depLagStart = 1;
    ASSERT_EQ(start(d, lynx, c.withInput ? input : std::vector<double>{}), 0) << c.lags;
    std::vector<double> got;
    for (int32_t f = 0; f < d->ucm.Deplags.nfactor; ++f)
      for (int32_t j = 0; j < d->ucm.Deplags.filt[f].termCount; ++j)
        got.push_back(d->ucm.Deplags.filt[f].coefficients[j]);
    ASSERT_EQ(got.size(), c.coefficients.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.coefficients[i], 1e-7) << c.lags;
    EXPECT_NEAR(d->ucm.Irregular.variance, c.irregular, 1e-10) << c.lags;
  }
  // Without the switch the given coefficients stay.
  UcmDescription* kept = describe(spec("<Irregular/><Level/>" + cases[1].lags));
  ASSERT_EQ(start(kept, lynx), 0);
  EXPECT_EQ(kept->ucm.Deplags.filt[1].coefficients[0], 0.1);
  // More coefficients than the observations after the lags can determine.
  UcmDescription* tooShort = describe(spec("<Irregular/><Level/>" + cases[1].lags));
  tooShort->ucm.estimation.depLagStart = 1;
  EXPECT_EQ(start(tooShort, std::vector<double>(lynx.begin(), lynx.begin() + 13)),
            kUcmDepLagStartFailed);
}

}  // namespace
