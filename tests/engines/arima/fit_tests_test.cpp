// The t tests of an ARIMA fit: each parameter's p-value is the two-sided tail of Student's t with
// N - k degrees of freedom at its t value for CLS and ULS, and of the standard normal for ML.
// Checked on an AR(2) with a mean fitted to the Nile series, against a Student t tail written
// here from its closed form and checked on scipy, against a least-squares fit in scipy (CLS),
// and against R's exact maximum likelihood (ML).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engines/arima/iterative_fit.h"
#include "runtime/missing.h"
#include "support/example_data.h"
#include "support/owned_factor.h"
#include "support/tracking_pool.h"

namespace {

using test_support::OwnedFactor;

// Two-sided tail P(|T| > t) of Student's t with df (a positive integer) degrees of freedom, from
// the finite series of the distribution function (Abramowitz and Stegun 26.7.3 and 26.7.4) with
// theta = atan(|t| / sqrt(df)): the complement of the finite sum is the tail of the binomial
// series sum_j a_j cos^2j = 1 / sin (even df) or of sum_j b_j cos^(2j+1) = (pi/2 - theta) / sin
// (odd df), so it is summed directly without cancellation, however small it is.
double studentTwoSidedTail(double t, int df) {
  const double theta = std::atan(std::fabs(t) / std::sqrt(static_cast<double>(df)));
  const double s = std::sin(theta);
  const double c2 = std::cos(theta) * std::cos(theta);
  const bool even = df % 2 == 0;
  // The first term of the tail: j = df / 2 (even) or (df - 1) / 2 (odd).
  const int first = even ? df / 2 : (df - 1) / 2;
  double term = even ? 1.0 : std::cos(theta);
  for (int j = 1; j <= first; ++j) {
    term *= even ? (2.0 * j - 1.0) / (2.0 * j) * c2 : (2.0 * j) / (2.0 * j + 1.0) * c2;
  }
  double sum = 0.0;
  for (int j = first + 1; term > 1e-18 * sum && j < 100000000; ++j) {
    sum += term;
    term *= even ? (2.0 * j - 1.0) / (2.0 * j) * c2 : (2.0 * j) / (2.0 * j + 1.0) * c2;
  }
  return even ? s * sum : 2.0 / std::numbers::pi * s * sum;
}

// Two-sided tail of the standard normal.
double normalTwoSidedTail(double t) { return std::erfc(std::fabs(t) / std::numbers::sqrt2); }

TEST(FitTTests, StudentTailAgreesWithScipy) {
  // tests/engines/arima/fit_tests_reference.py: 2 scipy.stats.t.sf(t, df), scipy 1.10.1.
  const struct {
    double t;
    int df;
    double p;
  } cases[] = {
      {0.5, 1, 0.7048327646991336},       {2.0, 2, 0.1835034190722739},
      {1.3, 3, 0.28446750872789694},      {1.8985, 97, 0.06060271411024294},
      {1.8985, 96, 0.06063375239159732},  {1.8985, 98, 0.06057231068866414},
      {4.118, 97, 8.038534876995488e-05}, {26.13, 97, 1.0802542925326186e-45},
      {0.05, 40, 0.9603712327211243},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(studentTwoSidedTail(c.t, c.df), c.p, 1e-12 * c.p) << c.t << ", " << c.df;
    EXPECT_NEAR(studentTwoSidedTail(-c.t, c.df), c.p, 1e-12 * c.p) << -c.t << ", " << c.df;
  }
}

// An AR(2) with a mean, (1 - phi_1 B - phi_2 B^2)(y_t - mu) = e_t, over the Nile series.
struct ArTwoFit {
  std::vector<double> y = test_support::exampleSeries("nile.csv");
  std::vector<uint8_t> mask;
  std::vector<OwnedFactor> ar{{{1, 2}, {0.3, 0.1}}};
  std::vector<LagFactor> arViews = test_support::views(ar);
  ArimaDependentPart dependent{};
  ArimaModel model{};
  ArimaSeriesSet set{};
  ArimaParameterList list{};
  ArimaFitResult* result = nullptr;
  test_support::TrackingPool pool;

  // The value at `missing` (when not negative) is removed and masked out.
  explicit ArTwoFit(int missing = -1) {
    double mean = 0.0;
    for (double v : y) mean += v / static_cast<double>(y.size());
    if (missing >= 0) {
      y[static_cast<size_t>(missing)] = kRtMissing;
      mask.assign(y.size(), 1);
      mask[static_cast<size_t>(missing)] = 0;
      set.dependentMask = mask.data();
      set.combinedMask = mask.data();
    }
    dependent.noIntercept = 0;
    dependent.mu = mean;
    dependent.errorVariance = kRtMissing;
    dependent.arFactorCount = 1;
    dependent.arFactors = arViews.data();
    model = {&dependent, 0, nullptr, nullptr};
    set.length = n();
    set.dependent = y.data();
  }
  int32_t n() const { return static_cast<int32_t>(y.size()); }

  // Fits by the method and returns the estimates (parameters mu, phi_1, phi_2).
  ArimaEstimates& run(int32_t method) {
    ArimaxEstimation options{};
    options.method = method;
    options.maxIter = 50;
    options.delta = 0.001;
    options.converge = 1.1e-8;
    options.singular = 1e-7;
    EXPECT_EQ(armParameterList(&dependent, 0, nullptr, pool.pool(), &list), kArmStatusOk);
    EXPECT_EQ(armCreateFitResult(pool.pool(), &model, n(), list.count, &result), kArmStatusOk);
    ArimaFitStatistics statistics{};
    EXPECT_EQ(
        armIterativeFit(&model, &set, {0, n(), 0}, options, list, pool.pool(), result, &statistics),
        kArmStatusOk);
    EXPECT_EQ(statistics.method,
              method == kArimaxMethodMl ? 1 : (method == kArimaxMethodUls ? 2 : 0));
    return *result->estimates;
  }
};

// Each row's p-value against the tail of the method's own reference distribution at the row's
// own t value: Student's t with N - k degrees of freedom for CLS and ULS (k = 3; N counts the
// valid positions only, 100 or 99 with one masked out), the normal for ML. The rows span |t|
// from about 1.9 (p near 0.06) to 26 (p near 1e-45), where a degree of freedom more or less, the
// normal in place of t, or a one-sided tail moves p far beyond the tolerance.
TEST(FitTTests, EachMethodsPValuesFollowItsReferenceDistribution) {
  const struct {
    int32_t method;
    int missing;  // the masked position, or -1
    int df;       // 0: the normal
    const char* name;
  } cases[] = {
      {kArimaxMethodCls, -1, 97, "CLS"},
      {kArimaxMethodCls, 99, 96, "CLS without the last value"},  // CLS needs no gap before it
      {kArimaxMethodUls, -1, 97, "ULS"},
      {kArimaxMethodUls, 50, 96, "ULS with a gap"},
      {kArimaxMethodMl, -1, 0, "ML"},
      {kArimaxMethodMl, 50, 0, "ML with a gap"},
  };
  for (const auto& m : cases) {
    ArTwoFit fit(m.missing);
    const ArimaEstimates& e = fit.run(m.method);
    ASSERT_EQ(e.parameterCount, 3) << m.name;
    EXPECT_FALSE(e.warningFlags & (kArmFitSingular | kArmFitUnstable)) << m.name;
    bool moderate = false;  // some row has a p-value where the tails differ most
    for (int j = 0; j < 3; ++j) {
      const double t = e.tValues[j];
      ASSERT_FALSE(rtIsMissing(t)) << m.name << " row " << j;
      EXPECT_NEAR(t, e.estimates[j] / e.standardErrors[j], 1e-12 * std::fabs(t));
      const double expected = m.df == 0 ? normalTwoSidedTail(t) : studentTwoSidedTail(t, m.df);
      EXPECT_NEAR(e.pValues[j], expected, 1e-9 * expected) << m.name << " row " << j;
      moderate = moderate || (e.pValues[j] > 0.01 && e.pValues[j] < 0.2);
    }
    EXPECT_TRUE(moderate) << m.name;
  }
}

// CLS against scipy's least squares on the conditional residuals (zero pre-sample):
// tests/engines/arima/fit_tests_reference.py. The covariance comes from the cross products at the
// start of the last iteration, which the converged fit leaves within about 1e-7 of the optimum.
TEST(FitTTests, ClsOnTheNileSeriesMatchesLeastSquares) {
  ArTwoFit fit;
  const ArimaEstimates& e = fit.run(kArimaxMethodCls);
  const double estimate[] = {924.8400953584737, 0.41120170349218504, 0.19108019482746816};
  const double standardError[] = {35.394475232509635, 0.09985431217463228, 0.10064707741904408};
  const double t[] = {26.12950437273366, 4.11801648358507, 1.898517072998611};
  const double p[] = {1.0819984934202718e-45, 8.038046007631317e-05, 0.060600440439461285};
  // p moves by about t^2 times the relative error of t in relative terms.
  const double pTolerance[] = {2e-3, 2e-5, 2e-6};
  for (int j = 0; j < 3; ++j) {
    EXPECT_NEAR(e.estimates[j], estimate[j], 1e-6 * std::fabs(estimate[j])) << j;
    EXPECT_NEAR(e.standardErrors[j], standardError[j], 1e-6 * standardError[j]) << j;
    EXPECT_NEAR(e.tValues[j], t[j], 1e-6 * t[j]) << j;
    EXPECT_NEAR(e.pValues[j], p[j], pTolerance[j] * p[j]) << j;
  }
  EXPECT_NEAR(fit.dependent.errorVariance, 21101.809460662218, 1e-7 * 21101.809460662218);
}

// ML against R 4.x: arima(nile, order = c(2, 0, 0), method = "ML", include.mean = TRUE,
// optim.control = list(reltol = 1e-14, maxit = 1000)) gives ar1 0.409632851130, ar2
// 0.198682810237, intercept 919.839753777142 and log likelihood -637.98127273837 (statsmodels
// 0.13.5 ARIMA(nile, order=(2, 0, 0), trend='c').fit(method='innovations_mle') agrees to 1e-6).
// The fit's derivative columns are forward differences with the step 0.001, so its fixed point
// lies about 1e-5 from the exact optimum in the coefficients; the log likelihood there is 5e-9
// below the maximum (the exact AR(2) likelihood evaluated in python3 at the fit's estimates).
TEST(FitTTests, MlEstimatesMatchR) {
  ArTwoFit fit;
  const ArimaEstimates& e = fit.run(kArimaxMethodMl);
  EXPECT_NEAR(e.estimates[0], 919.839753777142, 1e-6 * 919.839753777142);
  EXPECT_NEAR(e.estimates[1], 0.409632851130, 3e-5);
  EXPECT_NEAR(e.estimates[2], 0.198682810237, 3e-5);
  EXPECT_NEAR(fit.result->summary->logLikelihood, -637.98127273837, 1e-7);
}

}  // namespace
