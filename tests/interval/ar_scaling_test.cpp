// Tests of the stationarity scaling of autoregressive polynomials and of the packed index.
// The passing test of a factor is checked independently here: a polynomial whose damped
// coefficients give reflection coefficients inside (-1, 1) by a plain Durbin-Levinson run.
#include "interval/ar_scaling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "interval/packed_index.h"
#include "runtime/missing.h"

namespace {

// Independent pass test: Levinson recursion over the autocorrelations 1, c_1 g, ..., c_n g^n,
// reflection k_i = -(r_i + sum a_j r_(i-j)) / v. Written from the textbook recursion.
bool referencePasses(const std::vector<double>& c, double g) {
  const int n = static_cast<int>(c.size()) - 1;
  std::vector<double> r(n + 1, 1.0);
  for (int k = 1; k <= n; ++k) r[k] = c[k] * std::pow(g, k);
  std::vector<double> a(n + 1, 0.0);
  double v = 1.0;
  for (int i = 1; i <= n; ++i) {
    double o = r[i];
    for (int j = 1; j < i; ++j) o += a[j] * r[i - j];
    const double t = -o / v;
    if (std::fabs(t) >= 1.0) return false;
    std::vector<double> next = a;
    for (int j = 1; j < i; ++j) next[j] = a[j] + t * a[i - j];
    next[i] = t;
    a = next;
    v += o * t;
  }
  return true;
}

double scale(const std::vector<double>& c) {
  std::vector<double> work(3 * (c.size() - 1) + 1);
  return ivlStationaryScale(c.data(), static_cast<int32_t>(c.size()) - 1, work.data());
}

TEST(StationaryScale, NothingToScale) {
  double work[3];
  const double none[] = {0.0};
  EXPECT_EQ(ivlStationaryScale(none, 0, work), 1.0);
  EXPECT_EQ(ivlStationaryScale(none, -3, work), 1.0);
  // Coefficients that already pass keep the factor 1 (element 0 is never read).
  EXPECT_EQ(scale({99.0, 0.5}), 1.0);
  EXPECT_EQ(scale({0.0, 0.3, -0.2, 0.1}), 1.0);
}

// n = 1: a factor g passes exactly when |c| g < 1. For c = 2 the bisection tries 1 and 0.5
// (fail), 0.25, 0.375, 0.4375 and 0.46875 (pass); 0.46875 is within 0.05 of 0.5.
TEST(StationaryScale, SingleCoefficient) {
  EXPECT_EQ(scale({0.0, 2.0}), 0.46875);
  for (const double c : {1.0, -1.0, 1.7, -3.3, 10.0, 1e6}) {
    const double g = scale({0.0, c});
    EXPECT_LT(std::fabs(c) * g, 1.0) << c;
    EXPECT_GE(std::fabs(c) * (g + 0.05), 1.0 - 1e-12) << c;
  }
}

TEST(StationaryScale, SeveralCoefficientsGiveAPassingFactorNearTheBoundary) {
  const std::vector<std::vector<double>> polynomials = {
      {0.0, 1.5, -0.9},
      {0.0, 0.9, -0.9, 0.9},
      {0.0, 0.8, 0.1, 0.95},
      {0.0, -2.0, 1.5, -0.5, 0.25},
      {0.0, 0.2, 0.1, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.2},
  };
  for (const auto& c : polynomials) {
    ASSERT_FALSE(referencePasses(c, 1.0));
    const double g = scale(c);
    EXPECT_GT(g, 0.0);
    EXPECT_LT(g, 1.0);
    EXPECT_TRUE(referencePasses(c, g));
    // Some factor within 0.05 above g was tried and failed.
    bool failsAbove = false;
    for (double h = g + 1e-9; h <= std::min(1.0, g + 0.05); h += 1e-4) {
      failsAbove = failsAbove || !referencePasses(c, h);
    }
    EXPECT_TRUE(failsAbove);
  }
}

TEST(StationaryScale, HugeAndNonFiniteCoefficients) {
  // The bisection takes the factor down to about 1e-308 and still ends with a passing one.
  const double g = scale({0.0, 1e300});
  EXPECT_GT(g, 0.0);
  EXPECT_LT(1e300 * g, 1.0);
  EXPECT_TRUE(rtIsMissing(scale({0.0, 0.5, std::numeric_limits<double>::quiet_NaN()})));
  EXPECT_TRUE(rtIsMissing(scale({0.0, std::numeric_limits<double>::infinity()})));
  EXPECT_TRUE(rtIsMissing(scale({0.0, kRtMissing})));
}

TEST(PackedIndex, LowerTriangleRowByRow) {
  EXPECT_EQ(ivlPackedIndex(0, 0), 0);
  EXPECT_EQ(ivlPackedIndex(1, 0), 1);
  EXPECT_EQ(ivlPackedIndex(0, 1), 1);
  EXPECT_EQ(ivlPackedIndex(1, 1), 2);
  EXPECT_EQ(ivlPackedIndex(2, 0), 3);
  EXPECT_EQ(ivlPackedIndex(3, 2), 8);
  // Every (i, j), j <= i, of an order-50 matrix maps to the next position in row order.
  int32_t expected = 0;
  for (int32_t i = 0; i < 50; ++i) {
    for (int32_t j = 0; j <= i; ++j) {
      EXPECT_EQ(ivlPackedIndex(i, j), expected);
      EXPECT_EQ(ivlPackedIndex(j, i), expected);
      ++expected;
    }
  }
}

}  // namespace
