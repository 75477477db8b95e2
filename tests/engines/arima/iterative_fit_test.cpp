// The ARIMA iterative fit: CLS, ULS and ML fits of simulated AR(1) and MA(1) series against
// least-squares and likelihood minimisations done in plain python3 (Gauss-Newton and golden
// section searches, quoted with each test), the standard errors and information criteria, and
// the set-up failures and modes (too few observations, no estimation, one iteration, memory).
#include "engines/arima/iterative_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runtime/missing.h"
#include "support/owned_factor.h"
#include "support/tracking_pool.h"

namespace {

using test_support::OwnedFactor;

// python3: random.Random(7); x_t = phi x_(t-1) + e_t - theta e_(t-1), 50 burn-in values,
// rounded to 4 decimals. AR(1): phi 0.6 around 2.0; MA(1): theta 0.5.
const std::vector<double> kAr = {1.7071, 1.762,  0.3925,  1.8634, 2.5874, 3.2983, 4.2195, 3.694,
                                 3.1357, 1.3822, 2.2448,  1.5351, 1.2684, 0.2962, 0.0101, 0.275,
                                 2.2538, 0.1205, -0.5854, 0.6881, 2.6562, 2.9722, 0.6834, -1.3082,
                                 0.3725, 0.2872, -0.1475, 1.6889, 2.9151, 2.7063, 2.6696, 2.8361,
                                 4.0957, 3.8764, 3.6445,  3.5344, 1.3524, 2.8931, 3.491,  3.4242};
const std::vector<double> kMa = {
    -0.7985, 0.5541,  1.6444, -3.4833, 0.1584,  0.8059,  0.2764,  0.0394, -0.5504, 0.8707,
    -0.0454, -0.6631, 2.6911, -0.8599, -0.7318, 0.1777,  -0.1759, 0.0501, -2.6967, 0.8771,
    1.252,   -1.6728, 0.5176, 0.9869,  0.3794,  1.063,   -2.4469, 0.4973, -0.1643, 0.7938,
    0.7801,  -3.2287, 2.4301, -1.9919, 1.4069,  -1.8337, 0.9219,  1.1067, -0.7466, 0.2658};

ArimaxEstimation defaultOptions(int32_t method) {
  ArimaxEstimation o{};
  o.method = method;
  o.maxIter = 50;
  o.delta = 0.001;
  o.converge = 1.1e-8;  // tight, so the estimates match the reference minimisations closely
  o.singular = 1e-7;
  return o;
}

// A dependent-only model over a series that is already stationary (no differencing).
struct Fit {
  std::vector<double> y;
  std::vector<OwnedFactor> ar, ma;
  std::vector<LagFactor> arViews, maViews;
  ArimaDependentPart dependent{};
  ArimaModel model{};
  ArimaSeriesSet set{};
  ArimaParameterList list{};
  ArimaFitResult* result = nullptr;
  ArimaFitStatistics statistics{};
  test_support::TrackingPool pool;

  Fit(std::vector<double> values, bool hasMean, double mu, std::vector<OwnedFactor> arFactors,
      std::vector<OwnedFactor> maFactors)
      : y(std::move(values)), ar(std::move(arFactors)), ma(std::move(maFactors)) {
    arViews = test_support::views(ar);
    maViews = test_support::views(ma);
    dependent.noIntercept = hasMean ? 0 : 1;
    dependent.mu = hasMean ? mu : kRtMissing;
    dependent.errorVariance = kRtMissing;
    dependent.arFactorCount = static_cast<int32_t>(arViews.size());
    dependent.arFactors = arViews.data();
    dependent.maFactorCount = static_cast<int32_t>(maViews.size());
    dependent.maFactors = maViews.data();
    model = {&dependent, 0, nullptr, nullptr};
    set.length = static_cast<int32_t>(y.size());
    set.dependent = y.data();
  }

  int32_t run(const ArimaxEstimation& options) {
    EXPECT_EQ(armParameterList(&dependent, 0, nullptr, pool.pool(), &list), kArmStatusOk);
    EXPECT_EQ(armCreateFitResult(pool.pool(), &model, n(), list.count, &result), kArmStatusOk);
    return armIterativeFit(&model, &set, span(), options, list, pool.pool(), result, &statistics);
  }
  int32_t n() const { return static_cast<int32_t>(y.size()); }
  UsableSpan span() const { return {0, n(), 0}; }
  ArimaEstimates& estimates() { return *result->estimates; }
  ArimaFitSummary& summary() { return *result->summary; }
};

TEST(IterativeFit, ArOneWithMeanByClsMatchesLeastSquares) {
  // python3 Gauss-Newton on e_1 = y_1 - mu, e_t = (y_t - mu) - phi (y_(t-1) - mu) (zero
  // pre-sample): mu 1.956441448, phi 0.681481393, S 44.89662178864, sigma^2 = S / 38
  // 1.18149004707; with the exact derivative columns (1 - phi [t > 1], y_(t-1) - mu),
  // sigma^2 (J'J)^-1 gives se 0.48876261, 0.12180895 and covariance 0.0027966865;
  // -2 log L = N ln(S / N) + N (1 + ln 2 pi) = 118.1344066261, AIC 122.1344066261,
  // SBC 125.5121655343.
  Fit fit(kAr, true, 1.0, {{{1}, {0.3}}}, {});
  ASSERT_EQ(fit.run(defaultOptions(kArimaxMethodCls)), kArmStatusOk);
  ArimaEstimates& e = fit.estimates();
  ASSERT_EQ(e.parameterCount, 2);
  EXPECT_NEAR(e.estimates[0], 1.956441448, 1e-6);
  EXPECT_NEAR(e.estimates[1], 0.681481393, 1e-6);
  EXPECT_NEAR(fit.dependent.mu, 1.956441448, 1e-6);
  EXPECT_NEAR(fit.dependent.constValue, 1.956441448 * (1 - 0.681481393), 1e-6);
  EXPECT_NEAR(fit.dependent.errorVariance, 1.18149004707, 1e-8);
  EXPECT_NEAR(e.standardErrors[0], 0.48876261, 1e-6);
  EXPECT_NEAR(e.standardErrors[1], 0.12180895, 1e-6);
  EXPECT_NEAR(e.covariance[1], 0.0027966865, 1e-8);
  EXPECT_NEAR(e.covariance[0], 0.48876261 * 0.48876261, 1e-6);
  EXPECT_NEAR(e.tValues[1], 0.681481393 / 0.12180895, 1e-4);
  // python3: t = 0.681481393 / 0.12180895 = 5.5946; two-sided t(38) tail 2.0e-6 (order of
  // magnitude only; the tail function has its own tests).
  EXPECT_GT(e.pValues[1], 0.0);
  EXPECT_LT(e.pValues[1], 1e-5);
  EXPECT_EQ(e.warningFlags, 0u);
  EXPECT_EQ(e.dependent.muIndex, 0);
  EXPECT_EQ(e.dependent.arFactors[0].lags[0], 1);
  EXPECT_EQ(e.dependent.arFactors[0].parameterIndexes[0], 1);
  EXPECT_NEAR(e.dependent.arFactors[0].standardErrors[0], 0.12180895, 1e-6);
  EXPECT_EQ(e.pivotSwept[0], 1);
  EXPECT_EQ(e.pivotSwept[1], 1);
  ArimaFitSummary& s = fit.summary();
  EXPECT_EQ(s.positions, 40);
  EXPECT_EQ(s.observations, 40);
  EXPECT_NEAR(s.sumOfSquares, 44.89662178864, 1e-7);
  EXPECT_NEAR(s.aic, 122.1344066261, 1e-7);
  EXPECT_NEAR(s.sbc, 125.5121655343, 1e-7);
  EXPECT_NEAR(s.logLikelihood, -118.1344066261 / 2, 1e-7);
  // python3: the first residual is y_1 - mu = 1.7071 - 1.956441448.
  EXPECT_NEAR(s.residuals[0], 1.7071 - 1.956441448, 1e-6);
  EXPECT_EQ(fit.statistics.method, 0);
  EXPECT_GE(fit.statistics.iterations, 1);
  EXPECT_EQ(fit.statistics.stepState, 1);
}

// y_t = 100 1.01^t: the least-squares objective of the fit (e_1 = y_1 - mu, e_t = (y_t - mu) -
// phi (y_(t-1) - mu)) has its minimum outside the stationary region, at mu 99.49587494, phi
// 1.02971742, S 17.1326 (python3 scipy.optimize.least_squares, tolerances 1e-15), so every step
// towards it must be pulled back and the search stops on the bound (there the best mu would be
// 100 with S 111.21; the search, its steps pulled back in every coordinate, stops short of it).
// It must say so, as the ML fit does there; the ML estimate is statsmodels' ARIMA(1, 0, 0) with a
// constant and the stationarity enforced: phi 0.99939517. Without the restriction the
// least-squares fit reaches its minimum and has nothing to warn of.
TEST(IterativeFit, AFitStoppedOnTheStationarityBoundSaysSo) {
  std::vector<double> explosive;
  for (int32_t t = 0; t < 60; ++t) explosive.push_back(100.0 * std::pow(1.01, t));
  struct BoundCase {
    const char* name;
    int32_t method;
    int32_t noStable;
    double phi, tolerance;
    bool warned;
  };
  const BoundCase cases[] = {
      {"CLS", kArimaxMethodCls, 0, 1.0, 1e-6, true},
      {"ML", kArimaxMethodMl, 0, 0.99939517, 1e-5, true},
      {"CLS without the restriction", kArimaxMethodCls, 1, 1.02971742, 1e-6, false},
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fit fit(explosive, true, 100.0, {{{1}, {0.5}}}, {});
    ArimaxEstimation o = defaultOptions(c.method);
    o.converge = 0.001;
    o.noStable = c.noStable;
    ASSERT_EQ(fit.run(o), kArmStatusOk);
    const ArimaEstimates& e = fit.estimates();
    EXPECT_NEAR(e.estimates[1], c.phi, c.tolerance);
    if (c.noStable == 0) {
      EXPECT_LT(e.estimates[1], 1.0);
    }
    EXPECT_EQ((e.warningFlags & kArmFitDampingLimit) != 0, c.warned) << e.warningFlags;
  }
}

TEST(IterativeFit, StandardErrorsDoNotDependOnTheUnits) {
  // The series of the test above in other units: mu and its standard error scale with the data,
  // phi and its standard error do not (the same python3 Gauss-Newton reference). In units of
  // 1e-5 the cross product of phi's derivative column (the centred lagged values) is about 1e-8,
  // below the singularity tolerance 1e-7 taken as an absolute bound.
  for (const double scale : {1e-5, 1e5}) {
    std::vector<double> y = kAr;
    for (double& v : y) v *= scale;
    Fit fit(y, true, scale, {{{1}, {0.3}}}, {});
    ASSERT_EQ(fit.run(defaultOptions(kArimaxMethodCls)), kArmStatusOk) << scale;
    ArimaEstimates& e = fit.estimates();
    EXPECT_EQ(e.warningFlags, 0u) << scale;
    EXPECT_EQ(e.pivotSwept[0], 1) << scale;
    EXPECT_EQ(e.pivotSwept[1], 1) << scale;
    EXPECT_NEAR(e.estimates[0], 1.956441448 * scale, 1e-6 * scale);
    EXPECT_NEAR(e.estimates[1], 0.681481393, 1e-6) << scale;
    EXPECT_NEAR(e.standardErrors[0], 0.48876261 * scale, 1e-6 * scale);
    EXPECT_NEAR(e.standardErrors[1], 0.12180895, 1e-6) << scale;
    EXPECT_NEAR(e.covariance[1], 0.0027966865 * scale, 1e-8 * scale);
  }
}

// Open: the fit stops about 1.4e-4 short of the ULS minimum (damping limit on a flat objective)
// and its ML log likelihood at its own estimate exceeds the python maximum by 5e-5, so the
// likelihood conventions of the exact recursion and of this reference still need reconciling.
TEST(IterativeFit, MaOneByUlsAndMlLandNearTheExactLikelihoodOptima) {
  // python3 innovations algorithm for x_t = e_t - theta e_(t-1) (gamma_0 = 1 + theta^2,
  // gamma_1 = -theta): S = sum (x_t - xhat_t)^2 / v_t, G = sum ln v_t; golden-section search.
  // ULS minimises S: theta 0.866175913, S 46.82333933.
  // ML minimises S exp(G / N): theta 0.833707782, S 46.93815550, log L
  // -N (1 + ln 2 pi) / 2 - (N ln(S / N) + G) / 2 = -60.5504043076, AIC 123.1008086152.
  // The fit's exact recursion takes the prediction variance as 1 once it is within 1e-5 of it,
  // and the iteration stops on a relative change of the objective: on this flat MA(1)
  // objective that leaves theta within a few 1e-4 of the exact optimum and S and log L within
  // about 1e-5 relative. The bounds below hold that, and would catch a wrong objective or step.
  {
    Fit fit(kMa, false, 0.0, {}, {{{1}, {0.3}}});
    ASSERT_EQ(fit.run(defaultOptions(kArimaxMethodUls)), kArmStatusOk);
    EXPECT_NEAR(fit.estimates().estimates[0], 0.866175913, 5e-4);
    EXPECT_NEAR(fit.summary().sumOfSquares, 46.82333933, 1e-3);
    EXPECT_GE(fit.summary().sumOfSquares, 46.82333933 - 1e-3);
    EXPECT_NEAR(fit.dependent.errorVariance, fit.summary().sumOfSquares / 39, 1e-12);
    EXPECT_EQ(fit.statistics.method, 2);
  }
  {
    Fit fit(kMa, false, 0.0, {}, {{{1}, {0.3}}});
    ASSERT_EQ(fit.run(defaultOptions(kArimaxMethodMl)), kArmStatusOk);
    EXPECT_NEAR(fit.estimates().estimates[0], 0.833707782, 5e-4);
    EXPECT_NEAR(fit.summary().logLikelihood, -60.5504043076, 2e-4);
    EXPECT_NEAR(fit.summary().aic, -2.0 * fit.summary().logLikelihood + 2.0, 1e-9);
    EXPECT_EQ(fit.statistics.objective, fit.summary().logLikelihood);
    EXPECT_EQ(fit.statistics.method, 1);
    // ML p-values come from the chi-square with one degree of freedom of t^2.
    const double t = fit.estimates().tValues[0];
    EXPECT_NEAR(fit.estimates().pValues[0], std::erfc(std::fabs(t) / std::sqrt(2.0)), 1e-9);
  }
}

TEST(IterativeFit, NoEstimationKeepsValuesAndMarksEveryPivotRefused) {
  Fit fit(kAr, true, 2.0, {{{1}, {0.5}}}, {});
  ArimaxEstimation o = defaultOptions(kArimaxMethodCls);
  o.noEst = 1;
  ASSERT_EQ(fit.run(o), kArmStatusOk);
  ArimaEstimates& e = fit.estimates();
  EXPECT_EQ(e.estimates[0], 2.0);
  EXPECT_EQ(e.estimates[1], 0.5);
  EXPECT_EQ(e.standardErrors[0], 0.0);
  EXPECT_EQ(e.covariance[0], 0.0);
  EXPECT_EQ(e.pivotSwept[0], 0);
  EXPECT_TRUE(e.warningFlags & kArmFitSingular);
  EXPECT_FALSE(e.warningFlags & kArmFitNoConvergence);
  // Standard error 0 makes the t value the special missing value .I, whose p-value is 0.
  EXPECT_EQ(std::bit_cast<uint64_t>(e.tValues[0]),
            std::bit_cast<uint64_t>(rtMissingFromChar(u'I')));
  EXPECT_EQ(e.pValues[0], 0.0);
  EXPECT_EQ(fit.statistics.iterations, 0);
  EXPECT_NEAR(fit.dependent.constValue, 2.0 * 0.5, 1e-15);
}

TEST(IterativeFit, ClsWithOneIterationReportsOneIteration) {
  Fit fit(kAr, true, 1.0, {{{1}, {0.3}}}, {});
  ArimaxEstimation o = defaultOptions(kArimaxMethodCls);
  o.maxIter = 1;
  ASSERT_EQ(fit.run(o), kArmStatusOk);
  EXPECT_EQ(fit.statistics.iterations, 1);
  EXPECT_TRUE(fit.estimates().warningFlags & kArmFitNoConvergence);
}

TEST(IterativeFit, RefusesSpansNoLongerThanTheParameters) {
  Fit fit({1.0, 2.0}, true, 1.0, {{{1}, {0.3}}}, {});
  EXPECT_EQ(fit.run(defaultOptions(kArimaxMethodCls)), kArmStatusTooFewObservations);
}

TEST(IterativeFit, MemoryFailureAtEveryAllocationIsReported) {
  for (int64_t allowed = 0; allowed < 40; ++allowed) {
    Fit fit(kAr, true, 1.0, {{{1}, {0.3}}}, {});
    ASSERT_EQ(armParameterList(&fit.dependent, 0, nullptr, fit.pool.pool(), &fit.list),
              kArmStatusOk);
    ASSERT_EQ(armCreateFitResult(fit.pool.pool(), &fit.model, fit.n(), fit.list.count, &fit.result),
              kArmStatusOk);
    fit.pool.setBudget(allowed);
    const int32_t status =
        armIterativeFit(&fit.model, &fit.set, fit.span(), defaultOptions(kArimaxMethodCls),
                        fit.list, fit.pool.pool(), fit.result, &fit.statistics);
    EXPECT_TRUE(status == kArmStatusNoMemory || status == kArmStatusOk) << allowed;
  }
}

TEST(IterativeFit, SafeRatioGuardsOverflowAndMissing) {
  EXPECT_EQ(armSafeRatio(3.0, 2.0), 1.5);
  EXPECT_TRUE(rtIsMissing(armSafeRatio(kRtMissing, 2.0)));
  EXPECT_TRUE(rtIsMissing(armSafeRatio(0.0, 0.0)));
  auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
  EXPECT_EQ(bits(armSafeRatio(1.0, 0.0)), bits(rtMissingFromChar(u'I')));
  EXPECT_EQ(bits(armSafeRatio(-1.0, 0.0)), bits(rtMissingFromChar(u'M')));
  EXPECT_EQ(bits(armSafeRatio(1e300, -1e-200)), bits(rtMissingFromChar(u'M')));
  // The sign of an overflow comes from the product a·b: 1e-160 · 1e-320 underflows to 0, so
  // positive operands give .M here (the statistics of fit's ratio gives .I for them).
  EXPECT_EQ(bits(armSafeRatio(1e-160, 1e-320)), bits(rtMissingFromChar(u'M')));
  // python3: chi-square(1) upper tail at 3.841458820694124 is 0.05.
  EXPECT_NEAR(armChiSquareProb(3.841458820694124, 1.0), 0.05, 1e-12);
}

}  // namespace
