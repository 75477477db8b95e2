// Stationarity of lag factors: shrink factors of single terms (closed form), a stationary and a
// non-stationary quadratic whose roots are known from the quadratic formula, the treatment of
// nearly unit partial coefficients, and the list test restoring the coefficients it touched.
#include "engines/arima/stationarity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace {

// Smaller root modulus of 1 - c1 z - c2 z^2 (c2 != 0), by the quadratic formula.
double smallerRootModulus(double c1, double c2) {
  const std::complex<double> a(-c2), b(-c1), c(1.0);
  const std::complex<double> d = std::sqrt(b * b - 4.0 * a * c);
  return std::min(std::abs((-b + d) / (2.0 * a)), std::abs((-b - d) / (2.0 * a)));
}

TEST(Stationarity, EmptyAndSmallSingleTermsPass) {
  std::vector<double> work(8);
  EXPECT_EQ(armStationaryShrink(nullptr, nullptr, 0, work.data()), 1.0);
  const int32_t lag[] = {3};
  const double a[] = {-0.99};
  EXPECT_EQ(armStationaryShrink(lag, a, 1, work.data()), 1.0);
}

TEST(Stationarity, SingleTermsShrinkToJustInsideTheUnitModulus) {
  std::vector<double> work(8);
  // 1 - 1.5B: s = 0.9999999999 / 1.5, so the coefficient becomes 0.9999999999.
  int32_t lag1[] = {1};
  double c1[] = {1.5};
  armShrinkToStationary(lag1, c1, 1, work.data());
  EXPECT_NEAR(c1[0], 0.9999999999, 1e-15);
  // 1 + 2B^4: s = 0.9999999999 / 2^(1/4), so -2 s^4 = -(0.9999999999^4) = -0.9999999996.
  int32_t lag4[] = {4};
  double c4[] = {-2.0};
  armShrinkToStationary(lag4, c4, 1, work.data());
  EXPECT_NEAR(c4[0], -0.9999999996, 1e-15);
}

TEST(Stationarity, StationaryQuadraticIsLeftAlone) {
  // 1 - 0.5B - 0.3B^2 has roots of modulus 1.1736 and 2.8403 (quadratic formula; python3
  // cmath gives the same).
  ASSERT_GT(smallerRootModulus(0.5, 0.3), 1.0);
  std::vector<double> work(4);
  int32_t lags[] = {1, 2};
  double a[] = {-0.5, -0.3};
  EXPECT_EQ(armStationaryShrink(lags, a, 2, work.data()), 1.0);
  double c[] = {0.5, 0.3};
  armShrinkToStationary(lags, c, 2, work.data());
  EXPECT_EQ(c[0], 0.5);
  EXPECT_EQ(c[1], 0.3);
}

TEST(Stationarity, NonStationaryQuadraticIsPulledOutsideTheUnitCircle) {
  // 1 - 1.2B + 0.1B^2 has a root of modulus 0.90098 (quadratic formula).
  ASSERT_LT(smallerRootModulus(1.2, -0.1), 1.0);
  std::vector<double> work(4);
  int32_t lags[] = {1, 2};
  double c[] = {1.2, -0.1};
  armShrinkToStationary(lags, c, 2, work.data());
  // By hand: order 2 has r = 0.1, d = 0.99; order 1 then has r = (-1.2 + 0.12) / 0.99 = -12/11,
  // so s = 0.9 · (11/12) · e^-1e-6 = 0.825 e^-1e-6. At that s order 2 has r = 0.1 s^2 and
  // order 1 r = -1.2 s (1 - 0.1 s^2) / (1 - 0.01 s^4) = -0.9269, both inside, so it stops.
  const double s = 0.825 * std::exp(-1e-6);
  EXPECT_NEAR(c[0], 1.2 * s, 1e-14);
  EXPECT_NEAR(c[1], -0.1 * s * s, 1e-14);
  // Every root moved outward by 1/s: 0.90098 / s = 1.0921.
  EXPECT_NEAR(smallerRootModulus(c[0], c[1]), 0.9009804864072146 / s, 1e-12);
  EXPECT_GT(smallerRootModulus(c[0], c[1]), 1.0);
}

TEST(Stationarity, NearlyUnitPartialCoefficientCountsAsFailure) {
  std::vector<double> work(4);
  int32_t lags[] = {1, 2};
  // 1 + 0·z - (1 - 1e-10) z^2: the order-2 partial coefficient has 1 - r^2 ≈ 2e-10 ≤ 1e-9,
  // though both roots (modulus (1 - 1e-10)^(-1/2)) lie outside the unit circle.
  const double r = 1.0 - 1e-10;
  double a[] = {0.0, -r};
  const double s = armStationaryShrink(lags, a, 2, work.data());
  EXPECT_LT(s, 1.0);
  // One restart: s = 0.9 · r^(-1/2) · e^-1e-6; then r s^2 is well inside.
  EXPECT_NEAR(s, 0.9 / std::sqrt(r) * std::exp(-1e-6), 1e-14);
  // A non-finite coefficient cannot be made stationary.
  double bad[] = {0.1, std::numeric_limits<double>::infinity()};
  EXPECT_EQ(armStationaryShrink(lags, bad, 2, work.data()), 0.0);
}

TEST(Stationarity, FactorListTestFlagsAndRestoresCoefficients) {
  std::vector<double> work(2 * 12);
  int32_t arLags[] = {1, 2};
  double arStable[] = {0.5, 0.3};
  int32_t seasonalLag[] = {12};
  double seasonalUnstable[] = {1.1};
  double maStable[] = {-0.4};
  int32_t maLag[] = {1};
  LagFactor ar[] = {{2, arLags, arStable}, {1, seasonalLag, seasonalUnstable}};
  LagFactor ma[] = {{1, maLag, maStable}, {0, nullptr, nullptr}};
  int32_t flag = -1;
  armCheckFactorStability(2, ar, 2, ma, work.data(), &flag);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(arStable[0], 0.5);
  EXPECT_EQ(arStable[1], 0.3);
  EXPECT_EQ(seasonalUnstable[0], 1.1);
  EXPECT_EQ(maStable[0], -0.4);

  armCheckFactorStability(1, ar, 2, ma, work.data(), &flag);
  EXPECT_EQ(flag, 0);
  armCheckFactorStability(0, nullptr, 0, nullptr, work.data(), &flag);
  EXPECT_EQ(flag, 0);
  // An unstable MA factor fails as well (an input passes its denominators with no second list).
  double maUnstable[] = {-1.0};
  LagFactor ma2[] = {{1, maLag, maUnstable}};
  armCheckFactorStability(0, nullptr, 1, ma2, work.data(), &flag);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(maUnstable[0], -1.0);
}

}  // namespace
