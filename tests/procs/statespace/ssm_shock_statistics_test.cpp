// The shock chi-square statistic, the chi-square quantile and orderings of the shock and
// outlier summaries, and the reference line of the maximal-shock plot, against closed forms
// and scipy:
//   from scipy.stats import chi2
//   chi2.ppf([0.8, 0.9, 0.95, 0.99, 0.999], 1)
//     -> 1.6423744, 2.7055435, 3.8414588, 6.6348966, 10.8275662
//   chi2.ppf(0.99, 3) -> 11.3448667;  chi2.sf(10.4717918, 1) -> 0.00121211098
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "procs/statespace/output/chi_square_levels.h"
#include "procs/statespace/output/shock_plot.h"
#include "procs/statespace/output/shock_summaries.h"
#include "procs/statespace/smoothing/shock_statistic.h"

namespace ssm {
namespace {

TEST(SspShockChiSquare, QuadraticFormsOfTheCorrectedEffect) {
  std::vector<double> work(32, 0.0);
  char pivots[8] = {};
  // m = 0: s' V^-1 s with V = [[2, 1], [1, 3]] (packed 2, 1, 3): inverse [[3, -1], [-1, 2]] / 5.
  const double s[2] = {1.0, 2.0}, V[3] = {2.0, 1.0, 3.0};
  SspShockEffect plain{2, 0, s, nullptr, V};
  EXPECT_NEAR(sspShockChiSquare(plain, nullptr, nullptr, 1e-8, pivots, work.data()),
              (3.0 * 1 - 2.0 * 1 * 2 + 2.0 * 4) / 5.0, 1e-12);
  // A zero effect gives 0 whatever the covariance; m < 0 gives 0 and leaves the work area.
  const double zero[2] = {0.0, 0.0};
  SspShockEffect none{2, 0, zero, nullptr, V};
  EXPECT_EQ(sspShockChiSquare(none, nullptr, nullptr, 1e-8, pivots, work.data()), 0.0);
  std::vector<double> untouched(32, 7.0);
  SspShockEffect negative{2, -1, s, nullptr, V};
  EXPECT_EQ(sspShockChiSquare(negative, nullptr, nullptr, 1e-8, pivots, untouched.data()), 0.0);
  EXPECT_EQ(untouched[0], 7.0);
  // k = 1, m = 1: (s + B p)^2 / (V - B Q B') = (1 + 2 * 0.5)^2 / (3 - 4 * 0.25) = 2.
  const double s1 = 1.0, B = 2.0, V1 = 3.0, p = 0.5, Q = 0.25;
  SspShockEffect one{1, 1, &s1, &B, &V1};
  EXPECT_NEAR(sspShockChiSquare(one, &p, &Q, 1e-8, pivots, work.data()), 2.0, 1e-12);
  // ... and 0 when the corrected variance is singular (V = B Q B').
  const double V0 = 1.0;
  SspShockEffect singular{1, 1, &s1, &B, &V0};
  EXPECT_EQ(sspShockChiSquare(singular, &p, &Q, 1e-8, pivots, work.data()), 0.0);
}

// Three effects on two augmented columns, against numpy:
//   s = [0.7, -1.2, 0.4]; B = [[1, .5], [-.3, 2], [.8, -1.1]]; p = [.25, -.6]
//   Q = [[.09, .02], [.02, .16]]; V = [[2, .3, -.2], [.3, 1.5, .4], [-.2, .4, 1.8]]
//   u = s + B @ p; D = V - B @ Q @ B.T; u @ np.linalg.solve(D, u) -> 20.745742403141183
// and with D = L L' of rank 2 (V2 = B Q B' + L L', L = [[1, .2], [.5, -1], [1.5, -.8]]) and
// u = L c in its range (s2 = L c - B p, c = [.3, -.7]) every generalized inverse gives
//   u @ np.linalg.pinv(D) @ u -> c @ c = 0.58.
TEST(SspShockChiSquare, SeveralEffectsOnSeveralAugmentedColumnsMatchNumpy) {
  const double s[3] = {0.7, -1.2, 0.4};
  const double B[6] = {1.0, 0.5, -0.3, 2.0, 0.8, -1.1};
  const double p[2] = {0.25, -0.6};
  const double Q[3] = {0.09, 0.02, 0.16};
  const double V[6] = {2.0, 0.3, 1.5, -0.2, 0.4, 1.8};
  std::vector<double> work(3 * 6 + 3, 0.0);
  char pivots[3] = {};
  const SspShockEffect full{3, 2, s, B, V};
  EXPECT_NEAR(sspShockChiSquare(full, p, Q, 1e-8, pivots, work.data()), 20.745742403141183,
              1e-11);
  const double s2[3] = {0.21, 2.125, 0.15};
  const double V2[6] = {1.19, 0.47, 1.8741, 1.31, 1.215, 3.106};
  const SspShockEffect singular{3, 2, s2, B, V2};
  EXPECT_NEAR(sspShockChiSquare(singular, p, Q, 1e-8, pivots, work.data()), 0.58, 1e-9);
}

TEST(SspChiSquare, QuantilesAndTailsMatchScipy) {
  const double p[5] = {0.8, 0.9, 0.95, 0.99, 0.999};
  const double expected[5] = {1.6423744, 2.7055435, 3.8414588, 6.6348966, 10.8275662};
  for (int i = 0; i < 5; ++i) {
    double q = 0;
    ASSERT_EQ(sspChiSquareQuantile(p[i], 1, &q), 0);
    EXPECT_NEAR(q, expected[i], 1e-6);
  }
  double q3 = 0;
  ASSERT_EQ(sspChiSquareQuantile(0.99, 3, &q3), 0);
  EXPECT_NEAR(q3, 11.3448667, 1e-6);
  double unused = 0;
  EXPECT_NE(sspChiSquareQuantile(1.0, 1, &unused), 0);
  EXPECT_NE(sspChiSquareQuantile(0.5, 0, &unused), 0);
  EXPECT_NEAR(sspChiSqPValue(10.4717918, 1), 0.00121211098, 1e-11);
  EXPECT_EQ(sspChiSqPValue(0.0, 1), 1.0);
}

TEST(SspSummaryOrdering, RowBoundsRunsAndSorting) {
  // ceil(N / 100 * q), at most the maximum.
  EXPECT_EQ(sspSummaryRowBound(150, 1.0, 5), 2);
  EXPECT_EQ(sspSummaryRowBound(1000, 1.0, 5), 5);
  EXPECT_EQ(sspSummaryRowBound(100, 1.0, 5), 1);
  EXPECT_EQ(sspSummaryRowBound(0, 1.0, 5), 0);
  // Three consecutive values above the critical value give one entry (their largest); a value
  // at or below it ends the run.
  const std::vector<SspRankedValue> values = {{0, 0}, {5, 1}, {9, 2}, {6, 3}, {1, 4},
                                              {7, 5}, {2, 6}, {8, 7}};
  const std::vector<SspRankedValue> kept = sspRankLargest(values, 4.0);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].row, 2);
  EXPECT_EQ(kept[1].row, 7);
  EXPECT_EQ(kept[2].row, 5);
  std::vector<SspRankedValue> sorted = {{1, 0}, {3, 1}, {3, 2}, {2, 3}};
  sspSortDescending(sorted);
  EXPECT_EQ(sorted[0].row, 1);
  EXPECT_EQ(sorted[1].row, 2);
  EXPECT_EQ(sorted[3].row, 0);
}

TEST(SspShockReference, StrictComparisonsPickTheLevel) {
  const double q[5] = {1.6423744, 2.7055435, 3.8414588, 6.6348966, 10.8275662};
  struct Case {
    double largest, level, quantile;
  } cases[] = {{0.0, 80, q[0]},      {2.0, 80, q[0]},  {q[1], 80, q[0]}, {q[2], 90, q[1]},
               {5.0, 95, q[2]},      {10.47, 99, q[3]}, {11.0, 99.9, q[4]}};
  for (const Case& c : cases) {
    const SspShockReference r = sspShockReference(c.largest, q);
    EXPECT_EQ(r.level, c.level) << c.largest;
    EXPECT_EQ(r.quantile, c.quantile) << c.largest;
  }
}

}  // namespace
}  // namespace ssm
