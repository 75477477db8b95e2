// Sample moments and the Yule-Walker solve: autocovariances with and without masks by hand,
// cross-covariances of a series and its lagged copy (python3 sums in the comments), and
// Yule-Walker coefficients against closed forms, refused pivots and the stationarity pull-in.
#include "engines/arima/sample_moments.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "runtime/missing.h"

namespace {

TEST(SampleAutocov, LagBeyondTheSeriesIsLoweredAndDividedByN) {
  // x = 1..5, deviations -2..2: lag sums 10, 4, -1, -4, -4, each over 5.
  const double x[] = {1, 2, 3, 4, 5};
  double work[5], gamma[8];
  int32_t counts[8];
  EXPECT_EQ(armSampleAutocov(x, nullptr, 5, 7, work, counts, gamma), kArmMomentsLagLowered);
  const double expected[] = {2.0, 0.8, -0.2, -0.8, -0.8};
  for (int h = 0; h < 5; ++h) {
    EXPECT_NEAR(gamma[h], expected[h], 1e-15) << h;
    EXPECT_EQ(counts[h], 5 - h);
  }
  EXPECT_EQ(x[0], 1.0);  // the series itself is not changed
}

TEST(SampleAutocov, MaskAveragesOverValidPairs) {
  // Valid 1, 3, 5, 7 (mean 4, deviations -3, -1, 1, 3); the 9s are not valid. Lag 0: 20/4;
  // lag 1: no pair; lag 2: (3 - 1 + 3)/3; lag 4: (-3 - 3)/2.
  const double x[] = {1, 9, 3, 9, 5, 9, 7};
  const uint8_t mask[] = {1, 0, 1, 0, 1, 0, 1};
  double work[7], gamma[5];
  int32_t counts[5];
  EXPECT_EQ(armSampleAutocov(x, mask, 7, 4, work, counts, gamma), kArmMomentsLagWithoutPair);
  EXPECT_NEAR(gamma[0], 5.0, 1e-15);
  EXPECT_TRUE(rtIsMissing(gamma[1]));
  EXPECT_EQ(counts[1], 0);
  EXPECT_NEAR(gamma[2], 5.0 / 3.0, 1e-15);
  EXPECT_EQ(counts[2], 3);
  EXPECT_TRUE(rtIsMissing(gamma[3]));
  EXPECT_NEAR(gamma[4], -3.0, 1e-15);
  EXPECT_EQ(counts[4], 2);
  // Nothing valid: every lag missing, no division by a zero count.
  const uint8_t none[] = {0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(armSampleAutocov(x, none, 7, 1, work, counts, gamma), kArmMomentsLagWithoutPair);
  EXPECT_TRUE(rtIsMissing(gamma[0]));
}

// x = (2, -1, 3, 0, -2, 1, 4, -3), y_t = x_(t-1) with y_0 = 0. python3:
//   xc, yc centred; [sum(xc[t]*yc[t+h] for t if 0<=t+h<8)/8 for h in -3..3]
TEST(SampleCrossCov, LaggedCopyPeaksAtLagOne) {
  std::vector<double> x = {2, -1, 3, 0, -2, 1, 4, -3};
  std::vector<double> y = {0, 2, -1, 3, 0, -2, 1, 4};
  double cross[7], varY = 0, varX = 0;
  int32_t counts[7], noOverlap = -1;
  const int32_t L = armSampleCrossCov(3, y.data(), nullptr, 0, 7, x.data(), nullptr, 0, 7, counts,
                                      cross, &varY, &varX, &noOverlap);
  EXPECT_EQ(L, 3);
  EXPECT_EQ(noOverlap, 0);
  const double expected[] = {0.8984375, 1.25, -1.3984375, -2.3125, 3.5546875, -0.6875, -1.3203125};
  for (int i = 0; i < 7; ++i) {
    EXPECT_NEAR(cross[i], expected[i], 1e-14) << i;
    EXPECT_EQ(counts[i], 8 - std::abs(i - 3));
  }
  EXPECT_NEAR(varY, 3.609375, 1e-14);
  EXPECT_NEAR(varX, 5.25, 1e-14);
}

TEST(SampleCrossCov, MasksAverageOverPairsThatExist) {
  // x hides position 2, y position 5 (python3: means over own valid values, pairs where both
  // are valid): h = -1, 0, 1 average over 5, 6, 5 pairs; L = min(7, 1) = 1.
  std::vector<double> x = {2, -1, 3, 0, -2, 1, 4, -3};
  std::vector<double> y = {0, 2, -1, 3, 0, -2, 1, 4};
  const uint8_t xm[] = {1, 1, 0, 1, 1, 1, 1, 1};
  const uint8_t ym[] = {1, 1, 1, 1, 1, 0, 1, 1};
  double cross[3], varY = 0, varX = 0;
  int32_t counts[3], noOverlap = -1;
  EXPECT_EQ(armSampleCrossCov(1, y.data(), ym, 0, 7, x.data(), xm, 0, 7, counts, cross, &varY,
                              &varX, &noOverlap),
            1);
  EXPECT_NEAR(cross[0], -0.4163265306122447, 1e-14);
  EXPECT_NEAR(cross[1], -1.7210884353741498, 1e-14);
  EXPECT_NEAR(cross[2], 2.8693877551020406, 1e-14);
  EXPECT_EQ(counts[0], 5);
  EXPECT_EQ(counts[1], 6);
  EXPECT_EQ(counts[2], 5);
  EXPECT_NEAR(varY, 2.775510204081633, 1e-14);
  EXPECT_NEAR(varX, 4.979591836734693, 1e-14);
}

TEST(SampleCrossCov, SpansThatDoNotMeet) {
  std::vector<double> x = {1, 2, 3, 4, 5, 6}, y = x;
  double cross[3] = {7, 7, 7}, varY = 7, varX = 7;
  int32_t counts[3] = {7, 7, 7}, noOverlap = 0;
  EXPECT_EQ(armSampleCrossCov(1, y.data(), nullptr, 0, 2, x.data(), nullptr, 3, 5, counts, cross,
                              &varY, &varX, &noOverlap),
            0);
  EXPECT_EQ(noOverlap, 1);
  EXPECT_EQ(cross[0], 7.0);
  EXPECT_EQ(varY, 7.0);
  EXPECT_EQ(y[0], 1.0);
}

// Solves order p with lag offset k; gives the coefficients.
std::vector<double> yuleWalker(double tolerance, int32_t p, int32_t k,
                               const std::vector<double>& gamma) {
  std::vector<double> packed((p + 1) * (p + 2) / 2, -5.0), work(armYuleWalkerWorkDoubles(p));
  std::vector<char> flags(p + 1);
  std::vector<int32_t> lags(p);
  double* border = packed.data() + p * (p + 1) / 2;
  armYuleWalkerSweep(tolerance, p, k, packed.data(), gamma.data(), flags.data(), lags.data(),
                     work.data(), border);
  for (int32_t i = 0; i < p; ++i) EXPECT_EQ(lags[i], i + 1);
  return std::vector<double>(border, border + p);
}

TEST(YuleWalkerSweep, SolvesOrdinaryAndExtendedEquations) {
  // Order 1: a_1 = gamma_1 / gamma_0.
  EXPECT_NEAR(yuleWalker(1e-8, 1, 0, {2.0, 0.8})[0], 0.4, 1e-15);
  // Order 2 by Cramer's rule on [[g0, g1], [g1, g0]] a = (g1, g2) with g = (2, 1, 0.3):
  // a_1 = (g1 g0 - g1 g2) / (g0^2 - g1^2) = 1.7 / 3, a_2 = (g0 g2 - g1^2) / 3 = -0.4 / 3.
  const std::vector<double> a = yuleWalker(1e-8, 2, 0, {2.0, 1.0, 0.3});
  EXPECT_NEAR(a[0], 1.7 / 3.0, 1e-15);
  EXPECT_NEAR(a[1], -0.4 / 3.0, 1e-15);
  // Extended, ARMA(1,1) phi 0.6 theta 0.4 (gamma_2 = phi gamma_1): k = 1 gives gamma_2 /
  // gamma_1 = phi, where the ordinary equation would give rho_1 = 1.24 / 1.64.
  const double g0 = 1.64 / 0.64, g1 = 1.24 / 0.64;
  EXPECT_NEAR(yuleWalker(1e-8, 1, 1, {g0, g1, 0.6 * g1})[0], 0.6, 1e-14);
}

TEST(YuleWalkerSweep, RefusedPivotAndStationarityPullIn) {
  // gamma_0 = 0 with tolerance 0: the pivot is refused, the coefficient is 0.1.
  EXPECT_EQ(yuleWalker(0.0, 1, 0, {0.0, 0.5})[0], 0.1);
  // A negative diagonal is tested by its magnitude: -2 passes tolerance 1, a_1 = 1 / -2.
  EXPECT_NEAR(yuleWalker(1.0, 1, 0, {-2.0, 1.0})[0], -0.5, 1e-15);
  // A missing moment (a lag without pairs) gives the same fallback instead of NaN.
  EXPECT_EQ(yuleWalker(1e-8, 1, 0, {1.0, kRtMissing})[0], 0.1);
  // gamma_1 / gamma_0 = 1.2 is pulled in to 0.9999999999.
  EXPECT_NEAR(yuleWalker(1e-8, 1, 0, {1.0, 1.2})[0], 0.9999999999, 1e-15);
}

}  // namespace
