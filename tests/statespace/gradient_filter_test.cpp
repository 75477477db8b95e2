// Tests of the gradient filter: for every parameter of every test model the analytic derivative
// of the diffuse deviance agrees with central differences of the deviance itself, in the
// variants of the pass that change the derivative bookkeeping (collapse while filtering or only
// at the last observation, no diffuse part, the observation fast path, two series with gaps).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "host/host_fixture.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "statespace/test_models.h"

namespace {

using ssntest::FilterHarness;
using ssntest::Model;
using ssntest::RunOptions;

class GradientFilterTest : public HostTest {
 protected:
  struct AdjointCounts {
    int64_t adjointSteps = 0;  // of the pass without the full recursion
    int64_t steadySteps = 0;
  };

  // A likelihood pass with T as its blocks, against the same pass with the full forward
  // recursion at every step (the oracle): the same deviance and gradient, to 1e-10 and 1e-9 of
  // each. `active` as in RunOptions.
  AdjointCounts expectTheFullRecursion(const Model& model, const std::vector<double>& y,
                                       const std::vector<int32_t>& active = {}) {
    AdjointCounts counts;
    double deviance[2] = {0.0, 0.0};
    std::vector<double> gradient[2];
    for (int32_t full : {0, 1}) {
      RunOptions options;
      options.mode = kWorkspaceLikelihood;
      options.gradient = 1;
      options.blockTransition = 1;
      options.activeElements = active;
      FilterHarness run(services_, model, y, options);
      EXPECT_EQ(run.allocStatus(), kSsnOk);
      if (run.allocStatus() != kSsnOk) return counts;
      run.run.preStep = nullptr;
      run.run.predictionOutput = nullptr;
      run.run.endOfData = nullptr;
      run.run.fullRecursion = full;
      EXPECT_EQ(run.filter(), kSsnOk);
      deviance[full] = run.deviance();
      gradient[full] = run.gradient();
      if (full == 0) {
        counts.adjointSteps = run.workspace()->adjointSteps;
        counts.steadySteps = run.workspace()->steadySteps;
      }
    }
    EXPECT_NEAR(deviance[0], deviance[1], 1e-10 * std::fabs(deviance[1]));
    EXPECT_EQ(gradient[0].size(), gradient[1].size());
    for (size_t j = 0; j < std::min(gradient[0].size(), gradient[1].size()); ++j)
      EXPECT_NEAR(gradient[0][j], gradient[1][j], 1e-9 * std::fabs(gradient[1][j]))
          << "element " << j;
    return counts;
  }

  // Sets records the model maker does not (regressor rows, a regression-to-state matrix).
  using Prepare = std::function<void(FilterHarness&)>;

  double devianceAt(ssntest::ModelMaker make, const std::vector<double>& params,
                    const std::vector<double>& y, RunOptions options, const Prepare& prepare) {
    options.gradient = 0;
    FilterHarness run(services_, make(params), y, options);
    if (prepare) prepare(run);
    EXPECT_EQ(run.allocStatus(), kSsnOk);
    EXPECT_EQ(run.filter(), kSsnOk);
    return run.deviance();
  }

  // Compares the analytic gradient with central differences (relative step 1e-4, at least
  // `smallestStep`).
  void checkGradient(const std::string& name, ssntest::ModelMaker make,
                     const std::vector<double>& params, const std::vector<double>& y,
                     RunOptions options, const Prepare& prepare = nullptr,
                     double smallestStep = 0.0) {
    SCOPED_TRACE(name);
    options.gradient = 1;
    FilterHarness run(services_, make(params), y, options);
    if (prepare) prepare(run);
    ASSERT_EQ(run.allocStatus(), kSsnOk);
    ASSERT_EQ(run.filter(), kSsnOk);
    const std::vector<double> analytic = run.gradient();
    EXPECT_NEAR(run.deviance(), devianceAt(make, params, y, options, prepare), 1e-9);
    ASSERT_EQ(analytic.size(), params.size());
    for (size_t j = 0; j < params.size(); ++j) {
      const double step = std::max(1e-4 * std::fabs(params[j]), smallestStep);
      std::vector<double> up = params, down = params;
      up[j] += step;
      down[j] -= step;
      const double numeric = (devianceAt(make, up, y, options, prepare) -
                              devianceAt(make, down, y, options, prepare)) /
                             (2 * step);
      EXPECT_NEAR(analytic[j], numeric, 1e-5 * std::fabs(numeric) + 1e-9) << "parameter " << j;
    }
  }
};

std::vector<double> airlineWithGaps() {
  std::vector<double> y = ssntest::readSeries("airline.csv", true);
  for (int t : {5, 30, 31, 77, 140}) y[static_cast<size_t>(t)] = kRtMissing;
  return y;
}

TEST_F(GradientFilterTest, LocalLevelAndTrendOnNile) {
  std::vector<double> nile = ssntest::readSeries("nile.csv", false);
  for (int32_t collapse : {1, 0}) {
    RunOptions options;
    options.collapseWhileFiltering = collapse;
    checkGradient("local level", ssntest::localLevelAt, {9000.0, 3000.0}, nile, options);
    checkGradient("local linear trend", ssntest::localLinearTrendAt, {14000.0, 1200.0, 30.0}, nile,
                  options);
  }
  nile[10] = nile[11] = kRtMissing;
  RunOptions fast;
  fast.observationOps = 1;
  fast.mode = kWorkspaceLikelihood;
  checkGradient("local level, fast path, gaps", ssntest::localLevelAt, {9000.0, 3000.0}, nile,
                fast);
}

TEST_F(GradientFilterTest, StructuralModelsOnAirline) {
  const std::vector<double> y = airlineWithGaps();
  checkGradient("dummy season", ssntest::dummyStructuralAt, {1.3e-4, 7e-4, 1e-6, 6.4e-5}, y,
                RunOptions{});
  checkGradient("trigonometric season", ssntest::trigStructuralAt, {1.3e-4, 7e-4, 1e-6, 6.4e-5}, y,
                RunOptions{});
}

// No diffuse part: every step is in the collapsed branch; phi enters the transition and the
// stationary start, the innovation variance the disturbance and the start.
TEST_F(GradientFilterTest, AutoregressiveBlockWithoutDiffusePart) {
  std::vector<double> lynx = ssntest::readSeries("lynx.csv", true);
  double mean = 0;
  for (double v : lynx) mean += v / lynx.size();
  for (double& v : lynx) v -= mean;
  lynx[20] = kRtMissing;
  checkGradient("AR(1) plus noise", ssntest::autoregressiveAt, {0.7, 0.6, 0.2}, lynx, RunOptions{});
}

// Two series of a common level, one of them missing at some times and both at one.
TEST_F(GradientFilterTest, CommonLevelOfTwoSeriesWithGaps) {
  const std::vector<double> nile = ssntest::readSeries("nile.csv", false);
  std::vector<double> y;
  for (size_t t = 0; t < nile.size(); ++t) {
    y.push_back(nile[t]);
    y.push_back(nile[t] + 80.0 * std::sin(0.7 * t));
  }
  y[2 * 7 + 1] = kRtMissing;
  y[2 * 40] = kRtMissing;
  y[2 * 60] = y[2 * 60 + 1] = kRtMissing;
  checkGradient("common level", ssntest::commonLevelAt, {15000.0, 9000.0, 1400.0}, y, RunOptions{});
}

// Regression effects that act after the collapse: regressor rows X and a regression-to-state
// matrix W keep beta-hat, its covariance and the state's cross covariance with it in the
// likelihood, so their derivatives must be carried on after the collapse (at the first
// observation here), whether or not the pass keeps the states.
ssntest::Model levelWithRegressionAt(const std::vector<double>& q) {
  ssntest::Model m = ssntest::localLevel(q[0], q[1]);
  m.b = 2;
  m.A0 = {1.0, 0.0};
  return m;
}

TEST_F(GradientFilterTest, RegressionEffectsAfterTheCollapse) {
  std::vector<double> nile = ssntest::readSeries("nile.csv", false);
  std::vector<double> X, W;
  for (size_t t = 0; t < nile.size(); ++t) {
    X.insert(X.end(), {0.0, 100.0 * std::sin(t / 5.0)});
    nile[t] += 0.8 * X.back();
  }
  nile[30] = kRtMissing;
  const std::vector<double> params = {15000.0, 1500.0};
  for (int32_t mode : {kWorkspaceStates, kWorkspaceLikelihood}) {
    RunOptions options;
    options.mode = mode;
    checkGradient("regressor rows", levelWithRegressionAt, params, nile, options,
                  [&](FilterHarness& run) { run.observations.regressors = X.data(); });
    // W moves the level by 30 beta_2 at every step (a drift whose size is a diffuse coefficient).
    W = {0.0, 30.0};
    checkGradient("regression to the state", levelWithRegressionAt, params, nile, options,
                  [&](FilterHarness& run) { run.systemData.regression = W.data(); });
  }
}

// Models without noise, whose first observations fix diffuse states exactly: the derivative of
// the substitution follows the error, the diffuse row and the quadratic form it moves.
// Keeps the parameters `keep` of a model (the others are fixed at their values).
ssntest::Model keepParameters(ssntest::Model m, const std::vector<size_t>& keep) {
  ssntest::Model out = m;
  out.params.clear();
  out.dT.clear();
  out.dQ.clear();
  out.dH.clear();
  out.dP0.clear();
  out.kinds.clear();
  for (size_t j : keep) {
    out.params.push_back(m.params[j]);
    out.dT.push_back(m.dT[j]);
    out.dQ.push_back(m.dQ[j]);
    out.dH.push_back(m.dH[j]);
    out.dP0.push_back(m.dP0[j]);
    out.kinds.push_back(m.kinds[j]);
  }
  return out;
}
ssntest::Model levelWithoutNoiseAt(const std::vector<double>& q) {
  return keepParameters(ssntest::localLevel(0.0, q[0]), {1});
}
ssntest::Model trendWithoutNoiseAt(const std::vector<double>& q) {
  return keepParameters(ssntest::localLinearTrend(0.0, q[0], q[1]), {1, 2});
}
// Two series of one level, the second exact: it fixes the level the first has informed.
ssntest::Model exactSecondSeriesAt(const std::vector<double>& q) {
  return keepParameters(ssntest::commonLevel(q[0], 0.0, q[1]), {0, 2});
}
// mu' = mu + phi nu, nu' = nu + zeta, y = mu: the level and then the slope are fixed by the
// first two observations, the second through a diffuse row that depends on phi.
ssntest::Model scaledSlopeWithoutNoiseAt(const std::vector<double>& q) {
  ssntest::Model m = keepParameters(ssntest::localLinearTrend(0.0, 0.0, q[1]), {0, 2});
  m.T = {1.0, q[0], 0.0, 1.0};
  m.params[0] = q[0];
  m.dT[0] = {0.0, 1.0, 0.0, 0.0};
  m.dH[0].clear();
  m.kinds[0] = 1;
  return m;
}

TEST_F(GradientFilterTest, ObservationsWithoutNoiseFixingDiffuseStates) {
  std::vector<double> nile = ssntest::readSeries("nile.csv", false);
  std::vector<double> pair;
  for (size_t t = 0; t < nile.size(); ++t) {
    pair.push_back(nile[t]);
    pair.push_back(nile[t] + 80.0 * std::sin(0.7 * double(t)));
  }
  for (int32_t collapse : {1, 0}) {
    RunOptions options;
    options.collapseWhileFiltering = collapse;
    checkGradient("level", levelWithoutNoiseAt, {1469.1}, nile, options);
    checkGradient("level and slope", trendWithoutNoiseAt, {1000.0, 30.0}, nile, options);
    checkGradient("exact second series", exactSecondSeriesAt, {9000.0, 1400.0}, pair, options);
    checkGradient("scaled slope", scaledSlopeWithoutNoiseAt, {0.8, 500.0}, nile, options);
  }
  RunOptions light;
  light.mode = kWorkspaceLikelihood;
  checkGradient("scaled slope, likelihood only", scaledSlopeWithoutNoiseAt, {0.8, 500.0}, nile,
                light);
  // The exact series, missing at t = 0, fixes at t = 1 a combination of both diffuse states
  // that depends on phi and that the noisy series has informed twice.
  pair[1] = kRtMissing;
  checkGradient("scaled slope, two series", ssntest::scaledSlopePairAt, {9000.0, 500.0, 1.5}, pair,
                RunOptions{});
  checkGradient("scaled slope, two series, likelihood only", ssntest::scaledSlopePairAt,
                {9000.0, 500.0, 1.5}, pair, light);
}

}  // namespace

namespace {

// A pass that only wants the likelihood substitutes the diffuse effects by the errors of the
// observations that see them; with an irregular variance far below the others the early
// observations' variances are tiny next to the diffuse part. The derivatives must follow the
// substitution. (The differences take steps of at least a tenth of the irregular variance or
// 1e-6: the deviance's rounding swamps smaller ones.)
TEST_F(GradientFilterTest, SubstitutedDiffuseEffectsWithATinyIrregular) {
  const std::vector<double> y = ssntest::readSeries("airline.csv", false);
  RunOptions lean;
  lean.mode = kWorkspaceLikelihood;
  const auto likelihoodOnly = [](FilterHarness& run) {
    run.run.preStep = nullptr;
    run.run.predictionOutput = nullptr;
    run.run.endOfData = nullptr;
  };
  for (double irregular : {1e-3, 1e-6}) {
    const double smallest = std::max(0.1 * irregular, 1e-6);
    checkGradient("dummy season", ssntest::dummyStructuralAt, {irregular, 606.9, 0.5, 5.7}, y, lean,
                  likelihoodOnly, smallest);
    checkGradient("trigonometric season", ssntest::trigStructuralAt, {irregular, 606.9, 0.5, 5.7},
                  y, lean, likelihoodOnly, smallest);
  }
}

// The Nile flows observed with an irregular variance of 1e-12 of theirs: the first flow's v^2/F
// of 4.5e13 enters the diffuse sums, and the derivatives of the sums' quadratic dq - 2 beta'ds +
// beta'dS beta lost eps times it, so the derivative by the irregular variance was off by about
// 1e-3 of itself, or lost altogether. tiny_noise_reference.py: the derivatives of the deviance in
// 150 digits. The filter's rotations of the sums carry their own derivatives: one diffuse column,
// and two. A derivative by a variance v still holds terms of size 1 / v that cancel (the first
// flow's dF/F and the part of tr(S^- dS) that takes it back), whose rounding of some eps / v
// stays: 1e-14 in the derivative by log v.
TEST_F(GradientFilterTest, ATinyIrregularVarianceKeepsTheGradientsDigits) {
  const struct {
    ssntest::ModelMaker make;
    std::vector<double> params, gradient;
  } cases[] = {
      {ssntest::localLevelAt, {2.8e-8, 1469.0}, {-3.464729899684389, -1.217040066854514}},
      {ssntest::localLinearTrendAt,
       {2.8e-8, 1469.0, 0.5},
       {-3.464175247842672, -1.216644366961766, -0.1168935228410993}},
  };
  const std::vector<double> nile = ssntest::readSeries("nile.csv", false);
  for (const auto& c : cases) {
    for (const int32_t whileFiltering : {1, 0}) {
      SCOPED_TRACE(testing::Message() << c.params.size() - 1 << " diffuse columns, collapse while "
                                      << "filtering " << whileFiltering);
      RunOptions options;
      options.gradient = 1;
      options.collapseWhileFiltering = whileFiltering;
      FilterHarness run(services_, c.make(c.params), nile, options);
      ASSERT_EQ(run.allocStatus(), kSsnOk);
      ASSERT_EQ(run.filter(), kSsnOk);
      const std::vector<double> analytic = run.gradient();
      ASSERT_EQ(analytic.size(), c.gradient.size());
      for (size_t j = 0; j < analytic.size(); ++j)
        EXPECT_NEAR(analytic[j], c.gradient[j],
                    1e-8 * std::fabs(c.gradient[j]) + 512 * kRtHalfEpsilonRounded / c.params[j])
            << "element " << j;
    }
  }
}

}  // namespace

namespace {

// Once the covariance and its derivatives have settled, a gradient pass of a time-invariant
// model moves only the state and its derivatives. The oracle is the same pass with the full
// recursion at every step: over a long series with gaps (each gap leaves the steady state,
// which is reached again later), the deviance and every element of the gradient agree. The
// cases cover derivatives of Q and of the noise variance (the fast path), of T, and two series
// per time.
TEST_F(GradientFilterTest, SteadyStateKeepsTheFullRecursion) {
  std::vector<double> y;
  std::vector<double> pair;
  for (int32_t t = 0; t < 3000; ++t) {
    const double v = 5.0 + 0.001 * t + 0.3 * std::sin(2.0 * M_PI * t / 12.0) +
                     0.2 * double((t * 7919) % 101) / 101.0;
    y.push_back(v);
    pair.push_back(v);
    pair.push_back(v + 0.05 * std::cos(0.3 * t));
  }
  for (int32_t t : {1000, 1001, 2500, 2998}) {
    y[size_t(t)] = kRtMissing;
    pair[2 * size_t(t)] = kRtMissing;
  }
  struct Case {
    const char* name;
    Model model;
    const std::vector<double>* y;
    int32_t fast;
  };
  const Case cases[] = {
      {"trigonometric season",
       ssntest::basicStructural(12, ssntest::Season::Trigonometric, 1.3e-3, 7e-4, 1e-6, 6.4e-5), &y,
       0},
      {"local level, fast path", ssntest::localLevel(0.01, 0.002), &y, 1},
      {"scaled slope, two series", ssntest::scaledSlopePair(0.01, 1e-4, 1.5), &pair, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double deviance[2] = {0.0, 0.0};
    std::vector<double> gradient[2];
    int64_t steady[2] = {0, 0};
    for (int32_t full : {0, 1}) {
      RunOptions options;
      options.mode = kWorkspaceLikelihood;
      options.gradient = 1;
      options.observationOps = c.fast;
      FilterHarness run(services_, c.model, *c.y, options);
      ASSERT_EQ(run.allocStatus(), kSsnOk);
      run.run.preStep = nullptr;
      run.run.predictionOutput = nullptr;
      run.run.endOfData = nullptr;
      run.run.fullRecursion = full;
      ASSERT_EQ(run.filter(), kSsnOk);
      deviance[full] = run.deviance();
      gradient[full] = run.gradient();
      steady[full] = run.workspace()->steadySteps;
    }
    EXPECT_GT(steady[0], 1500);
    EXPECT_EQ(steady[1], 0);
    EXPECT_NEAR(deviance[0], deviance[1], 1e-10 * std::fabs(deviance[1]));
    ASSERT_EQ(gradient[0].size(), gradient[1].size());
    double largest = 0.0;
    for (double g : gradient[1]) largest = std::max(largest, std::fabs(g));
    for (size_t j = 0; j < gradient[1].size(); ++j)
      EXPECT_NEAR(gradient[0][j], gradient[1][j], 1e-8 * largest) << "element " << j;
  }
}

}  // namespace

namespace {

struct CycleValues {
  double rho, lambda, variance;
};

// A level (diffuse, variance `level`, its coefficient in T `persistence`) and damped cycles
// (damping rho, frequency lambda, variance, each started at its stationary variance) seen with
// noise: parameters irregular, level, then rho, lambda and variance of each cycle.
Model levelAndCycles(double irregular, double level, const std::vector<CycleValues>& cycles,
                     double persistence = 1.0) {
  Model m;
  const auto n = static_cast<int32_t>(cycles.size());
  const int32_t a = 1 + 2 * n;
  const int32_t k = 2 + 3 * n;
  const auto at = [a](int32_t r, int32_t c) { return size_t(r) * a + c; };
  const auto packed = [](int32_t r, int32_t c) { return size_t(r) * (r + 1) / 2 + c; };
  m.a = a;
  m.b = 1;
  m.T.assign(size_t(a) * a, 0.0);
  m.Q.assign(size_t(a) * (a + 1) / 2, 0.0);
  m.P0 = m.Q;
  m.Z.assign(a, 0.0);
  m.x0.assign(a, 0.0);
  m.A0.assign(a, 0.0);
  m.T[0] = persistence;
  m.Q[0] = level;
  m.Z[0] = 1.0;
  m.A0[0] = 1.0;
  m.H = {irregular};
  m.params = {irregular, level};
  m.dT.assign(k, {});
  m.dQ.assign(k, {});
  m.dH.assign(k, {});
  m.dP0.assign(k, {});
  m.kinds.assign(k, 0);
  m.dH[0] = {1.0};
  m.dQ[1] = m.Q;
  m.dQ[1][0] = 1.0;
  for (int32_t i = 0; i < n; ++i) {
    const double rho = cycles[i].rho;
    const double c = std::cos(cycles[i].lambda);
    const double s = std::sin(cycles[i].lambda);
    const int32_t r = 1 + 2 * i;
    const int32_t j = 2 + 3 * i;
    const auto block = [&](std::vector<double>& T, double cc, double ss) {
      T.assign(size_t(a) * a, 0.0);
      T[at(r, r)] = cc;
      T[at(r, r + 1)] = ss;
      T[at(r + 1, r)] = -ss;
      T[at(r + 1, r + 1)] = cc;
    };
    std::vector<double> T;
    block(T, rho * c, rho * s);
    for (int32_t x : {r, r + 1})
      for (int32_t y : {r, r + 1}) m.T[at(x, y)] = T[at(x, y)];
    const auto diagonal = [&](std::vector<double>& S, double value) {
      S.assign(m.Q.size(), 0.0);
      S[packed(r, r)] = S[packed(r + 1, r + 1)] = value;
    };
    const double variance = cycles[i].variance;
    const double stationary = variance / (1.0 - rho * rho);
    m.Q[packed(r, r)] = m.Q[packed(r + 1, r + 1)] = variance;
    m.P0[packed(r, r)] = m.P0[packed(r + 1, r + 1)] = stationary;
    m.Z[r] = 1.0;
    m.params.insert(m.params.end(), {rho, cycles[i].lambda, variance});
    block(m.dT[j], c, s);
    diagonal(m.dP0[j], 2.0 * rho * variance / ((1.0 - rho * rho) * (1.0 - rho * rho)));
    m.kinds[j] = 1;
    block(m.dT[j + 1], -rho * s, rho * c);
    m.kinds[j + 1] = 1;
    diagonal(m.dQ[j + 2], 1.0);
    diagonal(m.dP0[j + 2], 1.0 / (1.0 - rho * rho));
  }
  return m;
}

Model levelAndCycle(double irregular, double level, double rho, double lambda, double cycle) {
  return levelAndCycles(irregular, level, {{rho, lambda, cycle}});
}

// The same with the cycle's variance as its stationary variance: its disturbances have variance
// cycle (1 - rho^2), so the damping moves T and Q.
Model levelAndStationaryCycle(double irregular, double level, double rho, double lambda,
                              double cycle) {
  Model m = levelAndCycle(irregular, level, rho, lambda, cycle);
  const double q = cycle * (1.0 - rho * rho);
  m.Q = {level, 0.0, q, 0.0, 0.0, q};
  m.P0 = {0.0, 0.0, cycle, 0.0, 0.0, cycle};
  m.dQ[2] = {0.0, 0.0, -2.0 * rho * cycle, 0.0, 0.0, -2.0 * rho * cycle};
  m.dP0[2] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  m.kinds[2] = 2;
  m.dQ[4] = {0.0, 0.0, 1.0 - rho * rho, 0.0, 0.0, 1.0 - rho * rho};
  m.dP0[4] = {0.0, 0.0, 1.0, 0.0, 0.0, 1.0};
  return m;
}

}  // namespace

namespace {

// A deterministic or nearly deterministic level never lets the covariance settle (that direction
// of P decays like 1/t), but its increment soon has rank one, and the gradient pass then runs
// the rank-one increment recursion. The oracle is the same pass with the full recursion at
// every step, over a long series without gaps and with gaps (each ends the increment state).
TEST_F(GradientFilterTest, RankOneIncrementKeepsTheFullRecursion) {
  std::vector<double> y;
  for (int32_t t = 0; t < 8000; ++t)
    y.push_back(1.0 + 0.3 * std::sin(2.0 * M_PI * t / 11.0) +
                0.4 * (double((t * 7919) % 101) / 101.0 - 0.5));
  std::vector<double> gappy = y;
  for (int32_t t : {2000, 2001, 6500}) gappy[size_t(t)] = kRtMissing;
  struct Case {
    const char* name;
    Model model;
    const std::vector<double>* y;
    int32_t fast;
    double tolerance;  // relative, for the deviance and each element of the gradient
  };
  const Case cases[] = {
      {"level without variance", ssntest::localLevel(0.04, 0.0), &y, 0, 1e-10},
      {"level variance 1e-13 of the irregular, fast path", ssntest::localLevel(0.04, 4e-15), &y, 1,
       1e-10},
      {"trend with a fixed slope", ssntest::localLinearTrend(0.04, 1e-6, 0.0), &y, 0, 1e-10},
      {"level without variance, gaps", ssntest::localLevel(0.04, 0.0), &gappy, 0, 1e-10},
      {"fixed level and a cycle", levelAndCycle(0.2, 0.0, 0.95, 2.0 * M_PI / 11.0, 0.02), &y, 0,
       1e-10},
      {"level 1e-13 of the irregular and a cycle",
       levelAndCycle(0.2, 2e-14, 0.95, 2.0 * M_PI / 11.0, 0.02), &y, 0, 1e-10},
      {"level 1e-13, stochastic season",
       ssntest::basicStructural(11, ssntest::Season::Trigonometric, 0.04, 4e-15, 1e-9, 1e-4), &y, 0,
       1e-10},
      // Two deterministic components: the increment has a second direction that does not
      // contract (the fixed slope's), and what the
      // rank-one start leaves of it stays in the derivatives of the level and slope variances
      // (1e8 and 2e14 here): they agree to 3e-8, the rest to 1e-10.
      {"fixed level and slope, stochastic season",
       ssntest::basicStructural(11, ssntest::Season::Trigonometric, 0.04, 0.0, 0.0, 1e-4), &y, 0,
       5e-8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double deviance[2] = {0.0, 0.0};
    std::vector<double> gradient[2];
    int64_t steady[2] = {0, 0};
    for (int32_t full : {0, 1}) {
      RunOptions options;
      options.mode = kWorkspaceLikelihood;
      options.gradient = 1;
      options.observationOps = c.fast;
      FilterHarness run(services_, c.model, *c.y, options);
      ASSERT_EQ(run.allocStatus(), kSsnOk);
      run.run.preStep = nullptr;
      run.run.predictionOutput = nullptr;
      run.run.endOfData = nullptr;
      run.run.fullRecursion = full;
      ASSERT_EQ(run.filter(), kSsnOk);
      deviance[full] = run.deviance();
      gradient[full] = run.gradient();
      steady[full] = run.workspace()->steadySteps;
    }
    EXPECT_GT(steady[0], 5000);
    EXPECT_EQ(steady[1], 0);
    EXPECT_NEAR(deviance[0], deviance[1], 1e-10 * std::fabs(deviance[1]));
    ASSERT_EQ(gradient[0].size(), gradient[1].size());
    for (size_t j = 0; j < gradient[1].size(); ++j)
      EXPECT_NEAR(gradient[0][j], gradient[1][j], c.tolerance * std::fabs(gradient[1][j]))
          << "element " << j;
  }
}

}  // namespace

namespace {

// When the steady steps run to the last observation, the derivative filters' state derivatives
// over them come from one backward recursion (steady_adjoint.h) instead of a forward recursion
// per parameter. The oracle is the same pass with the full recursion at every step. The cases
// cover the pure steady state (a stochastic level) and the increment state (a fixed level),
// derivatives of Q, of the noise variance and of T (a cycle's damping and frequency), a gap
// before the closing run, and a gap near the end, which leaves the closing steps to the forward
// recursions.
TEST_F(GradientFilterTest, AdjointOfTheClosingStepsKeepsTheFullRecursion) {
  std::vector<double> y;
  for (int32_t t = 0; t < 6000; ++t)
    y.push_back(1.0 + 0.3 * std::sin(2.0 * M_PI * t / 11.0) +
                0.4 * (double((t * 7919) % 101) / 101.0 - 0.5));
  std::vector<double> early = y;
  for (int32_t t : {1500, 1501}) early[size_t(t)] = kRtMissing;
  std::vector<double> late = y;
  late[5990] = kRtMissing;
  // The cycle's three elements alone: with more the run after the collapse takes its own adjoint.
  const std::vector<int32_t> cycleElements = {0, 0, 1, 1, 1};
  struct Case {
    const char* name;
    Model model;
    const std::vector<double>* y;
    bool adjoint;  // whether the closing steps take the adjoint
    std::vector<int32_t> active;
  };
  const Case cases[] = {
      {"stochastic level", ssntest::localLevel(0.04, 0.002), &y, true, {}},
      {"fixed level", ssntest::localLevel(0.04, 0.0), &y, true, {}},
      {"trend with a fixed slope", ssntest::localLinearTrend(0.04, 1e-6, 0.0), &y, true, {}},
      {"stochastic level and a cycle", levelAndCycle(0.2, 1e-3, 0.95, 2.0 * M_PI / 11.0, 0.02), &y,
       true, cycleElements},
      {"fixed level and a cycle, early gap", levelAndCycle(0.2, 0.0, 0.95, 2.0 * M_PI / 11.0, 0.02),
       &early, true, cycleElements},
      {"level 1e-13, stochastic season",
       ssntest::basicStructural(11, ssntest::Season::Trigonometric, 0.04, 4e-15, 1e-9, 1e-4),
       &y,
       true,
       {}},
      // 13 states: an order the passes take as a plain value, not a constant.
      {"level 1e-13, stochastic season of 12",
       ssntest::basicStructural(12, ssntest::Season::Trigonometric, 0.04, 4e-15, 1e-9, 1e-4),
       &y,
       true,
       {}},
      {"fixed level and a cycle, late gap", levelAndCycle(0.2, 0.0, 0.95, 2.0 * M_PI / 11.0, 0.02),
       &late, false, cycleElements},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AdjointCounts counts = expectTheFullRecursion(c.model, *c.y, c.active);
    if (c.adjoint)
      EXPECT_GT(counts.adjointSteps, 3000);
    else
      EXPECT_EQ(counts.adjointSteps, 0);
  }
}

// A pass of a model with several elements leaves the derivatives of every step after the
// collapse to backward recursions shared by its elements. The oracle is again the same pass with
// the full forward recursion at every step. The cases take derivatives of the noise variance, of
// Q, of T (a cycle's damping and frequency) and of both (a stationary cycle's damping), 9 states
// (an order the passes take as a plain value), the steady state (a stochastic level's P settles)
// and the increment state (a fixed level's never does), gaps inside them, early in a long
// series and at the last value, and models with too few elements, which keep their forward
// recursions.
TEST_F(GradientFilterTest, AdjointOfTheRunAfterTheCollapseKeepsTheFullRecursion) {
  std::vector<double> y;
  for (int32_t t = 0; t < 6000; ++t)
    y.push_back(1.0 + 0.3 * std::sin(2.0 * M_PI * t / 11.0) +
                0.4 * (double((t * 7919) % 101) / 101.0 - 0.5));
  const std::vector<double> shortY(y.begin(), y.begin() + 300);
  std::vector<double> gaps = shortY;
  for (int32_t t : {240, 241, 299}) gaps[size_t(t)] = kRtMissing;
  std::vector<double> longGaps = y;
  for (int32_t t : {1500, 1501, 5990}) longGaps[size_t(t)] = kRtMissing;
  struct Case {
    const char* name;
    Model model;
    const std::vector<double>* y;
    bool adjoint;  // whether the run takes the adjoint
    bool steady;   // whether the pass also takes the steady or increment state
  };
  const Case cases[] = {
      {"stochastic level and a cycle", levelAndCycle(0.2, 1e-2, 0.8, 2.0 * M_PI / 11.0, 0.02),
       &shortY, true, true},
      {"stochastic level and a cycle, gaps", levelAndCycle(0.2, 1e-2, 0.8, 2.0 * M_PI / 11.0, 0.02),
       &gaps, true, true},
      {"fixed level and a cycle", levelAndCycle(0.2, 0.0, 0.95, 2.0 * M_PI / 11.0, 0.02), &shortY,
       true, false},
      {"fixed level and a stationary cycle, gaps",
       levelAndStationaryCycle(0.2, 0.0, 0.9, 2.0 * M_PI / 7.0, 0.1), &gaps, true, false},
      {"long: stochastic level and a cycle",
       levelAndCycle(0.2, 1e-3, 0.95, 2.0 * M_PI / 11.0, 0.02), &y, true, true},
      {"long: fixed level and a cycle, gaps",
       levelAndCycle(0.2, 0.0, 0.95, 2.0 * M_PI / 11.0, 0.02), &longGaps, true, true},
      {"long: fixed level and a stationary cycle",
       levelAndStationaryCycle(0.2, 0.0, 0.9, 2.0 * M_PI / 7.0, 0.1), &y, true, true},
      // 9 states (an order the passes take as a plain value), a level that decays.
      {"level and four cycles, gaps",
       levelAndCycles(0.2, 1e-3,
                      {{0.9, 2.0 * M_PI / 11.0, 0.02},
                       {0.7, 2.0 * M_PI / 5.0, 0.01},
                       {0.8, 2.0 * M_PI / 23.0, 0.03},
                       {0.5, 2.0 * M_PI / 3.0, 0.005}},
                      0.95),
       &gaps, true, false},
      // Too few elements for the backward recursions to pay: three, and four over 12 states.
      {"trend", ssntest::localLinearTrend(0.04, 1e-3, 1e-5), &gaps, false, true},
      {"stochastic season of 11",
       ssntest::basicStructural(11, ssntest::Season::Trigonometric, 0.04, 1e-3, 1e-5, 1e-4), &gaps,
       false, false},
      {"level alone", ssntest::localLevel(0.04, 0.002), &shortY, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AdjointCounts counts = expectTheFullRecursion(c.model, *c.y);
    if (c.adjoint)
      EXPECT_GT(counts.adjointSteps, 250);
    else
      EXPECT_EQ(counts.adjointSteps, 0);
    EXPECT_EQ(counts.steadySteps > 0, c.steady);
  }
}

}  // namespace
