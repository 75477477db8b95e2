// Tests of the forward and backward passes against exact Gaussian likelihoods formed directly
// from covariance matrices, and of the invariances the diffuse filter must keep: the moment of
// the collapse, the way the per-step store is kept and the observation path change nothing.
// Also the diffuse edge cases: a part never identified, time points without observations.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "host/host_fixture.h"
#include "runtime/missing.h"
#include "statespace/filter_likelihood.h"
#include "statespace/test_models.h"

namespace {

using ssntest::FilterHarness;
using ssntest::Model;
using ssntest::RunOptions;

class FilterPassesTest : public HostTest {};

// log det(S) + y'S^-1 y of a symmetric positive definite matrix by a Cholesky factorization.
double gaussianDeviance(std::vector<std::vector<double>> S, std::vector<double> y) {
  const size_t n = y.size();
  double logDet = 0;
  for (size_t j = 0; j < n; ++j) {
    for (size_t k = 0; k < j; ++k) S[j][j] -= S[j][k] * S[j][k];
    S[j][j] = std::sqrt(S[j][j]);
    logDet += 2 * std::log(S[j][j]);
    for (size_t i = j + 1; i < n; ++i) {
      for (size_t k = 0; k < j; ++k) S[i][j] -= S[i][k] * S[j][k];
      S[i][j] /= S[j][j];
    }
  }
  for (size_t i = 0; i < n; ++i) {  // solve L z = y
    for (size_t k = 0; k < i; ++k) y[i] -= S[i][k] * y[k];
    y[i] /= S[i][i];
  }
  double quadratic = 0;
  for (double z : y) quadratic += z * z;
  return logDet + quadratic;
}

// Without a diffuse part the deviance is that of the observed values under their joint normal
// distribution: Cov(y_i, y_j) = s2 phi^|i-j| / (1 - phi^2) + h [i = j], missing ones left out.
TEST_F(FilterPassesTest, AutoregressiveDevianceIsTheExactGaussianOne) {
  const double phi = 0.8, s2 = 0.5, h = 0.3;
  std::vector<double> y = {0.3, -0.4, 1.1, 0.9, kRtMissing, 0.2, -0.7, 0.05};
  FilterHarness run(services_, ssntest::autoregressive(phi, s2, h), y, RunOptions{});
  ASSERT_EQ(run.allocStatus(), kSsnOk);
  ASSERT_EQ(run.filter(), kSsnOk);
  std::vector<size_t> seen;
  for (size_t t = 0; t < y.size(); ++t)
    if (!rtIsMissing(y[t])) seen.push_back(t);
  std::vector<std::vector<double>> S(seen.size(), std::vector<double>(seen.size()));
  std::vector<double> observed;
  for (size_t i = 0; i < seen.size(); ++i) {
    observed.push_back(y[seen[i]]);
    for (size_t j = 0; j < seen.size(); ++j) {
      const double lag = std::fabs(static_cast<double>(seen[i]) - static_cast<double>(seen[j]));
      S[i][j] = s2 * std::pow(phi, lag) / (1 - phi * phi) + (i == j ? h : 0.0);
    }
  }
  EXPECT_NEAR(run.deviance(), gaussianDeviance(S, observed), 1e-12);
  const FilterTotals& totals = run.totals();
  EXPECT_EQ(totals.observations, 7);
  EXPECT_EQ(totals.logDetBefore, 0.0);
  EXPECT_EQ(totals.sumSquaresBefore, 0.0);
  EXPECT_EQ(ssnLogLikelihood(&totals), 0.0);
}

// Two series of a common level with equal noise variances h: (y1 + y2)/2 follows a local level
// with noise h/2, and y1 - y2 is independent white noise of variance 2h (a unit-Jacobian change
// of variables), so the deviances add up. With the second series missing throughout, the model
// is the local level of the first series.
TEST_F(FilterPassesTest, TwoSeriesOfACommonLevel) {
  const std::vector<double> nile = ssntest::readSeries("nile.csv", false);
  const double h = 12000, q = 1500;
  std::vector<double> pair, mean;
  double differences = 0;
  for (size_t t = 0; t < nile.size(); ++t) {
    const double second = nile[t] + 90.0 * std::cos(0.3 * t);
    pair.push_back(nile[t]);
    pair.push_back(second);
    mean.push_back(0.5 * (nile[t] + second));
    const double d = nile[t] - second;
    differences += std::log(2 * h) + d * d / (2 * h);
  }
  FilterHarness both(services_, ssntest::commonLevel(h, h, q), pair, RunOptions{});
  FilterHarness averaged(services_, ssntest::localLevel(h / 2, q), mean, RunOptions{});
  ASSERT_EQ(both.filter(), kSsnOk);
  ASSERT_EQ(averaged.filter(), kSsnOk);
  EXPECT_NEAR(both.deviance(), averaged.deviance() + differences, 1e-9);
  EXPECT_EQ(both.totals().observations, 200);

  for (size_t t = 0; t < nile.size(); ++t) pair[2 * t + 1] = kRtMissing;
  FilterHarness first(services_, ssntest::commonLevel(h, 2 * h, q), pair, RunOptions{});
  FilterHarness alone(services_, ssntest::localLevel(h, q), nile, RunOptions{});
  ASSERT_EQ(first.filter(), kSsnOk);
  ASSERT_EQ(alone.filter(), kSsnOk);
  EXPECT_NEAR(first.deviance(), alone.deviance(), 1e-9);
  ASSERT_EQ(first.smooth(), kSsnOk);
  ASSERT_EQ(alone.smooth(), kSsnOk);
  for (size_t t = 0; t < nile.size(); ++t) {
    EXPECT_NEAR(first.smoothedX[t][0], alone.smoothedX[t][0], 1e-9) << t;
    EXPECT_NEAR(first.smoothedV[t][0], alone.smoothedV[t][0], 1e-8) << t;
    EXPECT_EQ(first.noise[t][1], 0.0);            // the missing series: no smoothed noise,
    EXPECT_EQ(first.noiseVariance[t][1], 2 * h);  // its variance the noise variance
  }
}

// A time point where every series is missing counts nothing and leaves the state as predicted:
// the next prediction moves only by the transition (the level's variance grows by q).
TEST_F(FilterPassesTest, TimePointWithEverySeriesMissing) {
  std::vector<double> nile = ssntest::readSeries("nile.csv", false);
  nile[40] = nile[41] = kRtMissing;
  FilterHarness run(services_, ssntest::localLevel(15099.0, 1469.1), nile, RunOptions{});
  ASSERT_EQ(run.filter(), kSsnOk);
  EXPECT_EQ(run.totals().observations, 98);
  for (int t : {40, 41}) {
    EXPECT_EQ(run.predictedX[t + 1][0], run.predictedX[t][0]);
    EXPECT_NEAR(run.predictedP[t + 1][0], run.predictedP[t][0] + 1469.1, 1e-9);
    EXPECT_TRUE(rtIsMissing(run.errors[t]));
  }
  ASSERT_EQ(run.smooth(), kSsnOk);
  EXPECT_EQ(run.noise[40][0], 0.0);
  EXPECT_EQ(run.noiseVariance[40][0], 15099.0);
  // Between the gap's neighbours the smoothed level moves only through the level disturbances.
  EXPECT_GT(run.smoothedV[40][0], run.smoothedV[39][0]);
}

// The diffuse likelihood and the smoothed states do not depend on when the collapse happens:
// as soon as S is identified, after a delay, after a minimum count, or only at the end.
TEST_F(FilterPassesTest, CollapseMomentChangesNothing) {
  const std::vector<double> nile = ssntest::readSeries("nile.csv", false);
  const Model model = ssntest::localLinearTrend(14000.0, 1200.0, 30.0);
  struct Variant {
    int32_t whileFiltering, delay, minimum, collapseIndex;
  };
  const Variant variants[] = {{1, 0, 0, 1}, {1, 3, 0, 4}, {1, 0, 10, 9}, {0, 0, 0, 99}};
  double reference = 0;
  std::vector<std::vector<double>> referenceLevels;
  for (const Variant& v : variants) {
    RunOptions options;
    options.collapseWhileFiltering = v.whileFiltering;
    FilterHarness run(services_, model, nile, options);
    run.run.collapseDelay = v.delay;
    run.system.minimumForCollapse = v.minimum;
    ASSERT_EQ(run.filter(), kSsnOk);
    EXPECT_EQ(run.totals().collapseIndex, v.collapseIndex);
    EXPECT_EQ(run.workspace()->stillDiffuse, 0);
    ASSERT_EQ(run.smooth(), kSsnOk);
    if (&v == variants) {
      reference = run.deviance();
      referenceLevels = run.smoothedX;
      continue;
    }
    EXPECT_NEAR(run.deviance(), reference, 1e-8) << v.collapseIndex;
    for (size_t t = 0; t < nile.size(); ++t)
      EXPECT_NEAR(run.smoothedX[t][0], referenceLevels[t][0], 1e-7) << t;
  }
}

// The per-step store in memory or in a temporary file, written and read in blocks of any
// size, gives the same smoothed states; so do the observation fast path and the sparse rows.
TEST_F(FilterPassesTest, StoreAndObservationPathsChangeNothing) {
  std::vector<double> y = ssntest::readSeries("airline.csv", true);
  y[33] = kRtMissing;
  const Model model =
      ssntest::basicStructural(12, ssntest::Season::Trigonometric, 1.3e-4, 7e-4, 1e-6, 6.4e-5);
  FilterHarness memory(services_, model, y, RunOptions{});
  ASSERT_EQ(memory.filter(), kSsnOk);
  ASSERT_EQ(memory.smooth(), kSsnOk);
  struct Variant {
    int32_t mode, file, block, sparse;
  };
  for (const Variant v : {Variant{2, 1, 1, 0}, Variant{2, 1, 7, 0}, Variant{2, 1, 500, 0},
                          Variant{3, 1, 10, 0}, Variant{2, 0, 0, 1}}) {
    RunOptions options;
    options.mode = v.mode;
    options.lagOne = v.mode == 3;
    options.fileStore = v.file;
    options.blockCount = v.block;
    options.sparseRows = v.sparse;
    FilterHarness run(services_, model, y, options);
    ASSERT_EQ(run.allocStatus(), kSsnOk);
    EXPECT_EQ(run.workspace()->fileStore, v.file);
    ASSERT_EQ(run.filter(), kSsnOk);
    ASSERT_EQ(run.smooth(), kSsnOk);
    EXPECT_NEAR(run.deviance(), memory.deviance(), 1e-9);
    for (size_t t = 0; t < y.size(); ++t) {
      for (size_t i = 0; i < memory.smoothedX[t].size(); ++i)
        ASSERT_NEAR(run.smoothedX[t][i], memory.smoothedX[t][i], 1e-12) << t;
      for (size_t i = 0; i < memory.smoothedV[t].size(); ++i)
        ASSERT_NEAR(run.smoothedV[t][i], memory.smoothedV[t][i], 1e-14) << t;
    }
    // A second pass over the same workspace repeats the first.
    const double first = run.deviance();
    ASSERT_EQ(run.filter(), kSsnOk);
    ASSERT_EQ(run.smooth(), kSsnOk);
    EXPECT_EQ(run.deviance(), first);
  }

  const std::vector<double> nile = ssntest::readSeries("nile.csv", false);
  RunOptions fast;
  fast.observationOps = 1;
  FilterHarness rows(services_, ssntest::localLevel(15099.0, 1469.1), nile, RunOptions{});
  FilterHarness selected(services_, ssntest::localLevel(15099.0, 1469.1), nile, fast);
  ASSERT_EQ(rows.filter(), kSsnOk);
  ASSERT_EQ(selected.filter(), kSsnOk);
  EXPECT_NEAR(selected.deviance(), rows.deviance(), 1e-10);
  ASSERT_EQ(rows.smooth(), kSsnOk);
  ASSERT_EQ(selected.smooth(), kSsnOk);
  for (size_t t = 0; t < nile.size(); ++t)
    EXPECT_NEAR(selected.smoothedX[t][0], rows.smoothedX[t][0], 1e-9);
}

// A likelihood pass of a time-invariant model stops updating the covariance once its recursion
// has settled (the steady state) and starts again after a gap: its deviance is that of the
// full recursion (a pass that keeps the observations, which never takes the steady path) up to
// rounding, over a long series with gaps, for observation rows and for the fast path, and the
// pass counts its observations as the full recursion does.
TEST_F(FilterPassesTest, SteadyStateKeepsTheFullRecursion) {
  std::vector<double> y;
  for (int32_t t = 0; t < 3000; ++t)
    y.push_back(5.0 + 0.001 * t + 0.3 * std::sin(2.0 * std::numbers::pi * t / 12.0) +
                0.2 * double((t * 7919) % 101) / 101.0);
  for (int32_t t : {1000, 1001, 2500, 2998}) y[size_t(t)] = kRtMissing;
  struct Case {
    const char* name;
    Model model;
    int32_t fast;
  };
  const Case cases[] = {
      {"trigonometric season",
       ssntest::basicStructural(12, ssntest::Season::Trigonometric, 1.3e-3, 7e-4, 1e-6, 6.4e-5), 0},
      {"local level, fast path", ssntest::localLevel(0.01, 0.002), 1},
  };
  for (const Case& c : cases) {
    double deviance[2] = {0.0, 0.0};
    int64_t steady[2] = {0, 0};
    int64_t counts[2][3] = {};
    for (int32_t full : {0, 1}) {
      RunOptions options;
      options.mode = full ? kWorkspaceObservations : kWorkspaceLikelihood;
      options.observationOps = c.fast;
      FilterHarness run(services_, c.model, y, options);
      ASSERT_EQ(run.allocStatus(), kSsnOk);
      run.run.preStep = nullptr;
      run.run.predictionOutput = nullptr;
      run.run.endOfData = nullptr;
      ASSERT_EQ(run.filter(), kSsnOk);
      EXPECT_EQ(run.totals().observations, 2996);
      deviance[full] = run.deviance();
      const FilterWorkspace* w = run.workspace();
      steady[full] = w->steadySteps;
      counts[full][0] = w->observationSlots;
      counts[full][1] = w->informativeCount;
      counts[full][2] = w->singularObservations;
    }
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(counts[0][i], counts[1][i]) << c.name << " " << i;
    EXPECT_GT(steady[0], 1500) << c.name;
    EXPECT_EQ(steady[1], 0) << c.name;
    EXPECT_NEAR(deviance[0], deviance[1], 1e-12 * std::fabs(deviance[1])) << c.name;
  }
}

// One observation cannot identify a level and a slope: the part stays diffuse, the totals say by
// how much, the end-of-data hook gets the copy collapsed with the generalized inverse, and the
// projection I - S^- S marks the unidentified slope. With S = diag(1/h, 0): S^- S = diag(1, 0).
TEST_F(FilterPassesTest, DiffusePartNeverIdentified) {
  FilterHarness run(services_, ssntest::localLinearTrend(100.0, 10.0, 1.0), {5.0}, RunOptions{});
  run.run.projectionAtEnd = 1;
  ASSERT_EQ(run.filter(), kSsnOk);
  const FilterTotals& totals = run.totals();
  FilterWorkspace* w = run.workspace();
  EXPECT_EQ(w->stillDiffuse, 1);
  EXPECT_EQ(totals.deficiency, 1);
  EXPECT_EQ(w->finalDeficiency, 1);
  EXPECT_EQ(totals.collapseIndex, 0);
  EXPECT_EQ(run.endCollapsed, 0);
  EXPECT_NEAR(run.finalX[0], 5.0, 1e-12);  // the level is the observation
  ASSERT_EQ(w->projectionPresent, 1);
  const double projection[] = {0, 0, 0, 1};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(w->projection[i], projection[i], 1e-12) << i;
  // One observation against two diffuse columns: no degrees of freedom are left.
  int32_t code = 0;
  ssnScaleEstimate(&totals, 1, 0, &code);
  EXPECT_EQ(code, kLikelihoodNegativeDegreesOfFreedom);
  ssnScaleEstimate(&totals, 1, 1, &code);
  EXPECT_EQ(code, kLikelihoodNoDegreesOfFreedom);
  EXPECT_EQ(run.smooth(), kSsnOk);
}

// A regression effect given as regressor rows X is the same model as a constant state element
// seen through time-varying observation rows (1, x_t): both give the same diffuse likelihood and
// predictions, and, over a pass that collapses at the last observation, the same smoothed level.
// After an earlier collapse the smoother refuses regression effects. The second augmentation of
// a local level carries A2 = 1, so S2 counts the informative observations.
TEST_F(FilterPassesTest, RegressorRowsAgreeWithAStateElement) {
  const std::vector<double> nile = ssntest::readSeries("nile.csv", false);
  const size_t n = nile.size();
  const double h = 15099.0, q = 1469.1;
  std::vector<double> X, Z;
  for (size_t t = 0; t < n; ++t) {
    const double x = 100.0 * std::sin(t / 5.0);
    X.insert(X.end(), {0.0, x});
    Z.insert(Z.end(), {1.0, x});
  }
  Model regression = ssntest::localLevel(h, q);
  regression.b = 2;
  regression.A0 = {1.0, 0.0};
  Model state = ssntest::localLevel(h, q);
  state.a = 2;
  state.b = 2;
  state.T = {1, 0, 0, 1};
  state.Q = {q, 0, 0};
  state.Z = {1, 0};
  state.x0 = {0, 0};
  state.P0 = {0, 0, 0};
  state.A0 = {1, 0, 0, 1};
  FilterHarness withState(services_, state, nile, RunOptions{});
  withState.observations.rows = Z.data();
  withState.observations.rowsVary = 1;
  ASSERT_EQ(withState.filter(), kSsnOk);
  ASSERT_EQ(withState.smooth(), kSsnOk);

  for (int32_t whileFiltering : {1, 0}) {
    RunOptions options;
    options.collapseWhileFiltering = whileFiltering;
    FilterHarness withRows(services_, regression, nile, options);
    withRows.observations.regressors = X.data();
    ASSERT_EQ(withRows.filter(), kSsnOk);
    EXPECT_EQ(withRows.totals().collapseIndex, whileFiltering ? 1 : 99);
    EXPECT_NEAR(withRows.deviance(), withState.deviance(), 1e-9);
    if (whileFiltering) {
      EXPECT_NEAR(withRows.predictions[50], withState.predictions[50], 1e-9);
      EXPECT_NEAR(withRows.predictionVariances[50], withState.predictionVariances[50], 1e-8);
      EXPECT_EQ(withRows.smooth(), kSsnRegressionAfterCollapse);
      continue;
    }
    ASSERT_EQ(withRows.smooth(), kSsnOk);
    for (size_t t = 0; t < n; ++t) {
      EXPECT_NEAR(withRows.smoothedX[t][0], withState.smoothedX[t][0], 1e-8) << t;
      EXPECT_NEAR(withRows.smoothedV[t][0], withState.smoothedV[t][0], 1e-6) << t;
    }
  }

  FilterHarness level(services_, ssntest::localLevel(h, q), nile, RunOptions{});
  level.run.secondAugmentation = 1;
  ASSERT_EQ(level.filter(), kSsnOk);
  EXPECT_NEAR(level.totals().logDetS2, std::log(100.0), 1e-12);
}

// The likelihood functions over hand-made totals.
TEST_F(FilterPassesTest, LikelihoodFunctionsOverTotals) {
  FilterTotals totals{};
  totals.b = 2;
  totals.observations = 12;
  totals.sumSquaresAfter = 7.0;
  totals.sumSquaresBefore = 3.0;
  totals.diffuseAdjustment = 1.5;
  totals.logDetAfter = 4.0;
  totals.logDetBefore = 2.0;
  totals.logDetS = -1.0;
  totals.logDetS2 = 0.5;
  const double d = 7.0 + 3.0 - 1.5, e = 4.0 + 2.0 - 1.0, df = 10;
  const double c = std::log(2 * std::numbers::pi) * df;
  int32_t code = -1;
  EXPECT_DOUBLE_EQ(ssnScaleEstimate(&totals, 1, 0, &code), d / df);
  EXPECT_EQ(code, 0);
  EXPECT_DOUBLE_EQ(ssnScaleEstimate(&totals, 0, 0, &code), d / 12);
  EXPECT_DOUBLE_EQ(ssnLogLikelihood(&totals), -0.5 * (3.0 - 1.5 + 2.0 - 1.0));
  struct Case {
    int32_t type, constant;
    double expected;
  };
  const Case cases[] = {
      {kDevianceDiffuse, 0, e + d},
      {kDevianceDiffuse, 1, e + d + c},
      {kDevianceAfterCollapse, 0, 4.0 + 7.0},
      {kDevianceSecondAug, 0, e + d - 0.5},
      {kDevianceProfileScale, 0, e + df * std::log(d)},
      {kDevianceProfileScale, 1, e + df * std::log(d) + c + df - df * std::log(df)},
      {kDevianceProfileSecondAug, 0, e - 0.5 + df * std::log(d)},
      {9, 0, e},
  };
  for (const Case& k : cases) {
    EXPECT_DOUBLE_EQ(ssnProfileLogLikelihood(&totals, k.type, k.constant, 0, &code), k.expected)
        << k.type;
    EXPECT_EQ(code, 0);
  }
  // A negative residual sum of squares is reported and taken as zero.
  totals.diffuseAdjustment = 20.0;
  EXPECT_EQ(ssnScaleEstimate(&totals, 1, 0, &code), 0.0);
  EXPECT_EQ(code, kLikelihoodNegativeResiduals);
  EXPECT_EQ(ssnProfileLogLikelihood(&totals, kDevianceProfileScale, 0, 0, &code),
            kSsnFailedAdjustment);
  EXPECT_EQ(code, kLikelihoodNegativeResiduals);
  // An exact fit of large values: totals of 1e10 that cancel to a rounding error of -1e-5
  // (1e-15 of them, a few units of roundoff) are a sum of squares of 0, not a negative one;
  // -1e-3 of them is.
  totals.sumSquaresAfter = 0.0;
  totals.sumSquaresBefore = 1e10;
  for (const double excess : {1e-5, 1e7}) {
    totals.diffuseAdjustment = 1e10 + excess;
    EXPECT_EQ(ssnScaleEstimate(&totals, 1, 0, &code), 0.0) << excess;
    EXPECT_EQ(code, excess < 1.0 ? 0 : kLikelihoodNegativeResiduals) << excess;
    EXPECT_DOUBLE_EQ(ssnProfileLogLikelihood(&totals, kDevianceDiffuse, 0, 0, &code), e) << excess;
    EXPECT_EQ(code, excess < 1.0 ? 0 : kLikelihoodNegativeResiduals) << excess;
  }
}

}  // namespace
