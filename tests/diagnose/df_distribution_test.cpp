// The simulated Dickey-Fuller distributions against published tables: the percentage points of
// Fuller (1996, Tables 10.A.1 and 10.A.2; also Hamilton 1994, Tables B.5 and B.6, cases 1, 2
// and 4) must get probabilities at their levels, within the tables' rounding and the
// simulation error. The tables are by sample size n: the zero-mean regression there has n rows
// (the start value is known), the single-mean and trend regressions n - 1, and their rho is
// n (alpha - 1), which is (n - 1) (alpha - 1) here after the factor (n - 1) / n. Also the refusals,
// the clamps, the season interpolation and the double-root quantiles against the rows published
// with the tests' definition.
#include "diagnose/df_distribution.h"

#include <gtest/gtest.h>

#include <cmath>

#include "diagnose/df_regression.h"
#include "diagnose/df_tables.h"
#include "runtime/missing.h"

namespace {

using ProbabilityFn = int32_t (*)(double, int64_t, int32_t, double*);

struct PublishedPoints {
  const char* name;
  ProbabilityFn fn;
  int64_t rows;
  double points[4];  // at the levels 0.01, 0.025, 0.05, 0.10
};

TEST(DiagnoseDfDistribution, FullerPercentagePoints) {
  const PublishedPoints table[] = {
      {"rho zero mean 25", dgsDfRhoProbZeroMean, 25, {-11.9, -9.3, -7.3, -5.3}},
      {"rho single mean 25", dgsDfRhoProbSingleMean, 24, {-17.2, -14.6, -12.5, -10.2}},
      {"rho trend 25", dgsDfRhoProbTrend, 24, {-22.5, -19.9, -17.9, -15.6}},
      {"rho zero mean 100", dgsDfRhoProbZeroMean, 100, {-13.3, -10.5, -7.9, -5.6}},
      {"rho single mean 100", dgsDfRhoProbSingleMean, 99, {-19.8, -16.8, -13.7, -11.0}},
      {"rho trend 100", dgsDfRhoProbTrend, 99, {-27.4, -23.7, -20.7, -17.5}},
      {"tau zero mean 25", dgsDfTauProbZeroMean, 25, {-2.66, -2.26, -1.95, -1.60}},
      {"tau single mean 25", dgsDfTauProbSingleMean, 24, {-3.75, -3.33, -3.00, -2.62}},
      {"tau trend 25", dgsDfTauProbTrend, 24, {-4.38, -3.95, -3.60, -3.24}},
      {"tau zero mean 100", dgsDfTauProbZeroMean, 100, {-2.60, -2.24, -1.95, -1.61}},
      {"tau single mean 100", dgsDfTauProbSingleMean, 99, {-3.51, -3.17, -2.89, -2.58}},
      {"tau trend 100", dgsDfTauProbTrend, 99, {-4.04, -3.73, -3.45, -3.15}},
      {"tau zero mean 500", dgsDfTauProbZeroMean, 500, {-2.58, -2.23, -1.95, -1.62}},
      {"tau single mean 500", dgsDfTauProbSingleMean, 499, {-3.44, -3.14, -2.87, -2.57}},
      {"tau trend 500", dgsDfTauProbTrend, 499, {-3.98, -3.68, -3.42, -3.13}},
  };
  const double levels[4] = {0.01, 0.025, 0.05, 0.10};
  for (const PublishedPoints& row : table) {
    const bool rescale = row.fn == dgsDfRhoProbSingleMean || row.fn == dgsDfRhoProbTrend;
    const double factor = rescale ? row.rows / (row.rows + 1.0) : 1.0;
    for (int i = 0; i < 4; ++i) {
      double p = 0.0;
      ASSERT_EQ(row.fn(row.points[i] * factor, row.rows, 1, &p), 0) << row.name;
      EXPECT_NEAR(p, levels[i], 0.0025 + 0.06 * levels[i]) << row.name << " at " << levels[i];
    }
  }
}

TEST(DiagnoseDfDistribution, SeasonalPointsOfAnIndependentSimulation) {
  // Quantiles of the seasonal statistics (seasons 4 and 12, N regression rows of y_t on y_{t-S},
  // with or without a constant) from tests/diagnose/seasonal_df_reference.py, a simulation
  // written apart from the table generator with its own seed:
  //   /usr/bin/python3 tests/diagnose/seasonal_df_reference.py 200000
  // at the levels 0.01, 0.025, 0.05, 0.10, 0.50, 0.90, 0.95. Each function must give the level
  // at its quantile within four standard errors of the two simulations (200000 draws here,
  // 40000 behind the tables), plus 0.001 for the tables' interpolation and size surface.
  struct SimulatedPoints {
    const char* name;
    ProbabilityFn fn;
    int32_t season;
    int64_t rows;
    double points[7];
  };
  // clang-format off
  const SimulatedPoints table[] = {
      {"rho zero mean S=4 N=40", dgsDfRhoProbZeroMean, 4, 40, {-12.745, -10.024, -7.965, -5.825, -0.588, 2.522, 3.250}},
      {"tau zero mean S=4 N=40", dgsDfTauProbZeroMean, 4, 40, {-2.594, -2.208, -1.886, -1.518, -0.209, 1.116, 1.497}},
      {"rho single mean S=4 N=40", dgsDfRhoProbSingleMean, 4, 40, {-16.252, -13.189, -10.798, -8.366, -1.834, 1.969, 2.805}},
      {"tau single mean S=4 N=40", dgsDfTauProbSingleMean, 4, 40, {-3.123, -2.710, -2.359, -1.973, -0.588, 0.805, 1.198}},
      {"rho zero mean S=4 N=100", dgsDfRhoProbZeroMean, 4, 100, {-13.935, -10.842, -8.535, -6.247, -0.662, 2.491, 3.212}},
      {"tau zero mean S=4 N=100", dgsDfTauProbZeroMean, 4, 100, {-2.550, -2.186, -1.879, -1.524, -0.227, 1.092, 1.470}},
      {"rho single mean S=4 N=100", dgsDfRhoProbSingleMean, 4, 100, {-17.676, -14.428, -11.747, -9.016, -2.045, 1.851, 2.681}},
      {"tau single mean S=4 N=100", dgsDfTauProbSingleMean, 4, 100, {-3.068, -2.687, -2.363, -1.992, -0.634, 0.753, 1.145}},
      {"rho zero mean S=4 N=200", dgsDfRhoProbZeroMean, 4, 200, {-14.407, -11.142, -8.780, -6.374, -0.668, 2.479, 3.183}},
      {"tau zero mean S=4 N=200", dgsDfTauProbZeroMean, 4, 200, {-2.542, -2.182, -1.876, -1.523, -0.230, 1.080, 1.457}},
      {"rho single mean S=4 N=200", dgsDfRhoProbSingleMean, 4, 200, {-18.486, -14.897, -12.097, -9.319, -2.114, 1.807, 2.632}},
      {"tau single mean S=4 N=200", dgsDfTauProbSingleMean, 4, 200, {-3.058, -2.692, -2.372, -2.004, -0.651, 0.733, 1.124}},
      {"rho zero mean S=12 N=120", dgsDfRhoProbZeroMean, 12, 120, {-16.170, -12.942, -10.520, -7.944, -0.558, 4.854, 6.236}},
      {"tau zero mean S=12 N=120", dgsDfTauProbZeroMean, 12, 120, {-2.468, -2.097, -1.781, -1.415, -0.118, 1.176, 1.546}},
      {"rho single mean S=12 N=120", dgsDfRhoProbSingleMean, 12, 120, {-18.366, -14.883, -12.211, -9.456, -1.488, 4.297, 5.728}},
      {"tau single mean S=12 N=120", dgsDfTauProbSingleMean, 12, 120, {-2.713, -2.329, -2.001, -1.627, -0.305, 1.014, 1.388}},
      {"rho zero mean S=12 N=240", dgsDfRhoProbZeroMean, 12, 240, {-17.054, -13.686, -11.028, -8.271, -0.641, 4.879, 6.210}},
      {"tau zero mean S=12 N=240", dgsDfTauProbZeroMean, 12, 240, {-2.471, -2.113, -1.788, -1.419, -0.132, 1.162, 1.531}},
      {"rho single mean S=12 N=240", dgsDfRhoProbSingleMean, 12, 240, {-19.354, -15.816, -12.952, -9.954, -1.670, 4.225, 5.634}},
      {"tau single mean S=12 N=240", dgsDfTauProbSingleMean, 12, 240, {-2.730, -2.352, -2.032, -1.653, -0.335, 0.981, 1.353}},
  };
  // clang-format on
  const double levels[7] = {0.01, 0.025, 0.05, 0.10, 0.50, 0.90, 0.95};
  for (const SimulatedPoints& row : table) {
    for (int i = 0; i < 7; ++i) {
      const double q = levels[i];
      const double draws = 1.0 / 200000 + 1.0 / 40000;
      const double tolerance = 4.0 * std::sqrt(q * (1.0 - q) * draws) + 0.001;
      double p = 0.0;
      ASSERT_EQ(row.fn(row.points[i], row.rows, row.season, &p), 0) << row.name;
      EXPECT_NEAR(p, q, tolerance) << row.name << " at " << q;
    }
  }
}

TEST(DiagnoseDfDistribution, RefusedSeasonsAndSizes) {
  struct Case {
    const char* name;
    ProbabilityFn fn;
    int64_t rows;
    int32_t season;
    double x;
  };
  const Case refused[] = {
      {"season 3", dgsDfTauProbSingleMean, 100, 3, -2.0},
      {"season 13", dgsDfRhoProbZeroMean, 100, 13, -2.0},
      {"four rows", dgsDfTauProbZeroMean, 4, 1, -2.0},
      {"season 4 below 8", dgsDfRhoProbSingleMean, 7, 4, -2.0},
      {"season 6 below 12", dgsDfTauProbZeroMean, 11, 6, -2.0},
      {"season 12 below 24", dgsDfTauProbSingleMean, 23, 12, -2.0},
      {"trend with a season", dgsDfTauProbTrend, 100, 2, -2.0},
      {"far rho trend tail of a tiny sample", dgsDfRhoProbTrend, 7, 1, -41.0},
  };
  for (const Case& c : refused) {
    double p = 0.5;
    EXPECT_EQ(c.fn(c.x, c.rows, c.season, &p), 1) << c.name;
    EXPECT_EQ(p, -1.0) << c.name;
  }
  double p = 0.0;
  EXPECT_EQ(dgsDfTauProbSingleMean(-2.0, 24, 12, &p), 0);
  EXPECT_EQ(dgsDfRhoProbTrend(-41.0, 10, 1, &p), 0);
}

TEST(DiagnoseDfDistribution, TailsAreFlat) {
  double at6 = 0.0;
  double at60 = 0.0;
  dgsDfRhoProbZeroMean(6.0, 100, 1, &at6);
  dgsDfRhoProbZeroMean(60.0, 100, 1, &at60);
  EXPECT_EQ(at6, at60);
  EXPECT_EQ(at60, 0.9999);
  double low = 0.0;
  dgsDfTauProbTrend(-30.0, 100, 1, &low);
  EXPECT_EQ(low, 0.0001);
}

TEST(DiagnoseDfDistribution, ProbabilitiesOfStatisticsRows) {
  // Far statistics are fixed; seasons without a surface are interpolated from N = 24 on.
  DfStatisticsRow row{150.0, 0.0, -150.0, 0.0};
  dgsDfProbabilities(&row, 100, 1, 1);
  EXPECT_EQ(row.rhoProbability, 0.9999);
  EXPECT_EQ(row.tauProbability, 0.0001);
  row = {-5.0, 0.0, -2.0, 0.0};
  dgsDfProbabilities(&row, 23, 1, 3);
  EXPECT_TRUE(rtIsMissing(row.rhoProbability));
  EXPECT_TRUE(rtIsMissing(row.tauProbability));
  dgsDfProbabilities(&row, 24, 1, 3);
  ASSERT_FALSE(rtIsMissing(row.tauProbability));
  // Season 3 lies between seasons 2 and 4 here.
  double p2 = 0.0;
  double p4 = 0.0;
  dgsDfTauProbSingleMean(-2.0, 24, 2, &p2);
  dgsDfTauProbSingleMean(-2.0, 24, 4, &p4);
  EXPECT_GT(row.tauProbability, std::min(p2, p4) - 0.02);
  EXPECT_LT(row.tauProbability, std::max(p2, p4) + 0.02);
  row = {kRtMissing, 0.0, kRtMissing, 0.0};
  dgsDfProbabilities(&row, 100, 0, 1);
  EXPECT_TRUE(rtIsMissing(row.rhoProbability));
}

TEST(DiagnoseDfDistribution, PolynomialAndSandwich) {
  const double c[4] = {1.0, -2.0, 0.5, 3.0};
  EXPECT_DOUBLE_EQ(dgsPolyEval(c, 3, 2.0), 1.0 - 4.0 + 2.0 + 24.0);
  // b' I b is the sum of squares; Q' R S for 2-by-2 matrices against the explicit product.
  const double b[3] = {1.0, -2.0, 3.0};
  const double identity[6] = {1, 0, 1, 0, 0, 1};
  double quadratic = 0.0;
  dgsPackedSandwichStrided(&quadratic, b, identity, b, 1, 3);
  EXPECT_DOUBLE_EQ(quadratic, 14.0);
  const double q[4] = {1, 2, 3, 4};  // rows (1, 2), (3, 4)
  const double r[3] = {2, 1, 3};     // [[2, 1], [1, 3]]
  double p[3];
  dgsPackedSandwichStrided(p, q, r, q, 2, 2);
  // Q' R Q = [[1, 3], [2, 4]] [[2, 1], [1, 3]] [[1, 2], [3, 4]] = [[35, 50], [50, 72]].
  EXPECT_DOUBLE_EQ(p[0], 35.0);
  EXPECT_DOUBLE_EQ(p[1], 50.0);
  EXPECT_DOUBLE_EQ(p[2], 72.0);
}

TEST(DiagnoseDfDistribution, DoubleRootQuantilesMatchPublishedRows) {
  // Rows published with the double-root tests (season 1): the quantiles at 0.89 .. 0.99.
  // The published single-mean row at 50 lies about 4 % below this simulation throughout (the
  // other rows agree within their simulation error), hence its wider tolerance.
  struct Row {
    const char* name;
    int32_t deterministic;
    int32_t sizeRow;
    double tolerance;
    double q[11];
  };
  const Row rows[] = {
      {"zero mean 50",
       0,
       0,
       0.03,
       {2.72, 2.84, 2.97, 3.1, 3.26, 3.44, 3.65, 3.91, 4.27, 4.74, 5.58}},
      {"zero mean 1000",
       0,
       7,
       0.03,
       {2.68, 2.79, 2.9, 3.02, 3.17, 3.32, 3.52, 3.76, 4.06, 4.48, 5.17}},
      {"single mean 50",
       1,
       0,
       0.06,
       {5.1, 5.26, 5.42, 5.61, 5.82, 6.06, 6.35, 6.71, 7.15, 7.84, 8.98}},
      {"trend 1000",
       2,
       7,
       0.03,
       {7.79, 7.96, 8.13, 8.34, 8.57, 8.82, 9.13, 9.46, 9.89, 10.47, 11.45}},
  };
  for (const Row& row : rows) {
    const double* ours = dgs_tables::kDoubleRootQuantiles[0][row.deterministic][row.sizeRow];
    for (int i = 0; i < 11; ++i) {
      // Ten thousand replications: a few percent more at the 0.98 and 0.99 quantiles.
      const double tolerance = row.tolerance + (i < 9 ? 0.0 : 0.02);
      EXPECT_NEAR(ours[1 + i], row.q[i], tolerance * row.q[i]) << row.name << " " << i;
    }
  }
}

TEST(DiagnoseDfDistribution, DoubleRootCriticalValuesAndProbabilities) {
  double block[15] = {};
  block[0] = 0.0;    // zero mean: at or below 0
  block[5] = 1e6;    // single mean: far beyond the table
  block[10] = 8.57;  // trend: the 0.93 quantile at 1000 observations
  dgsDoubleRootCritical(1, 1000, block);
  EXPECT_EQ(block[4], 0.9999);
  EXPECT_EQ(block[9], 0.00009);
  EXPECT_NEAR(block[14], 0.07, 0.015);
  // Critical values at 10 %, 5 % and 1 % near the published quantiles (trend, 1000).
  EXPECT_NEAR(block[11], 7.96, 0.3);
  EXPECT_NEAR(block[12], 9.13, 0.35);
  EXPECT_NEAR(block[13], 11.45, 0.6);
  EXPECT_LT(block[11], block[12]);
  EXPECT_LT(block[12], block[13]);
}

}  // namespace

// Beyond the table's largest size the critical values stay at the largest size's: the lines of
// ln q on the size are fitted over 50 .. 1000 and would run off (the 1 % value of the zero-mean
// case falls from 5.58 at 50 to 5.17 at 1000, and the line would give about 2.5 at 10,000 and
// nothing sensible at a million). The references are the published rows at 1000 (season 1):
// zero mean 2.79, 3.52, 5.17 and trend 7.96, 9.13, 11.45 at 10 %, 5 % and 1 %.
TEST(DiagnoseDfDistribution, DoubleRootCriticalValuesOfLongSeries) {
  for (const int64_t n : {10000, 1000000}) {
    SCOPED_TRACE(n);
    double block[15] = {};
    block[0] = 3.52;
    block[10] = 11.45;
    dgsDoubleRootCritical(1, n, block);
    EXPECT_NEAR(block[1], 2.79, 0.05 * 2.79);
    EXPECT_NEAR(block[2], 3.52, 0.05 * 3.52);
    EXPECT_NEAR(block[3], 5.17, 0.07 * 5.17);
    EXPECT_NEAR(block[11], 7.96, 0.05 * 7.96);
    EXPECT_NEAR(block[12], 9.13, 0.05 * 9.13);
    EXPECT_NEAR(block[13], 11.45, 0.07 * 11.45);
    // A statistic at the published 5 % (zero mean) and 1 % (trend) points.
    EXPECT_NEAR(block[4], 0.05, 0.015);
    EXPECT_NEAR(block[14], 0.01, 0.01);
  }
}

// The seasonal rows against a simulation written apart from the table generator
// (seasonal_double_root_reference.py, 20,000 series each, its own seed): the quantiles at
// 0.89 .. 0.99 of the Wald F of the three root coefficients with the deterministic terms free,
// the statistic the seasonal joint test computes. (A row published for season 12, trend, 50,
// 5.98 .. 10.76, lies 20 to 30 % above this statistic; the nearest form the script tries, a
// quadratic form that takes in the deterministic coefficients as well, gives 5.88 .. 9.65.)
TEST(DiagnoseDfDistribution, DoubleRootSeasonalRowsMatchAnIndependentSimulation) {
  struct Row {
    int32_t season;
    int32_t deterministic;
    int32_t sizeRow;
    double q[11];
  };
  const Row rows[] = {
      {12, 0, 0, {2.37, 2.47, 2.56, 2.69, 2.82, 2.96, 3.11, 3.35, 3.61, 4.01, 4.67}},
      {12, 1, 0, {3.90, 4.02, 4.14, 4.27, 4.43, 4.61, 4.83, 5.10, 5.45, 5.91, 6.79}},
      {12, 2, 0, {4.87, 5.02, 5.17, 5.34, 5.53, 5.72, 5.97, 6.34, 6.70, 7.36, 8.37}},
      {4, 0, 2, {2.33, 2.41, 2.50, 2.59, 2.69, 2.81, 2.94, 3.13, 3.35, 3.66, 4.16}},
      {4, 1, 2, {3.93, 4.03, 4.14, 4.27, 4.40, 4.54, 4.74, 4.95, 5.23, 5.63, 6.30}},
      {4, 2, 2, {5.78, 5.90, 6.03, 6.16, 6.30, 6.48, 6.70, 6.96, 7.27, 7.72, 8.49}},
  };
  for (const Row& row : rows) {
    const double* ours =
        dgs_tables::kDoubleRootQuantiles[row.season - 1][row.deterministic][row.sizeRow];
    EXPECT_EQ(ours[0], row.season == 12 ? 50.0 : 200.0);
    for (int i = 0; i < 11; ++i) {
      // Both simulations carry an error of about 1 % in the body and 2 % at 0.98 and 0.99.
      const double tolerance = i < 9 ? 0.03 : 0.045;
      EXPECT_NEAR(ours[1 + i], row.q[i], tolerance * row.q[i])
          << row.season << " " << row.deterministic << " " << i;
    }
  }
}
