// Moment start values of ARIMA models: MU and the innovation variance of white noise, Yule-Walker
// AR, inverted-autoregression MA, mixed, seasonal and airline models on simulated or classic
// series, the input scale from the cross-covariance at the delay, models outside the accepted
// shape, damping of masked autocorrelations, the MA step itself, and every failure status.
#include "engines/arima/preliminary_estimates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engines/arima/arima_status.h"
#include "runtime/missing.h"
#include "series_input.h"
#include "support/example_data.h"
#include "support/tracking_pool.h"

namespace {

constexpr double M = kRtMissing;
constexpr double kTol = 1e-7;  // the "singular" default

// The reference values below come from python3 runs of the same generators; each
// test's comment gives the lines. Shared part of those scripts:
//   def lcg(seed):
//       s = seed
//       while True:
//           s = (s*1103515245 + 12345) % 2**31
//           yield s/2**31 - 0.5
//   def acov(x, L):   # mean, gamma_0..gamma_L with divisor n
//       n = len(x); m = sum(x)/n; d = [v - m for v in x]
//       return m, [sum(d[t]*d[t+h] for t in range(n-h))/n for h in range(L+1)]
class Lcg {
 public:
  explicit Lcg(uint64_t seed) : state_(seed) {}
  double next() {
    state_ = (state_ * 1103515245u + 12345u) % 2147483648u;
    return static_cast<double>(state_) / 2147483648.0 - 0.5;
  }

 private:
  uint64_t state_;
};

// A factor that owns its lags and coefficients.
struct Factor {
  std::vector<int32_t> lags;
  std::vector<double> values;
  Factor(std::vector<int32_t> l, std::vector<double> v)
      : lags(std::move(l)), values(std::move(v)) {}
};

std::vector<LagFactor> viewsOf(std::vector<Factor>& factors) {
  std::vector<LagFactor> views;
  for (Factor& f : factors) {
    views.push_back({static_cast<int32_t>(f.lags.size()), f.lags.data(), f.values.data()});
  }
  return views;
}

// A model record over owned storage. Factors are given as (lags, coefficients); a missing
// coefficient is M.
struct Model {
  std::vector<Factor> ar;
  std::vector<Factor> ma;
  std::vector<LagFactor> arViews;
  std::vector<LagFactor> maViews;
  std::vector<int32_t> differencingLags;
  DifferenceList differencing{0, 0, nullptr};
  ArimaDependentPart dependent{};
  std::vector<DifferenceList> inputDifferencing;
  std::vector<Factor> inputNum;
  std::vector<Factor> inputDen;
  std::vector<LagFactor> numViews;
  std::vector<LagFactor> denViews;
  std::vector<ArimaInputPart> inputs;
  ArimaModel model{};

  Model(std::vector<Factor> arFactors, std::vector<Factor> maFactors, bool withMean,
        std::vector<int32_t> lags = {})
      : ar(std::move(arFactors)), ma(std::move(maFactors)), differencingLags(std::move(lags)) {
    arViews = viewsOf(ar);
    maViews = viewsOf(ma);
    dependent.noIntercept = withMean ? 0 : 1;
    dependent.mu = M;
    dependent.constValue = 0.0;
    dependent.errorVariance = M;
    dependent.arFactorCount = static_cast<int32_t>(arViews.size());
    dependent.arFactors = arViews.data();
    dependent.maFactorCount = static_cast<int32_t>(maViews.size());
    dependent.maFactors = maViews.data();
    if (!differencingLags.empty()) {
      differencing = {0, static_cast<int32_t>(differencingLags.size()), differencingLags.data()};
      dependent.differencing = &differencing;
    }
    inputs.reserve(4);
    inputDifferencing.reserve(4);
    model = {&dependent, 0, nullptr, nullptr};
  }
  // One input with the given delay and scale, NUM 1 - c B, DEN 1 - d B.
  void addInput(int32_t delay, double scale, double num, double den) {
    inputDifferencing.push_back({delay, 0, nullptr});
    inputNum.emplace_back(std::vector<int32_t>{1}, std::vector<double>{num});
    inputDen.emplace_back(std::vector<int32_t>{1}, std::vector<double>{den});
    numViews = viewsOf(inputNum);
    denViews = viewsOf(inputDen);
    inputs.push_back(ArimaInputPart{});
    for (size_t i = 0; i < inputs.size(); ++i) {
      inputs[i].differencing = &inputDifferencing[i];
      inputs[i].numFactorCount = 1;
      inputs[i].numFactors = &numViews[i];
      inputs[i].denFactorCount = 1;
      inputs[i].denFactors = &denViews[i];
    }
    inputs.back().scale = scale;
    model.inputCount = static_cast<int32_t>(inputs.size());
    model.inputs = inputs.data();
  }
};

using arima_test::Series;
FitSpan spanOf(const Series& s) { return {0, s.record.length, 0, {0, 0}}; }

int32_t estimate(Model& m, Series& s) {
  test_support::TrackingPool pool;
  return armPreliminaryEstimates(&m.model, &s.record, spanOf(s), kTol, pool.pool());
}

void expectNear(double expected, double actual) {
  EXPECT_NEAR(expected, actual, 1e-12 * std::max(1.0, std::fabs(expected)));
}

std::vector<double> logAirline() { return test_support::exampleSeries("airline.csv", true); }

TEST(PreliminaryEstimates, WhiteNoiseWithMeanGetsSampleMeanAndVariance) {
  // By hand: mean 30/6 = 5, deviations -2 0 -1 3 1 -1, gamma_0 = 16/6.
  Model m({}, {}, true);
  Series s({3, 5, 4, 8, 6, 4});
  ASSERT_EQ(estimate(m, s), 0);
  EXPECT_DOUBLE_EQ(m.dependent.mu, 5.0);
  EXPECT_DOUBLE_EQ(m.dependent.constValue, 5.0);
  EXPECT_DOUBLE_EQ(m.dependent.errorVariance, 16.0 / 6.0);
}

TEST(PreliminaryEstimates, AutoregressionOfOrderOneIsLagOneAutocorrelation) {
  // e = lcg(1); z = 0.0; x = []
  // for t in range(200): z = 0.6*z + next(e); x.append(z + 10.0)
  // m, g = acov(x, 2); a = g[1]/g[0]  ->  a, m*(1-a), g[0]-a*g[1], m
  Lcg e(1);
  std::vector<double> x;
  double z = 0.0;
  for (int t = 0; t < 200; ++t) {
    z = 0.6 * z + e.next();
    x.push_back(z + 10.0);
  }
  Model m({Factor({1}, {M})}, {}, true);
  Series s(x);
  ASSERT_EQ(estimate(m, s), 0);
  expectNear(0.6227712371506532, m.ar[0].values[0]);
  expectNear(10.01793773436928, m.dependent.mu);
  expectNear(3.779054257837912, m.dependent.constValue);
  expectNear(0.07396618658528559, m.dependent.errorVariance);
}

TEST(PreliminaryEstimates, AutoregressionIsTheSameInEveryUnit) {
  // The series above times 1e-7 and 1e7: the same coefficient, MU and the constant in the
  // series' units, the variance in their square (the Yule-Walker pivots were refused below an
  // absolute 1e-7, so in small units the coefficient fell back to its fixed start 0.1).
  for (const double scale : {1.0, 1e-7, 1e7}) {
    SCOPED_TRACE(scale);
    Lcg e(1);
    std::vector<double> x;
    double z = 0.0;
    for (int t = 0; t < 200; ++t) {
      z = 0.6 * z + e.next();
      x.push_back((z + 10.0) * scale);
    }
    Model m({Factor({1}, {M})}, {}, true);
    Series s(x);
    ASSERT_EQ(estimate(m, s), 0);
    expectNear(0.6227712371506532, m.ar[0].values[0]);
    expectNear(10.01793773436928, m.dependent.mu / scale);
    expectNear(3.779054257837912, m.dependent.constValue / scale);
    expectNear(0.07396618658528559, m.dependent.errorVariance / (scale * scale));
  }
}

TEST(PreliminaryEstimates, MovingAverageOfOrderOneInvertsTheLagOneAutoregression) {
  // e = lcg(2); prev = next(e); x = []
  // for t in range(200): cur = next(e); x.append(cur - 0.5*prev); prev = cur
  // m, g = acov(x, 2); th = -g[1]/g[0]  ->  th, g[0]/(1+th*th)
  Lcg e(2);
  std::vector<double> x;
  double previous = e.next();
  for (int t = 0; t < 200; ++t) {
    const double current = e.next();
    x.push_back(current - 0.5 * previous);
    previous = current;
  }
  Model m({}, {Factor({1}, {M})}, false);
  Series s(x);
  ASSERT_EQ(estimate(m, s), 0);
  expectNear(0.36586122200040955, m.ma[0].values[0]);
  expectNear(0.08853277095059059, m.dependent.errorVariance);
  EXPECT_TRUE(rtIsMissing(m.dependent.mu));  // no mean term: MU is left alone
}

TEST(PreliminaryEstimates, MixedModelUsesExtendedYuleWalkerAndFilteredMoments) {
  // e = lcg(3); prev = next(e); z = 0.0; x = []
  // for t in range(300): cur = next(e); z = 0.7*z + cur - 0.3*prev; prev = cur; x.append(z+2)
  // m, g = acov(x, 3); a = g[2]/g[1]
  // G0 = g[0]*(1+a*a) - 2*a*g[1]; G1 = g[1]*(1+a*a) - a*g[0] - a*g[2]; th = -G1/G0
  //   ->  a, th, G0/(1+th*th), m*(1-a)
  Lcg e(3);
  std::vector<double> x;
  double previous = e.next();
  double z = 0.0;
  for (int t = 0; t < 300; ++t) {
    const double current = e.next();
    z = 0.7 * z + current - 0.3 * previous;
    previous = current;
    x.push_back(z + 2.0);
  }
  Model m({Factor({1}, {M})}, {Factor({1}, {M})}, true);
  Series s(x);
  ASSERT_EQ(estimate(m, s), 0);
  expectNear(0.7562821223313115, m.ar[0].values[0]);
  expectNear(0.3544873145549245, m.ma[0].values[0]);
  expectNear(0.08666075961102378, m.dependent.errorVariance);
  expectNear(0.48858557981631423, m.dependent.constValue);
}

TEST(PreliminaryEstimates, SeasonalFactorListedFirstIsRecognisedAndScalesTheConstant) {
  // e = lcg(4); z = []; x = []
  // for t in range(240):
  //   v = next(e) + (0.5*z[t-1] if t>=1) + (0.4*z[t-4] if t>=4) - (0.2*z[t-5] if t>=5)
  //   z.append(v); x.append(v + 1.0)
  // m, g = acov(x, 5); a = g[1]/g[0]; A = g[4]/g[0]  ->  a, A, m*(1-a)*(1-A), g[0]-a*g[1]
  Lcg e(4);
  std::vector<double> z;
  std::vector<double> x;
  for (int t = 0; t < 240; ++t) {
    double v = e.next();
    if (t >= 1) v += 0.5 * z[t - 1];
    if (t >= 4) v += 0.4 * z[t - 4];
    if (t >= 5) v -= 0.2 * z[t - 5];
    z.push_back(v);
    x.push_back(v + 1.0);
  }
  Model m({Factor({4}, {M}), Factor({1}, {M})}, {}, true);
  Series s(x);
  ASSERT_EQ(estimate(m, s), 0);
  expectNear(0.35820060021455374, m.ar[0].values[0]);
  expectNear(0.3958950106162045, m.ar[1].values[0]);
  expectNear(0.35484282239546755, m.dependent.constValue);
  expectNear(0.09054492495483069, m.dependent.errorVariance);  // nonseasonal AR only
}

TEST(PreliminaryEstimates, AirlineModelOnLogPassengers) {
  // y = log(passengers); d = (1 - B)(1 - B^12) y, 131 values; m, g = acov(d, 13)
  // th = -g[1]/g[0]; Th = -g[12]/g[0]  ->  th, Th, g[0]/(1+Th*Th)
  const std::vector<double> y = logAirline();
  ASSERT_EQ(y.size(), 144u);
  Model m({}, {Factor({1}, {M}), Factor({12}, {M})}, false, {1, 12});
  Series s(y);
  ASSERT_EQ(estimate(m, s), 0);
  expectNear(0.3411237982983546, m.ma[0].values[0]);
  expectNear(0.3866128596499145, m.ma[1].values[0]);
  // The seasonal MA step ran last; its variance is the start value.
  expectNear(0.0018147672712800099, m.dependent.errorVariance);
}

TEST(PreliminaryEstimates, InputScaleIsCrossCovarianceAtDelayOverInputVariance) {
  // e = lcg(5); x = [next(e)*4.0 + 3.0 for t in range(60)]; f = lcg(6); w = [next(f) ...]
  // y_t = 2*x_(t-2) + 0.3*w_t for t >= 3, missing before: the common span is 3..59.
  // ys = y[3:]; xs = x[3:]; N = 57; centred over N:
  // c2 = sum((xs[t]-mx)*(ys[t+2]-my) for t in range(N-2))/N; vx = sum((v-mx)**2)/N
  //   ->  c2/vx, my
  Lcg e(5);
  Lcg f(6);
  std::vector<double> x;
  std::vector<double> w;
  for (int t = 0; t < 60; ++t) x.push_back(e.next() * 4.0 + 3.0);
  for (int t = 0; t < 60; ++t) w.push_back(f.next());
  std::vector<double> y(60, M);
  for (int t = 3; t < 60; ++t) y[t] = 2.0 * x[t - 2] + 0.3 * w[t];
  Model m({}, {}, true);
  m.addInput(2, M, M, 1.5);
  Series s(y, {x});
  ASSERT_EQ(estimate(m, s), 0);
  expectNear(1.913396341305089, m.inputs[0].scale);
  expectNear(6.199205914343987, m.dependent.mu);
  EXPECT_DOUBLE_EQ(m.inputNum[0].values[0], 0.1);  // no moment covers NUM terms
  // The unstable DEN term is pulled to the boundary: 1.5 -> 0.9999999999.
  EXPECT_NEAR(m.inputDen[0].values[0], 0.9999999999, 1e-15);
}

TEST(PreliminaryEstimates, GivenScaleIsKept) {
  Lcg e(7);
  std::vector<double> x;
  std::vector<double> y;
  for (int t = 0; t < 30; ++t) x.push_back(e.next());
  for (int t = 0; t < 30; ++t) y.push_back(e.next());
  Model m({}, {}, true);
  m.addInput(0, 4.25, 0.3, 0.2);
  Series s(y, {x});
  ASSERT_EQ(estimate(m, s), 0);
  EXPECT_EQ(m.inputs[0].scale, 4.25);
  EXPECT_EQ(m.inputNum[0].values[0], 0.3);
  EXPECT_EQ(m.inputDen[0].values[0], 0.2);
}

TEST(PreliminaryEstimates, ListsOutsideTheShapeKeepTheFixedStartValue) {
  Lcg e(8);
  std::vector<double> x;
  for (int t = 0; t < 80; ++t) x.push_back(e.next() + 3.0);
  const double mean = [&] {
    double sum = 0.0;
    for (double v : x) sum += v;
    return sum / 80.0;
  }();
  struct Case {
    const char* name;
    std::vector<Factor> ar;
    std::vector<Factor> ma;
  };
  std::vector<Case> cases;
  cases.push_back({"MA lags 1 and 3", {Factor({1}, {M})}, {Factor({1, 3}, {M, M})}});
  cases.push_back({"different seasonal periods", {Factor({4}, {M})}, {Factor({12}, {M})}});
  cases.push_back({"three MA factors",
                   {Factor({1}, {M})},
                   {Factor({1}, {M}), Factor({4}, {M}), Factor({8}, {M})}});
  cases.push_back({"two nonseasonal AR factors", {Factor({1}, {M}), Factor({1, 2}, {M, M})}, {}});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model m(std::move(c.ar), std::move(c.ma), true);
    Series s(x);
    ASSERT_EQ(estimate(m, s), 0);
    for (const Factor& f : m.ar) {
      for (double v : f.values) EXPECT_EQ(v, 0.1);
    }
    for (const Factor& f : m.ma) {
      for (double v : f.values) EXPECT_EQ(v, 0.1);
    }
    // The start values did not run: no AR scaling of the constant, no variance.
    expectNear(mean, m.dependent.constValue);
    EXPECT_TRUE(rtIsMissing(m.dependent.errorVariance));
  }
}

TEST(PreliminaryEstimates, GivenCoefficientsAreShrunkUnlessParmSetAndVarianceFallsBack) {
  // Hand: x = 1 3 2 5 4 6, mean 3.5, deviations -2.5 -0.5 -1.5 1.5 0.5 2.5, gamma_0 = 17.5/6.
  const std::vector<double> x{1, 3, 2, 5, 4, 6};
  {
    Model m({Factor({1}, {1.5})}, {}, false);
    m.dependent.arGiven = 1;
    Series s(x);
    ASSERT_EQ(estimate(m, s), 0);
    EXPECT_NEAR(m.ar[0].values[0], 0.9999999999, 1e-15);
    // No AR step ran: the variance is gamma_0.
    EXPECT_DOUBLE_EQ(m.dependent.errorVariance, 17.5 / 6.0);
  }
  {
    Model m({Factor({1}, {1.5})}, {}, false);
    m.dependent.arGiven = 1;
    m.dependent.parmSet = 1;
    Series s(x);
    ASSERT_EQ(estimate(m, s), 0);
    EXPECT_EQ(m.ar[0].values[0], 1.5);
  }
  {
    // Given MA coefficients: no MA step, the variance start value is 1.
    Model m({}, {Factor({1}, {0.4})}, false);
    m.dependent.maGiven = 1;
    Series s(x);
    ASSERT_EQ(estimate(m, s), 0);
    EXPECT_EQ(m.ma[0].values[0], 0.4);
    EXPECT_EQ(m.dependent.errorVariance, 1.0);
  }
}

TEST(PreliminaryEstimates, MaskedAutocorrelationsAreDampedToPositiveDefinite) {
  // Valid positions 0 2 3 5 7 8 10, mean 35/7 = 5, centred 0 4 4 0 -4 -4 0: gamma_0 = 64/7,
  // the lag-1 pairs (2,3) and (7,8) give gamma_1 = 16 (r_1 = 1.75 > 1), the lag-2 pairs all
  // hold a zero: gamma_2 = 0. Positive definiteness of 1, f r_1, 0 needs the second partial
  // correlation f^2 r_1^2 / (1 - f^2 r_1^2) below 1, i.e. f r_1 < 1/sqrt(2); the damped
  // Yule-Walker coefficient is a_1 = f r_1, and the variance gamma_0 - a_1 (a_1 gamma_0).
  // Undamped, a_1 would be shrunk to 0.9999999999 and the variance 64/7 - 16 < 0.
  Model m({Factor({1}, {M})}, {}, false);
  Series s({5, M, 9, 9, M, 5, M, 1, 1, M, 5});
  ASSERT_EQ(estimate(m, s), 0);
  const double a = m.ar[0].values[0];
  EXPECT_GT(a, 0.6);
  EXPECT_LT(a, 1.0 / std::sqrt(2.0));
  expectNear(64.0 / 7.0 * (1.0 - a * a), m.dependent.errorVariance);
  EXPECT_GT(m.dependent.errorVariance, 0.0);
}

TEST(PreliminaryEstimates, MaStepFromAutocovariances) {
  // python3: g = [2.0, 0.8, 0.3]; r1, r2 = 0.4, 0.15
  //   b1 = (r1 - r1*r2)/(1 - r1*r1); b2 = (r2 - r1*r1)/(1 - r1*r1)   (Yule-Walker of order 2)
  //   t1 = -b1; t2 = -b2 + t1*b1; variance = 2.0/(1 + t1*t1 + t2*t2)
  double packed[6];
  double gamma[3] = {2.0, 0.8, 0.3};
  double filtered[3];
  char flags[3];
  int32_t lags[2];
  double work[armMaFromAutocovWorkDoubles(2)];
  double a[1] = {7.0};
  double theta[3] = {};
  double variance = 0.0;
  armMaFromAutocov(kTol, 0, 2, packed, gamma, filtered, flags, lags, work, a, theta, &variance);
  EXPECT_EQ(a[0], -1.0);
  EXPECT_EQ(theta[0], -1.0);
  expectNear(-0.4047619047619048, theta[1]);
  expectNear(-0.15192743764172337, theta[2]);
  expectNear(1.6850418431566645, variance);
  EXPECT_EQ(gamma[0], 2.0);  // without an AR filter the moments are copied unchanged
  EXPECT_EQ(filtered[2], 0.3);

  // With the AR filter a_1 = 0.5, by hand: G0 = 2(1.25) - 2(0.5)(0.8) = 1.7,
  // G1 = 0.8(1.25) - 0.5(2) - 0.5(0.3) = -0.15; theta_1 = 0.15/1.7, variance 1.7/(1+theta_1^2).
  double gamma2[3] = {2.0, 0.8, 0.3};
  double a2[2] = {0.0, 0.5};
  armMaFromAutocov(kTol, 1, 1, packed, gamma2, filtered, flags, lags, work, a2, theta, &variance);
  expectNear(1.7, gamma2[0]);
  expectNear(-0.15, gamma2[1]);
  expectNear(1.7, filtered[0]);
  expectNear(0.15 / 1.7, theta[1]);
  expectNear(1.7 / (1.0 + (0.15 / 1.7) * (0.15 / 1.7)), variance);
}

TEST(PreliminaryEstimates, FailureStatuses) {
  Lcg e(9);
  std::vector<double> noise;
  for (int t = 0; t < 40; ++t) noise.push_back(e.next());
  const std::vector<double> ten(noise.begin(), noise.begin() + 10);
  std::vector<double> early(40, M);  // valid at 0..19 only
  std::vector<double> late(40, M);   // valid at 20..39 only
  for (int t = 0; t < 20; ++t) early[t] = noise[t];
  for (int t = 20; t < 40; ++t) late[t] = noise[t];

  {
    SCOPED_TRACE("10-value span, input delay 9");
    Model m({}, {}, true);
    m.addInput(9, M, M, M);
    Series s(ten, {ten});
    EXPECT_EQ(estimate(m, s), 2101);
  }
  {
    SCOPED_TRACE("constant dependent");
    Model m({}, {}, true);
    Series s(std::vector<double>(12, 4.0));
    EXPECT_EQ(estimate(m, s), 2102);
  }
  {
    SCOPED_TRACE("constant input");
    Model m({}, {}, true);
    m.addInput(0, M, M, M);
    Series s(noise, {std::vector<double>(40, 2.0)});
    EXPECT_EQ(estimate(m, s), 2102);
  }
  {
    SCOPED_TRACE("input does not overlap");
    Model m({}, {}, true);
    m.addInput(0, M, M, M);
    Series s(early, {late});
    EXPECT_EQ(estimate(m, s), 2503);
  }
  {
    SCOPED_TRACE("input entirely missing");
    Model m({}, {}, true);
    m.addInput(0, M, M, M);
    Series s(noise, {std::vector<double>(40, M)});
    EXPECT_EQ(estimate(m, s), 2503);
  }
  {
    SCOPED_TRACE("model names an input the series lacks");
    Model m({}, {}, true);
    m.addInput(0, M, M, M);
    Series s(noise);
    EXPECT_EQ(estimate(m, s), 2503);
  }
  {
    SCOPED_TRACE("too few values for the seasonal lags");
    Model m({}, {Factor({12}, {M})}, false);
    Series s(std::vector<double>(noise.begin(), noise.begin() + 13));
    EXPECT_EQ(estimate(m, s), 2501);
  }
  {
    SCOPED_TRACE("empty span and all-missing dependent");
    Model m({}, {}, true);
    Series s(noise);
    test_support::TrackingPool pool;
    EXPECT_EQ(armPreliminaryEstimates(&m.model, &s.record, {5, 5, 0, {0, 0}}, kTol, pool.pool()),
              2101);
    Series missing(std::vector<double>(8, M));
    EXPECT_EQ(estimate(m, missing), 2101);
    EXPECT_EQ(armPreliminaryEstimates(nullptr, &s.record, spanOf(s), kTol, pool.pool()), 2101);
  }
}

TEST(PreliminaryEstimates, EveryRefusedAllocationReportsOutOfMemory) {
  Lcg e(10);
  std::vector<double> x;
  std::vector<double> y;
  for (int t = 0; t < 60; ++t) x.push_back(e.next());
  for (int t = 0; t < 60; ++t) y.push_back(e.next() + (t >= 1 ? x[t - 1] : 0.0));
  int32_t status = -1;
  int64_t budget = 0;
  for (; budget < 200 && status != 0; ++budget) {
    Model m({Factor({1}, {M})}, {Factor({1}, {M}), Factor({4}, {M})}, true);
    m.addInput(1, M, M, 0.2);
    Series s(y, {x});
    test_support::TrackingPool pool(nullptr, budget);
    status = armPreliminaryEstimates(&m.model, &s.record, spanOf(s), kTol, pool.pool());
    if (status != 0) {
      EXPECT_EQ(status, 1101) << "budget " << budget;
    }
  }
  EXPECT_EQ(status, 0);
  EXPECT_GT(budget, 5);  // several allocations were refused in turn before success
}

}  // namespace

namespace {

TEST(PreliminaryEstimates, ConstancyIsJudgedInTheSeriesOwnUnits) {
  // The white noise above in three units: MU scales with the data and the variance with its
  // square (by hand: mean 5 s, gamma_0 = 16/6 s^2), at 1e-7 as at 1 and 1e7. A constant series
  // is refused at every scale, an exact one and a differenced trend whose differences are
  // equal but for the rounding of its values; so is a constant input.
  for (const double scale : {1.0, 1e-7, 1e7}) {
    SCOPED_TRACE(scale);
    std::vector<double> noise{3, 5, 4, 8, 6, 4};
    for (double& v : noise) v *= scale;
    {
      Model m({}, {}, true);
      Series s(noise);
      ASSERT_EQ(estimate(m, s), 0);
      EXPECT_NEAR(m.dependent.mu, 5.0 * scale, 1e-14 * 5.0 * scale);
      EXPECT_NEAR(m.dependent.errorVariance, 16.0 / 6.0 * scale * scale,
                  1e-14 * 16.0 / 6.0 * scale * scale);
    }
    {
      Model m({}, {}, true);
      Series s(std::vector<double>(12, 4.0 * scale));
      EXPECT_EQ(estimate(m, s), kArmStatusConstantSeries);
    }
    {
      std::vector<double> trend;
      for (int t = 0; t < 40; ++t) trend.push_back(scale * (0.1 + 0.7 * t));
      Model m({}, {}, true, {1});
      Series s(trend);
      EXPECT_EQ(estimate(m, s), kArmStatusConstantSeries);
    }
    {
      Model m({}, {}, true);
      m.addInput(0, M, M, M);
      std::vector<double> y(noise);
      y.insert(y.end(), noise.begin(), noise.end());
      Series s(y, {std::vector<double>(12, 2.0 * scale)});
      EXPECT_EQ(estimate(m, s), kArmStatusConstantSeries);
    }
  }
}

}  // namespace
