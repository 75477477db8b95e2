// TREND entries of a stored-model run's system build against independent closed forms: the
// disturbance covariance of every continuous-time kind as the integral of its driving noise
// over the spacing h, the stationary variances as the limits h -> infinity, the polynomial
// trend's transition h^j and its integrated-Wiener covariance, evaluated by scipy:
//   /usr/bin/python3 with numpy and scipy.integrate.quad (eps 1e-14):
//   A, C = 1.3, -0.5; x = exp(C h)
//   105/107: Q = int_0^h f f' ds, f(s) = sqrt(A)/|C| [1, -exp(C (h - s))]
//   106/108: Q11 = int_0^h A exp(2 C (h - s)) ds; P* = the integrals to infinity
//   104 (k states, A = 0.5): Q = int_0^h v v' ds, v_i(s) = sqrt(A) s^(k-1-i) / (k-1-i)!
//   103: P*(1,1) = sum_j 0.3 * 0.6^(2j)
#include "procs/statespace/stored/run_trend_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "procs/statespace/stored/trend_entries.h"
#include "ssm_run_layout_fixture.h"

namespace {

using namespace ssm;
using run_layout_test::RunCase;

SspTrendParmSlot fixedSlot(double value) {
  return SspTrendParmSlot{nullptr, value, 1, nullptr, -1};
}

// A one-trend run laid out with room for `parms` built-in parameters, and the target of its
// system builds.
struct TrendRun {
  RunCase r;
  SspRunBuildTarget target;

  int32_t layOut(int32_t states, int32_t entries, int32_t parms) {
    // Not a "simple" model: the layout leaves P* to the trend and does not check the units.
    r.inputs.freeDiffuseColumns = 1;
    const int32_t status = r.layOut(states, states, entries, parms);
    SspRunSystem& s = r.layout.system;
    target.transition = s.transition;
    target.transitionT = r.layout.transitionT;
    target.disturbanceCov = s.disturbanceCov;
    target.initialCov = s.initialCov;
    target.stateDim = states;
    target.parmValues = r.values.data();
    return status;
  }
  SspTrend& trend() { return r.run.model.trendRecords[0]; }
  int32_t build(double h, int32_t initial) {
    SspRunBuildStep step;
    step.h = h;
    step.initialBuild = initial;
    step.withTransposed = 1;
    return sspRunTrendEntries(r.run.model, target, step);
  }
  // T' must be the transpose of T wherever T stores an entry.
  void expectTransposed(int32_t a) const {
    for (int32_t i = 0; i < a; ++i)
      for (int32_t j = 0; j < a; ++j) EXPECT_EQ(r.tt(j, i), r.t(i, j)) << i << "," << j;
  }
};

struct RateCase {
  int32_t kind;
  double h;
  double transition;
  double q00, q10, q11;
  double p11;
};

TEST(SsmRunTrendSystemTest, ContinuousTimeKindsOverTheSpacing) {
  const double x1 = 0.6065306597126334, x25 = 0.2865047968601901;
  const RateCase cases[] = {
      {kSspTrendDecay, 1.0, x1, 5.200000000000001, -4.092081138988613, 3.2870269059085007, 5.2},
      {kSspTrendGrowth, 2.5, x25, 13.000000000000004, -7.420350112654023, 4.773158007155727, 5.2},
      {kSspTrendDecayOu, 1.0, x1, 0.0, 0.0, 0.8217567264771252, 1.3},
      {kSspTrendGrowthOu, 2.5, x25, 0.0, 0.0, 1.1932895017889318, 1.3},
  };
  for (const RateCase& k : cases) {
    SCOPED_TRACE(k.kind);
    TrendRun run;
    SspTrend& t = run.r.trend(k.kind, 2);
    t.variance = fixedSlot(1.3);
    ASSERT_EQ(run.layOut(2, 2, 1), 0);  // the rate is the one built-in parameter
    run.r.values[0] = -0.5;
    ASSERT_EQ(run.build(0.0, 1), 0);
    EXPECT_NEAR(run.r.p(1, 1), k.p11, 1e-12);
    ASSERT_EQ(run.build(k.h, 0), 0);
    EXPECT_NEAR(run.r.t(1, 1), k.transition, 1e-15);
    EXPECT_EQ(run.r.t(0, 0), 1.0);
    EXPECT_EQ(run.r.t(0, 1), 0.0);  // the two states are not coupled through T
    run.expectTransposed(2);
    EXPECT_NEAR(run.r.q(0, 0), k.q00, 1e-12);
    EXPECT_NEAR(run.r.q(1, 0), k.q10, 1e-12);
    EXPECT_NEAR(run.r.q(1, 1), k.q11, 1e-12);
  }
}

struct PolyCase {
  int32_t order;
  double h;
  std::vector<double> T, Q;  // dense, row-major
};

TEST(SsmRunTrendSystemTest, PolynomialTrendIntegratesOverTheSpacing) {
  const PolyCase cases[] = {
      // The integrated random walk: Q = A [h^3/3, h^2/2; h^2/2, h].
      {2, 1.0, {1, 1, 0, 1}, {1.0 / 6, 0.25, 0.25, 0.5}},
      {2, 2.5, {1, 2.5, 0, 1}, {2.6041666666666674, 1.5625, 1.5625, 1.25}},
      {3,
       2.5,
       {1, 2.5, 6.25, 0, 1, 2.5, 0, 0, 1},
       {2.44140625, 2.44140625, 1.3020833333333335, 2.44140625, 2.6041666666666674, 1.5625,
        1.3020833333333335, 1.5625, 1.25}},
  };
  for (const PolyCase& k : cases) {
    SCOPED_TRACE(k.order * 10 + k.h);
    TrendRun run;
    SspTrend& t = run.r.trend(kSspTrendPolySpline, k.order);
    t.order = k.order;
    const int32_t entries = k.order * (k.order + 1) / 2;
    ASSERT_EQ(run.layOut(k.order, entries, 1), 0);
    run.r.values[0] = 0.5;
    ASSERT_EQ(run.build(0.0, 1), 0);
    ASSERT_EQ(run.build(k.h, 0), 0);
    for (int32_t i = 0; i < k.order; ++i)
      for (int32_t j = 0; j < k.order; ++j) {
        EXPECT_NEAR(run.r.t(i, j), k.T[i * k.order + j], 1e-15) << i << "," << j;
        EXPECT_NEAR(run.r.q(i, j), k.Q[i * k.order + j], 1e-13) << i << "," << j;
      }
    run.expectTransposed(k.order);
  }
}

TEST(SsmRunTrendSystemTest, DiscreteKindsIgnoreTheSpacing) {
  // Damped slope: variances 0.7 and 0.3 and damping 0.6 estimated (parameters 0, 1, 2).
  TrendRun run;
  run.r.trend(kSspTrendDampedLocalLinear, 2);
  ASSERT_EQ(run.layOut(2, 3, 3), 0);
  run.r.values = {0.7, 0.3, 0.6};
  ASSERT_EQ(run.build(0.0, 1), 0);
  EXPECT_NEAR(run.r.p(1, 1), 0.4687499999999999, 1e-15);
  for (const double h : {1.0, 2.5}) {
    ASSERT_EQ(run.build(h, 0), 0);
    EXPECT_EQ(run.r.t(0, 0), 1.0);
    EXPECT_EQ(run.r.t(0, 1), 1.0);
    EXPECT_EQ(run.r.t(1, 1), 0.6);
    EXPECT_EQ(run.r.q(0, 0), 0.7);
    EXPECT_EQ(run.r.q(1, 1), 0.3);
    EXPECT_EQ(run.r.q(1, 0), 0.0);
  }
  run.expectTransposed(2);

  // Local linear trend with given variances: nothing of it depends on a parameter or on h, so
  // the builds keep the layout's values.
  TrendRun fixed;
  SspTrend& t = fixed.r.trend(kSspTrendLocalLinear, 2);
  t.variance = fixedSlot(0.7);
  t.slopeVariance = fixedSlot(0.3);
  ASSERT_EQ(fixed.layOut(2, 3, 0), 0);
  fixed.trend().transitionConstant = fixed.trend().covariancesConstant = 1;
  fixed.trend().transitionKnown = fixed.trend().allFixed = 1;
  fixed.r.layout.system.disturbanceCov[0] = -1.0;  // a mark the builds must not touch
  ASSERT_EQ(fixed.build(0.0, 1), 0);
  ASSERT_EQ(fixed.build(3.0, 0), 0);
  EXPECT_EQ(fixed.r.q(0, 0), -1.0);
  EXPECT_EQ(fixed.r.q(1, 1), 0.3);
  EXPECT_EQ(fixed.r.t(0, 1), 1.0);
}

// A damped slope whose variances and damping are program symbols with constant values: the
// model assembly marks them fixed (allFixed, transitionKnown, variancesFixed), but the layout
// writes nothing for a symbol, so the initial build reads them where the program keeps them:
// Q = diag(0.7, 0.3), T(1,1) = 0.6 and P*(1,1) = 0.3 / (1 - 0.36) = 0.46875 (by hand). A later
// time-point build keeps them.
TEST(SsmRunTrendSystemTest, ConstantProgramSymbolsAreReadInTheInitialBuild) {
  TrendRun run;
  SspTrend& t = run.r.trend(kSspTrendDampedLocalLinear, 2);
  KinbexSymbol symbols[3]{};
  double program[3] = {0.7, 0.3, 0.6};  // the symbols' values after a program run
  SspTrendParmSlot* slots[3] = {&t.variance, &t.slopeVariance, &t.damping};
  for (int32_t k = 0; k < 3; ++k)
    *slots[k] = SspTrendParmSlot{&symbols[k], program[k], 1, nullptr, -1};
  t.symbolSwitch = 1;
  ASSERT_EQ(run.layOut(2, 3, 0), 0);
  SspTrend& laid = run.trend();
  laid.transitionConstant = laid.covariancesConstant = 1;
  laid.transitionKnown = laid.allFixed = laid.variancesFixed = 1;
  SspTrendParmSlot* placed[3] = {&laid.variance, &laid.slopeVariance, &laid.damping};
  for (int32_t k = 0; k < 3; ++k) placed[k]->values = &program[k];
  ASSERT_EQ(run.build(0.0, 1), 0);
  ASSERT_EQ(run.build(1.0, 0), 0);
  EXPECT_EQ(run.r.q(0, 0), 0.7);
  EXPECT_EQ(run.r.q(1, 1), 0.3);
  EXPECT_EQ(run.r.t(1, 1), 0.6);
  EXPECT_EQ(run.r.t(0, 1), 1.0);
  EXPECT_NEAR(run.r.p(1, 1), 0.46875, 1e-15);
  run.expectTransposed(2);
}

TEST(SsmRunTrendSystemTest, SharedTrendUsesTheFirstValueForEverySeries) {
  // Three random walks sharing one estimated variance; and three not sharing.
  for (const int32_t shared : {1, 0}) {
    TrendRun run;
    SspTrend& t = run.r.trend(kSspTrendRandomWalk, 3);
    t.seriesCount = 3;
    t.shared = shared;
    ASSERT_EQ(run.layOut(3, 3, shared != 0 ? 1 : 3), 0);
    run.r.values.assign(run.r.values.size(), 0.0);
    run.r.values[0] = 0.4;
    if (shared == 0) run.r.values = {0.4, 0.5, 0.6};
    ASSERT_EQ(run.build(0.0, 1), 0);
    for (int32_t e = 0; e < 3; ++e)
      EXPECT_DOUBLE_EQ(run.r.q(e, e), shared != 0 ? 0.4 : 0.4 + 0.1 * e) << e;
  }
}

// An ARIMA-type trend: AR(1) with one regular difference kept apart, states (u, z) with
// u_(t+1) = phi u_t + e, z_(t+1) = z_t + u_(t+1). With the partial autocorrelation 0.8 and the
// variance 3 as parameters: T rows (u: phi) and (z: phi u + z), Q = 3 [1 1; 1 1] and the
// stationary variance 3 / (1 - 0.64) of u in P* (by hand).
TEST(SsmRunTrendSystemTest, ArimaTrendRewritesItsBlockAtNewValues) {
  int32_t lags[1] = {1};
  double coefficients[1] = {0.5};
  SspLagPolynomial polynomial{1, lags, coefficients};
  SspArimaSeries series{};
  SspTrendArmaTerm& term = series.term;
  term.seasonLength = 1;
  term.p = 1;
  term.d = 1;
  term.arPolynomialCount = 1;
  term.arPolynomials = &polynomial;
  term.differencedNotDiffuse = 1;
  double parms[2] = {2.0, 0.8};
  SspTrend trend{};
  trend.kind = kSspTrendArma;
  trend.seriesCount = 1;
  trend.series = &series;
  trend.variance = SspTrendParmSlot{nullptr, kRtMissing, 0, parms, 0};
  trend.used = 1;
  trend.width = 2;
  HostPool* pool = host::createPool("run-trend-system-arima");
  ASSERT_EQ(sspArimaSeriesWork(trend, pool), 0);
  SspModelPart model{};
  model.trendRecords = &trend;
  model.trendCount = 1;
  std::vector<double> block(static_cast<size_t>(ssnSparseRowsBlockBytes(2, 8)) / 8 + 1);
  std::vector<double> q(3), p(3);
  SspRunSystem system{
      2, 0, ssnLayoutSparseRows(block.data(), 2, 2, 8), 0, q.data(), p.data(), nullptr, nullptr};
  ASSERT_EQ(sspTrendRows(0, 0, system, model), 0);  // the layout's block at variance 2
  system.transition->entryCount = system.entryCursor;
  SparseRows* tt = nullptr;
  ASSERT_EQ(ssnNewSparseRows(pool, &tt, system.transition), 0);
  term.arEstimated = 1;
  term.firstParm[0] = 1;
  parms[0] = 3.0;
  SspRunBuildTarget target;
  target.transition = system.transition;
  target.transitionT = tt;
  target.disturbanceCov = q.data();
  target.initialCov = p.data();
  target.stateDim = 2;
  target.parmValues = parms;
  ASSERT_EQ(sspRunTrendEntries(model, target, SspRunBuildStep{0, 0.0, 1, 1}), 0);
  const auto at = [](const SparseRows* s, int32_t i, int32_t j) { return RunCase::value(s, i, j); };
  EXPECT_DOUBLE_EQ(at(system.transition, 0, 0), 0.8);
  EXPECT_DOUBLE_EQ(at(system.transition, 1, 0), 0.8);
  EXPECT_EQ(at(system.transition, 1, 1), 1.0);
  EXPECT_DOUBLE_EQ(at(tt, 0, 1), 0.8);
  EXPECT_DOUBLE_EQ(at(tt, 0, 0), 0.8);
  EXPECT_DOUBLE_EQ(q[0], 3.0);
  EXPECT_DOUBLE_EQ(q[1], 3.0);
  EXPECT_DOUBLE_EQ(q[2], 3.0);
  EXPECT_NEAR(p[0], 3.0 / 0.36, 1e-12);
  // A time-point build leaves a time-invariant block alone, and rewrites one whose variance
  // follows the observations.
  trend.covariancesConstant = 1;
  parms[0] = 5.0;
  ASSERT_EQ(sspRunTrendEntries(model, target, SspRunBuildStep{1, 1.0, 0, 1}), 0);
  EXPECT_DOUBLE_EQ(q[0], 3.0);
  trend.covariancesConstant = 0;
  ASSERT_EQ(sspRunTrendEntries(model, target, SspRunBuildStep{1, 1.0, 0, 1}), 0);
  EXPECT_DOUBLE_EQ(q[0], 5.0);
  pool->release(pool);
}

}  // namespace
