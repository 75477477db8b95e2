// The unit-root statistics as the front records them, against least squares computed apart
// (adf_reference.py: statsmodels' adfuller and OLS, and the seasonal two-step regression by
// numpy): the seasonal regressions with augmenting lags, one row per entry of the lag list, the
// places of rho, tau and their probabilities in a record, and the flags, non-rejections and
// status that the tau probabilities give at the test level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "diagnose/df_regression.h"
#include "diagnose/unit_root_front.h"
#include "runtime/missing.h"
#include "support/example_data.h"
#include "support/tracking_pool.h"

namespace {

// The seasonal augmented regressions in two steps: w_t = y_t - y_{t-S} on its own lags gives
// phi; w~_t on [1], y~_{t-S} and w_{t-1}..w_{t-p}. One lag list {1, 2}: row 0 has p = 1, row 1
// p = 2. A filter that skipped a lag, a main regression started a row early or late, or the
// rows of the list written to one place would each move these values.
TEST(DiagnoseUnitRootOracle, SeasonalRegressionsWithAugmentingLags) {
  struct Case {
    const char* file;
    int32_t season;
    double rho[2][2];  // [p - 1][zero mean, single mean]
    double tau[2][2];
  };
  const Case cases[] = {
      {"airline.csv",
       12,
       {{5.5125514297, -10.7614059163}, {1.8573395487, -6.8414609738}},
       {{1.9230660545, -2.3592856785}, {0.5673114418, -1.6980650499}}},
      {"ukgas.csv",
       4,
       {{1.6935312202, 0.4644454222}, {2.3205857401, 0.2661697197}},
       {{6.3307773855, 0.2623975243}, {5.4452506365, 0.1469465539}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto y = test_support::exampleSeries(c.file, true);
    const int64_t n = static_cast<int64_t>(y.size());
    const int32_t lags[2] = {1, 2};
    UnitRootWork work;
    ASSERT_EQ(dgsUnitRootWorkInit(1, 1, -1, c.season, 2, 2, lags, n, &work), 0);
    std::vector<double> scratch(static_cast<size_t>(n));
    ASSERT_EQ(dgsAdfRegressions(y.data(), n, &work, scratch.data()), 0);
    for (int p = 0; p < 2; ++p) {
      for (int k = 0; k < 2; ++k) {
        const DfStatisticsRow& row = work.results[k][p];
        EXPECT_NEAR(row.rho, c.rho[p][k], 1e-8 * std::fabs(c.rho[p][k])) << p + 1 << " " << k;
        EXPECT_NEAR(row.tau, c.tau[p][k], 1e-8 * std::fabs(c.tau[p][k])) << p + 1 << " " << k;
      }
    }
  }
}

// A record of the simple tests of the Nile series with two augmenting lags: per case rho, its
// probability, tau, its probability. The tau probabilities against MacKinnon's approximation in
// statsmodels (0.3723, 0.0225, 0.0110; the two approximations differ by a few thousandths);
// the rho probabilities within Fuller's percentage points for 100 observations (zero mean: -0.73
// lies between the 10 % point -5.9 and the 90 % point 0.92; single mean -24.1 and trend -39.4
// below the 1 % points -19.0 and -26.2). The flags come from the tau probabilities alone:
// at 5 % only the zero-mean test keeps the root; at 50 % none does. The Nile flows around a mean
// of 919 (sd 169), far from 0, so the zero-mean test's vote does not count and the single-mean
// rejection makes the record's status 0 (root rejected) at 5 % as at 50 %.
TEST(DiagnoseUnitRootOracle, RecordRowsFlagsAndStatus) {
  const auto y = test_support::exampleSeries("nile.csv");
  const int64_t n = static_cast<int64_t>(y.size());
  const int32_t lag = 2;
  UnitRootSettings s;
  s.lag = lag;
  s.lagList = &lag;
  s.lagCount = 1;
  s.end = n;
  std::vector<double> scratch(static_cast<size_t>(n));
  DifferencingDecision record;
  record.statistics.assign(12, 0.0);
  ASSERT_EQ(dgsAdfStatistics(s, y.data(), &record, scratch.data(), 0), 0);
  const std::vector<double>& r = record.statistics;
  const double rho[3] = {-0.7340140554, -24.1433950187, -39.4450319092};
  const double tau[3] = {-0.7956483177, -3.1588208847, -3.9313056929};
  const double tauProbability[3] = {0.3723, 0.0225, 0.0110};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(r[4 * k], rho[k], 1e-7 * std::fabs(rho[k]));
    EXPECT_NEAR(r[4 * k + 2], tau[k], 1e-8 * std::fabs(tau[k]));
    EXPECT_NEAR(r[4 * k + 3], tauProbability[k], 0.012);
  }
  EXPECT_GT(r[1], 0.1);
  EXPECT_LT(r[1], 0.9);
  EXPECT_LT(r[5], 0.01);
  EXPECT_LT(r[9], 0.01);
  EXPECT_EQ(record.zeroMeanFlag, 1);
  EXPECT_EQ(record.singleMeanFlag, 0);
  EXPECT_EQ(record.trendFlag, 0);
  EXPECT_EQ(record.nonRejections, 1);
  EXPECT_EQ(record.status, 0);

  s.significance = 0.5;
  DifferencingDecision strict;
  strict.statistics.assign(12, 0.0);
  ASSERT_EQ(dgsAdfStatistics(s, y.data(), &strict, scratch.data(), 0), 0);
  EXPECT_EQ(strict.zeroMeanFlag, 0);
  EXPECT_EQ(strict.nonRejections, 0);
  EXPECT_EQ(strict.status, 0);

  // A random walk keeps its root in all three tests; the trend test is not counted among the
  // non-rejections.
  std::vector<double> walk(200);
  uint64_t state = 12345;
  double level = 0.0;
  for (double& v : walk) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    level += static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
    v = level;
  }
  s.significance = 0.05;
  s.end = 200;
  std::vector<double> walkScratch(200);
  DifferencingDecision kept;
  kept.statistics.assign(12, 0.0);
  ASSERT_EQ(dgsAdfStatistics(s, walk.data(), &kept, walkScratch.data(), 0), 0);
  EXPECT_EQ(kept.zeroMeanFlag, 1);
  EXPECT_EQ(kept.singleMeanFlag, 1);
  EXPECT_EQ(kept.trendFlag, 1);
  EXPECT_EQ(kept.nonRejections, 2);
  EXPECT_EQ(kept.status, 1);
}

// A stationary AR(1) (phi 0.6, mean 100, n = 1000): the zero-mean regression without a constant
// cannot reject (tau -0.09, p 0.65) while the single-mean one rejects at any level (tau -13.45);
// mean_unit_root_reference.py computes both with statsmodels' adfuller on the same series. The
// root must not stand on the zero-mean test's vote: status 0 and d = 0. Centred at 0 the
// zero-mean test rejects as well (tau -13.39); a random walk with the same mean keeps its root.
std::vector<double> lcgAr1(int n, double phi, double mean) {
  std::vector<double> y(static_cast<size_t>(n));
  uint64_t state = 20261229;
  double x = 0.0;
  for (double& v : y) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const double u = static_cast<double>(state >> 11) / 9007199254740992.0;
    x = phi * x + (u - 0.5) * std::sqrt(12.0);
    v = mean + x;
  }
  return y;
}

TEST(DiagnoseUnitRootOracle, StationarySeriesWithAMean) {
  const int32_t lag = 1;
  UnitRootSettings s;
  s.lag = lag;
  s.lagList = &lag;
  s.lagCount = 1;
  s.end = 1000;
  s.significance = 0.05;
  std::vector<double> scratch(1000);
  struct Case {
    const char* name;
    std::vector<double> y;
    double zeroMeanTau;  // statsmodels adfuller(regression='n'); NaN: not checked
    double singleMeanTau;
    int32_t zeroMeanFlag, singleMeanFlag, status;
  };
  std::vector<double> centred = lcgAr1(1000, 0.6, 100.0);
  for (double& v : centred) v -= 100.0;
  std::vector<double> walk = lcgAr1(1000, 1.0, 100.0);
  const Case cases[] = {
      {"mean 100", lcgAr1(1000, 0.6, 100.0), -0.0916547837, -13.4528488741, 1, 0, 0},
      {"centred", centred, -13.3916012861, -13.4528488741, 0, 0, 0},
      {"random walk", walk, NAN, NAN, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DifferencingDecision record;
    record.statistics.assign(12, 0.0);
    ASSERT_EQ(dgsAdfStatistics(s, c.y.data(), &record, scratch.data(), 0), 0);
    if (!std::isnan(c.zeroMeanTau)) {
      EXPECT_NEAR(record.statistics[2], c.zeroMeanTau, 1e-8 * std::fabs(c.zeroMeanTau) + 1e-9);
      EXPECT_NEAR(record.statistics[6], c.singleMeanTau, 1e-8 * std::fabs(c.singleMeanTau));
    }
    EXPECT_EQ(record.zeroMeanFlag, c.zeroMeanFlag);
    EXPECT_EQ(record.singleMeanFlag, c.singleMeanFlag);
    EXPECT_EQ(record.nonRejections, c.zeroMeanFlag + c.singleMeanFlag);
    EXPECT_EQ(record.status, c.status);

    UnitRootSettings front = s;
    front.lagList = nullptr;
    front.testKind = 1;
    front.season = front.effectiveSeason = 1;
    test_support::TrackingPool pool;
    DecisionSlots slots;
    ASSERT_EQ(dgsDecideDifferencing(pool.pool(), &front, c.y.data(), c.y.data(), slots), 0);
    EXPECT_EQ(slots[0]->d, c.status);
  }
}

// The double-root stage on n = 200 values from the same LCG, with the 12 augmenting lags the
// command uses at that length (drift_double_root_reference.py: statsmodels OLS F tests of the
// two root coefficients). A walk with drift 5 has a zero-mean F of 0.079, far below the 5 % point
// 3.55: without a constant, y_{t-1} - y_{t-2} carries the drift with a coefficient near 1, which
// is the double-root null. Its single-mean F of 6.81 rejects, and the differences' mean is 79
// standard errors from 0, so the single-mean test decides alone: d = 1, not 2. The walk without
// drift rejects in both forms (d = 1); the walk's integral keeps the second root (d = 2) on the
// single-mean vote even though its differences (a walk) have a "mean" as well.
TEST(DiagnoseUnitRootOracle, DoubleRootOfADriftingWalk) {
  std::vector<double> u = lcgAr1(200, 0.0, 0.0);
  struct Case {
    const char* name;
    std::vector<double> y;
    double f[3];  // zero mean, single mean, trend
    int32_t decisions[3];
    int32_t d;
  };
  std::vector<double> drift(200), walk(200), integrated(200);
  double a = 0.0, b = 0.0, c = 0.0;
  for (size_t t = 0; t < u.size(); ++t) {
    drift[t] = a += 5.0 + u[t];
    walk[t] = b += u[t];
    integrated[t] = c += walk[t];
  }
  const Case cases[] = {
      {"drift 5", drift, {0.0785592283, 6.8092554231, 11.7270737069}, {1, 0, 0}, 1},
      {"no drift", walk, {5.6261096422, 6.4271841325, 11.7270737069}, {0, 0, 0}, 1},
      {"I(2)", integrated, {0.9918909407, 0.8397801222, 5.3099974585}, {1, 1, 1}, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    UnitRootSettings s;
    s.lag = 12;
    s.lagCount = 1;
    s.end = 200;
    s.significance = 0.05;
    s.testKind = 1;
    s.maximumD = 2;
    s.season = s.effectiveSeason = 1;
    test_support::TrackingPool pool;
    DecisionSlots slots;
    ASSERT_EQ(dgsDecideDifferencing(pool.pool(), &s, k.y.data(), k.y.data(), slots), 0);
    const DifferencingDecision& first = *slots[0];
    ASSERT_EQ(first.stageMarker, 2);
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(first.doubleRoot[5 * i], k.f[i], 1e-7 * k.f[i]) << "case " << i;
      EXPECT_EQ(first.doubleRootDecisions[i], k.decisions[i]) << "case " << i;
    }
    EXPECT_EQ(first.d, k.d);
    EXPECT_EQ(first.seasonalD, 0);
  }
}

// The mean test that decides whether the zero-mean vote counts: |mean| sqrt(m) / s against the
// two-sided normal point (1.959964 at 5 %, 2.575829 at 1 %), missing values left out.
TEST(DiagnoseUnitRootOracle, MeanDiffersFromZero) {
  const double m = kRtMissing;
  struct Case {
    std::vector<double> y;
    double significance;
    bool differs;
  };
  // {1, 2, 3, -1}: mean 1.25, s 1.707825, z = 1.4639; {1, 2, 3, 4}: z = 3.873;
  // {1, 2, 3, -0.2}: mean 1.45, s 1.369915, z = 2.1169 (between the 5 % and 1 % points).
  const Case cases[] = {
      {{1, 2, 3, -1}, 0.05, false},      {{1, 2, 3, 4}, 0.05, true},
      {{1, 2, 3, -0.2}, 0.05, true},     {{1, 2, 3, -0.2}, 0.01, false},
      {{1, m, 2, 3, m, -1}, 0.05, false}, {{5, 5, 5}, 0.05, true},
      {{0, 0, 0}, 0.05, false},          {{7}, 0.05, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dgsMeanDiffersFromZero(c.y.data(), static_cast<int64_t>(c.y.size()),
                                     c.significance),
              c.differs)
        << c.y.size() << " values at " << c.significance;
  }
}

// The seasonal record of the log airline series with one augmenting lag: the zero-mean and
// single-mean places hold the two-step statistics, the trend places stay as they were. The
// single-mean tau of -2.36 (131 rows) lies at the 2.5 % point of the seasonal single-mean tau
// for 12 seasons (seasonal_df_reference.py: -2.351 at 120 rows, -2.323 at 240), so the root is
// rejected at 5 % and kept at 2 %; the zero-mean tau of 1.92 keeps it at any usual level.
TEST(DiagnoseUnitRootOracle, SeasonalRecord) {
  const auto y = test_support::exampleSeries("airline.csv", true);
  const int64_t n = static_cast<int64_t>(y.size());
  const int32_t lag = 1;
  UnitRootSettings s;
  s.lag = lag;
  s.lagList = &lag;
  s.lagCount = 1;
  s.season = s.effectiveSeason = 12;
  s.end = n;
  std::vector<double> scratch(static_cast<size_t>(n));
  DifferencingDecision record;
  record.statistics.assign(12, 7.0);
  ASSERT_EQ(dgsAdfStatistics(s, y.data(), &record, scratch.data(), 1), 0);
  const std::vector<double>& r = record.statistics;
  EXPECT_NEAR(r[0], 5.5125514297, 1e-8 * 5.52);
  EXPECT_NEAR(r[2], 1.9230660545, 1e-8 * 1.93);
  EXPECT_NEAR(r[4], -10.7614059163, 1e-8 * 10.77);
  EXPECT_NEAR(r[6], -2.3592856785, 1e-8 * 2.36);
  for (int i = 8; i < 12; ++i) EXPECT_EQ(r[i], 7.0) << i;
  EXPECT_GT(r[3], 0.9);
  EXPECT_NEAR(r[7], 0.025, 0.008);
  EXPECT_EQ(record.zeroMeanFlag, 1);
  EXPECT_EQ(record.singleMeanFlag, 0);
  EXPECT_EQ(record.trendFlag, 0);  // the seasonal tests have no trend case
  EXPECT_EQ(record.nonRejections, 1);
  EXPECT_EQ(record.status, 1);

  s.significance = 0.02;
  DifferencingDecision lenient;
  lenient.statistics.assign(12, 0.0);
  ASSERT_EQ(dgsAdfStatistics(s, y.data(), &lenient, scratch.data(), 1), 0);
  EXPECT_EQ(lenient.singleMeanFlag, 1);
  EXPECT_EQ(lenient.nonRejections, 2);
}

}  // namespace
