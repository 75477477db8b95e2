// The analytic gradient of the objective against central differences of the objective itself,
// for every parameter of every component kind through its transform: variances under each of
// the three variance transforms with and without the profiled scale, cycle damping factors and
// frequencies (order 1 and 2, stationary or not), autoregression, dummy, trigonometric,
// harmonic-list and block seasons, random-walk regression groups (inputs, spline inputs,
// spline seasons), the irregular's ARMA coefficients carried as partial autocorrelations, and
// dependent-lag coefficients.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engines/ucm/likelihood_gradient.h"
#include "runtime/missing.h"
#include "support/example_data.h"
#include "ucm_model_fixture.h"

namespace {

std::string spec(const std::string& body) {
  return R"(<UCMSpec version="1" name="m">)" + body + "</UCMSpec>";
}

std::vector<double> airlineWithGaps() {
  std::vector<double> y = test_support::exampleSeries("airline.csv", true);
  for (int t : {5, 30, 31, 77, 140}) y[static_cast<size_t>(t)] = kRtMissing;
  return y;
}

std::vector<double> log10Lynx() {
  std::vector<double> y = test_support::exampleSeries("lynx.csv");
  for (double& v : y) v = std::log10(v);
  return y;
}

class UcmGradientTest : public ucmtest::ModelTest {
 protected:
  // Builds the model for estimation, moves its free values off their starts by `shift` and
  // compares the analytic gradient with central differences of fourth order. The diffuse part
  // of a deviance is a difference of terms that cancel (the sum of squares less the diffuse
  // adjustment), so the steps stay large enough not to difference its rounding. Every model is
  // profiled unless said otherwise: the irregular's variance is the scale and has no entry.
  void check(const std::string& name, UcmDescription* d, const std::vector<double>& y,
             const std::vector<double>& rows = {}, double shift = 0.05, int32_t expectedCount = -1,
             double tolerance = 2e-6) {
    SCOPED_TRACE(name);
    ASSERT_NE(d, nullptr);
    UcmStateSpace* s = buildForEstimation(d, y, rows);
    ASSERT_NE(s, nullptr);
    WorkModel& m = s->model;
    const int32_t k = m.paramCount;
    if (expectedCount >= 0) {
      EXPECT_EQ(k, expectedCount);
    }
    ASSERT_GT(k, 0);
    for (int32_t j = 0; j < k; ++j) {
      const double shifted = m.freeParams[j] + shift * (j % 2 == 0 ? 1.0 : -0.7);
      m.freeParams[j] = std::min(std::max(shifted, m.freeLower[j]), m.freeUpper[j]);
    }
    const std::vector<double> theta(m.freeParams, m.freeParams + k);
    std::vector<double> gradient(static_cast<size_t>(k), 0.0);
    double objective = 0.0;
    ASSERT_EQ(ucmLikelihoodGradient(m, &objective, gradient.data()), 0);
    double plain = 0.0;
    ASSERT_EQ(ucmLikelihood(m, &plain), 0);
    EXPECT_NEAR(objective, plain, 1e-9 * std::max(1.0, std::fabs(plain)));
    for (int32_t j = 0; j < k; ++j) {
      auto at = [&](double value) {
        std::copy(theta.begin(), theta.end(), m.freeParams);
        m.freeParams[j] = value;
        double f = 0.0;
        EXPECT_EQ(ucmLikelihood(m, &f), 0);
        return f;
      };
      // Fourth-order central differences at two steps: a large one that rounding cannot reach
      // and a smaller one for parameters whose higher derivatives are large; the analytic
      // value must agree with one of them or with the smoothed slope below.
      auto numericAt = [&](double relative) {
        const double h = relative * (theta[j] != 0.0 ? std::fabs(theta[j]) : 1.0);
        return (8.0 * (at(theta[j] + h) - at(theta[j] - h)) -
                (at(theta[j] + 2 * h) - at(theta[j] - 2 * h))) /
               (12.0 * h);
      };
      // Where the objective's rounding is large (many diffuse elements), a least-squares slope
      // over forty points: the odd part of a quartic through f(theta + x_i) - f(theta - x_i),
      // x_i = i h / 20, whose rounding averages out where any one difference keeps it.
      auto smoothedAt = [&](double relative) {
        const double h = relative * (theta[j] != 0.0 ? std::fabs(theta[j]) : 1.0);
        double s2 = 0, s4 = 0, s6 = 0, sd1 = 0, sd3 = 0;
        for (int i = 1; i <= 20; ++i) {
          const double x = h * i / 20.0;
          const double d = 0.5 * (at(theta[j] + x) - at(theta[j] - x));
          s2 += x * x;
          s4 += x * x * x * x;
          s6 += x * x * x * x * x * x;
          sd1 += d * x;
          sd3 += d * x * x * x;
        }
        return (sd1 * s6 - sd3 * s4) / (s2 * s6 - s4 * s4);
      };
      double numeric = numericAt(1e-2);
      for (double candidate : {numericAt(2e-3), smoothedAt(2e-2)}) {
        if (std::fabs(gradient[j] - candidate) < std::fabs(gradient[j] - numeric)) {
          numeric = candidate;
        }
      }
      EXPECT_NEAR(gradient[j], numeric, tolerance * std::fabs(numeric) + 1e-6)
          << "parameter " << j << " kind " << m.paramInfo[j].kind;
    }
    std::copy(theta.begin(), theta.end(), m.freeParams);
  }
};

TEST_F(UcmGradientTest, VariancesUnderEachTransformWithAndWithoutTheScale) {
  const std::string body = R"(<Irregular initialVariance="1.3e-4"/><Level initialVariance="7e-4"/>
      <Slope initialVariance="1e-5"/><Season length="12" type="TRIG" initialVariance="6.4e-5"/>)";
  for (int32_t transform : {0, 1, 2}) {
    for (int32_t profile : {0, 1}) {
      UcmDescription* d = describe(spec(body));
      d->ucm.estimation.varianceTransform = static_cast<uint8_t>(transform);
      d->ucm.estimation.noProfile = 1;
      d->ucm.PROFILE = profile;
      // Identity and square transforms move variances by their own size: small shifts.
      const double shift = transform == 2 ? 0.1 : (transform == 1 ? 1e-3 : 1e-6);
      check("trigonometric season, transform " + std::to_string(transform) + ", profile " +
                std::to_string(profile),
            d, airlineWithGaps(), {}, shift, profile ? 3 : 4);
    }
  }
  UcmDescription* dummy = describe(spec(R"(<Irregular/><Level/><Slope/><Season length="12"/>)"));
  check("dummy season, start values from the data", dummy, airlineWithGaps());
}

// Without an irregular the first observations fix diffuse states exactly (their prediction
// error variance is zero); the gradient follows the substitution they make. The level and
// slope variances under the log transform, not profiled.
TEST_F(UcmGradientTest, ModelsWithoutIrregular) {
  const std::vector<double> nile = test_support::exampleSeries("nile.csv");
  for (const char* body : {R"(<Level initialVariance="1469.1"/>)",
                           R"(<Level initialVariance="1000"/><Slope initialVariance="30"/>)"}) {
    UcmDescription* d = describe(spec(body));
    ASSERT_NE(d, nullptr);
    d->ucm.estimation.noProfile = 1;
    d->ucm.PROFILE = 0;
    check(body, d, nile);
  }
  UcmDescription* season = describe(spec(R"(<Level initialVariance="7e-4"/>
      <Season length="12" type="TRIG" initialVariance="6.4e-5"/>)"));
  ASSERT_NE(season, nullptr);
  season->ucm.estimation.noProfile = 1;
  season->ucm.PROFILE = 0;
  check("level and trigonometric season", season, airlineWithGaps());
}

TEST_F(UcmGradientTest, CyclesOfOrderOneAndTwo) {
  const std::string body = R"(<Irregular initialVariance="0.05"/><Level initialVariance="0.001"/>
      <Cycle nCycles="1"><CycleTerm index="0" period="9.5" dampingFactor="0.85"
                                    initialVariance="0.03"/></Cycle>)";
  check("stationary cycle", describe(spec(body)), log10Lynx(), {}, 0.05, 4);
  for (int32_t order : {2, 3}) {
    UcmDescription* higher = describe(spec(body));
    higher->ucm.Cycle[0].order = order;
    check("stationary cycle of order " + std::to_string(order), higher, log10Lynx(), {}, 0.05, 4);
  }
  // A cycle that is not stationary starts diffuse; its damping factor moves only T.
  for (int32_t order : {1, 2}) {
    UcmDescription* open = describe(spec(body));
    open->ucm.Cycle[0].stationary = 0;
    open->ucm.Cycle[0].order = order;
    check("cycle that is not stationary, order " + std::to_string(order), open, log10Lynx(), {},
          0.05, 4);
  }
}

TEST_F(UcmGradientTest, AutoregressionStationaryOrNot) {
  const std::string body = R"(<Irregular initialVariance="0.02"/><Level initialVariance="0.002"/>
      <Autoregression dampingFactor="0.6" initialVariance="0.01"/>)";
  check("stationary autoregression", describe(spec(body)), log10Lynx(), {}, 0.05, 3);
  UcmDescription* open = describe(spec(body));
  open->ucm.Autoreg.stationary = 0;
  check("autoregression that is not stationary", open, log10Lynx(), {}, 0.05, 3);
}

// The derivative products of the parameters that move T go through pair lists made once per
// pass, and each parameter's dQ is added through the list of its entries that are not zero;
// they must add the very products the walk over the sparse rows adds, in its order: the
// gradient is the same to the bit with the lists and without them (the search's path, and so
// the model a diagnosis picks, depends on every bit).
TEST_F(UcmGradientTest, PairListsGiveTheBitsOfTheWalkedProducts) {
  const std::string body = R"(<Irregular initialVariance="0.02"/><Level initialVariance="0.002"/>
      <Slope initialVariance="1e-4"/><Autoregression dampingFactor="0.6" initialVariance="0.01"/>
      <Cycle nCycles="2"><CycleTerm index="0" period="9.5" dampingFactor="0.85"
          initialVariance="0.03"/><CycleTerm index="1" period="4" dampingFactor="0.7"
          initialVariance="0.01"/></Cycle>)";
  UcmDescription* d = describe(spec(body));
  ASSERT_NE(d, nullptr);
  UcmStateSpace* s = buildForEstimation(d, log10Lynx(), {});
  ASSERT_NE(s, nullptr);
  WorkModel& m = s->model;
  const int32_t k = m.paramCount;
  ASSERT_GT(m.derivativePairs.capacity, 0);
  ASSERT_GT(m.derivativePairs.covarianceCapacity, 0);
  std::vector<double> listed(static_cast<size_t>(k)), walked(static_cast<size_t>(k));
  double withLists = 0.0, withoutLists = 0.0;
  ASSERT_EQ(ucmLikelihoodGradient(m, &withLists, listed.data()), 0);
  m.derivativePairs.capacity = 0;
  m.derivativePairs.covarianceCapacity = 0;
  ASSERT_EQ(ucmLikelihoodGradient(m, &withoutLists, walked.data()), 0);
  EXPECT_EQ(withLists, withoutLists);
  int32_t moving = 0;
  for (int32_t j = 0; j < k; ++j) {
    moving += m.elementKinds[j] != 0 ? 1 : 0;
    EXPECT_EQ(listed[j], walked[j]) << "parameter " << j << " kind " << m.paramInfo[j].kind;
  }
  EXPECT_EQ(moving, 5);  // two damping factors, two frequencies, the autoregression's
}

TEST_F(UcmGradientTest, HarmonicListAndBlockSeasons) {
  UcmDescription* d = describe(spec(R"(<Irregular initialVariance="1e-4"/>
      <Level initialVariance="5e-4"/>
      <BlockSeason length="4" blocksize="3" offset="1" type="TRIG" initialVariance="3e-5"/>
      <BlockSeason length="3" blocksize="4" offset="2" initialVariance="2e-5"/>)"));
  static int32_t harmonics[2] = {1, 6};
  static UvTrSeason season{};
  season = UvTrSeason{};
  season.slength = 12;
  season.variance = 5e-5;
  season.nharm = 2;
  season.harm = harmonics;
  d->ucm.TrSeason = &season;
  d->ucm.ntrseason = 1;
  check("harmonic list and block seasons", d, airlineWithGaps(), {}, 0.05, 4);
}

// Random-walk regression coefficients: a random input, a random spline input and a random
// spline season, each group with its own variance, beside a fixed input.
TEST_F(UcmGradientTest, RandomWalkRegressionGroups) {
  const std::vector<double> y = airlineWithGaps();
  const int32_t n = static_cast<int32_t>(y.size());
  std::vector<double> rows;
  for (int32_t t = 0; t < n; ++t) {
    rows.push_back(std::sin(0.3 * t));        // fixed input
    rows.push_back(std::cos(0.9 * t) + 1.0);  // random input
    rows.push_back(double((t * 7) % 31));     // spline input
  }
  UcmDescription* d = describe(spec(R"(<UCMSpecTable numIndependent="3">
      <Irregular initialVariance="1e-4"/><Level initialVariance="5e-4"/></UCMSpecTable>)"));
  UvInputInfo* inputs = d->ucm.inputInfo;
  inputs[1].Random = 1;
  inputs[1].variance = 1e-5;
  inputs[2].Random = 1;
  inputs[2].variance = 2e-5;
  inputs[2].splineType = 1;
  inputs[2].degree = 2;
  inputs[2].nKnots = 2;
  inputs[2].knots = doubles({0, 0, 10.0, 20.0, 0, 0});
  inputs[2].minInput = inputs[2].maxInput = kRtMissing;
  UvSplineSeason& season = splineSeason(d->ucm);
  season.variance = 3e-5;
  // Twelve diffuse elements identified by the first twelve rows of these columns: the
  // objective's diffuse part carries rounding of relative size 1e-6, which the numeric
  // derivatives see at every step.
  check("regression groups", d, y, rows, 0.05, 4, 1e-5);
}

// The irregular's ARMA part: coefficients carried as partial autocorrelations, with the
// Jacobian of the Durbin-Levinson recursion in the chain rule.
TEST_F(UcmGradientTest, IrregularArmaCoefficients) {
  const std::vector<double> lynx = log10Lynx();
  struct Case {
    const char* name;
    int32_t p, sp, q, sq, season;
  };
  const Case cases[] = {{"AR(1)", 1, 0, 0, 0, 1},
                        {"AR(2)", 2, 0, 0, 0, 1},
                        {"MA(1)", 0, 0, 1, 0, 1},
                        {"ARMA(1,1) with seasonal AR(1) and MA(1) of period 4", 1, 1, 1, 1, 4},
                        {"seasonal MA(1) alone", 0, 0, 0, 1, 3}};
  for (const Case& c : cases) {
    UcmDescription* d = describe(spec(R"(<Irregular initialVariance="0.05"/>
        <Level initialVariance="0.002"/>)"));
    UvIrregular& r = d->ucm.Irregular;
    r.p = c.p;
    r.sp = c.sp;
    r.q = c.q;
    r.sq = c.sq;
    r.smult = c.season;
    auto factors = [&](int32_t order, int32_t seasonal, int32_t period, double first) {
      std::vector<std::pair<std::vector<int32_t>, std::vector<double>>> list;
      if (order > 0) {
        std::vector<int32_t> lags;
        std::vector<double> values;
        for (int32_t l = 1; l <= order; ++l) {
          lags.push_back(l);
          values.push_back(first / l);
        }
        list.push_back({lags, values});
      }
      if (seasonal > 0) list.push_back({{period}, {0.3}});
      UvFilter* out = nullptr;
      if (list.size() == 1) out = filters({list[0]});
      if (list.size() == 2) out = filters({list[0], list[1]});
      return std::make_pair(out, int32_t(list.size()));
    };
    std::tie(r.arPoly, r.narfact) = factors(c.p, c.sp, c.season, 0.5);
    std::tie(r.maPoly, r.nmafact) = factors(c.q, c.sq, c.season, -0.4);
    check(c.name, d, lynx, {}, 0.05, 1 + c.p + c.sp + c.q + c.sq);
  }
}

// Dependent lags: the dependent value is a state; two lag groups, the irregular in the state.
TEST_F(UcmGradientTest, DependentLagCoefficients) {
  UcmDescription* d = describe(spec(R"(<Irregular initialVariance="0.03"/>
      <Level initialVariance="0.001"/>
      <DependentLags numFactors="2">
        <Filter index="0" df="2"><FilterTerm index="0" degree="1" coefficient="0.4"/>
                                 <FilterTerm index="1" degree="2" coefficient="-0.2"/></Filter>
        <Filter index="1" df="1"><FilterTerm index="0" degree="4" coefficient="0.15"/></Filter>
      </DependentLags>)"));
  ASSERT_NE(d, nullptr);
  d->ucm.estimation.depLagProfile = 1;
  check("dependent lags", d, log10Lynx(), {}, 0.05, 4);
  // Not profiled: the irregular's variance, carried in the state as white noise, is a
  // parameter whose derivative of P* is 1 at its state.
  d = describe(spec(R"(<Irregular initialVariance="0.03"/><Level initialVariance="0.001"/>
      <DependentLags numFactors="1"><Filter index="0" df="1">
        <FilterTerm index="0" degree="1" coefficient="0.4"/></Filter></DependentLags>)"));
  d->ucm.estimation.noProfile = 1;
  d->ucm.estimation.depLagProfile = 1;
  check("dependent lags, irregular variance free", d, log10Lynx(), {}, 0.05, 3);
  // A regressor and a cycle make the component loading and the dependent rows vary in time.
  const std::vector<double> lynx = log10Lynx();
  std::vector<double> x;
  for (size_t t = 0; t < lynx.size(); ++t) x.push_back(std::sin(0.7 * double(t)));
  d = describe(spec(R"(<UCMSpecTable numIndependent="1"><Irregular initialVariance="0.03"/>
      <Level initialVariance="0.001"/>
      <Cycle nCycles="1"><CycleTerm index="0" period="9.5" dampingFactor="0.8"
                                    initialVariance="0.02"/></Cycle>
      <DependentLags numFactors="1"><Filter index="0" df="1">
        <FilterTerm index="0" degree="1" coefficient="0.4"/></Filter></DependentLags>
      </UCMSpecTable>)"));
  d->ucm.estimation.depLagProfile = 1;
  check("dependent lags with a regressor and a cycle", d, lynx, x, 0.05, 5);
}

// The smoother-score method: for models whose free parameters only scale variances of
// components that start diffuse (the irregular's variance the profiled scale), one filter
// pass and one smoother pass give the gradient, which must agree with central differences and
// with the derivative filter's. Models with other parameters keep the derivative filter.
TEST_F(UcmGradientTest, SmootherScoreMethod) {
  const std::vector<double> y = airlineWithGaps();
  const int32_t n = static_cast<int32_t>(y.size());
  std::vector<double> rows;
  for (int32_t t = 0; t < n; ++t) rows.push_back(std::cos(0.9 * t) + 1.0);
  struct Case {
    const char* name;
    std::string body;
    bool randomInput;
  };
  const Case cases[] = {
      {"level, slope and trigonometric season",
       R"(<Irregular initialVariance="1.3e-4"/><Level initialVariance="7e-4"/>
          <Slope initialVariance="1e-5"/><Season length="12" type="TRIG" initialVariance="6.4e-5"/>)",
       false},
      {"level and dummy season",
       R"(<Irregular initialVariance="1.3e-4"/><Level initialVariance="7e-4"/>
          <Season length="12" initialVariance="6.4e-5"/>)",
       false},
      {"level and a random-walk input",
       R"(<UCMSpecTable numIndependent="1"><Irregular initialVariance="1e-4"/>
          <Level initialVariance="5e-4"/></UCMSpecTable>)",
       true},
      // The first observation fixes diffuse states exactly.
      {"level and trigonometric season without irregular",
       R"(<Level initialVariance="7e-4"/>
          <Season length="12" type="TRIG" initialVariance="6.4e-5"/>)",
       false},
  };
  for (const Case& c : cases) {
    auto describeCase = [&](int32_t smoother) {
      UcmDescription* d = describe(spec(c.body));
      if (c.randomInput) {
        d->ucm.inputInfo[0].Random = 1;
        d->ucm.inputInfo[0].variance = 1e-5;
      }
      d->ucm.estimation.smootherScore = smoother;
      return d;
    };
    const std::vector<double> caseRows = c.randomInput ? rows : std::vector<double>{};
    check(std::string(c.name) + ", smoother score", describeCase(1), y, caseRows);
    std::vector<double> gradients[2];
    for (int32_t smoother : {0, 1}) {
      UcmStateSpace* s = buildForEstimation(describeCase(smoother), y, caseRows);
      ASSERT_NE(s, nullptr);
      WorkModel& m = s->model;
      EXPECT_EQ(m.smootherScoreMethod, smoother) << c.name;
      for (int32_t j = 0; j < m.paramCount; ++j) m.freeParams[j] += 0.05 * (j % 2 ? -0.7 : 1.0);
      gradients[smoother].assign(size_t(m.paramCount), 0.0);
      double objective = 0.0;
      ASSERT_EQ(ucmLikelihoodGradient(m, &objective, gradients[smoother].data()), 0);
    }
    ASSERT_EQ(gradients[0].size(), gradients[1].size());
    for (size_t j = 0; j < gradients[0].size(); ++j)
      EXPECT_NEAR(gradients[1][j], gradients[0][j], 1e-6 * std::fabs(gradients[0][j]) + 1e-8)
          << c.name << " parameter " << j;
  }
  // A cycle's damping and frequency move T: the derivative filter stays.
  UcmDescription* cycle = describe(spec(R"(<Irregular initialVariance="0.05"/>
      <Level initialVariance="0.001"/><Cycle nCycles="1"><CycleTerm index="0" period="9.5"
      dampingFactor="0.85" initialVariance="0.03"/></Cycle>)"));
  cycle->ucm.estimation.smootherScore = 1;
  UcmStateSpace* s = buildForEstimation(cycle, log10Lynx());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->model.smootherScoreMethod, 0);
}

}  // namespace
