// Tests of the lag filter (hand-computed cases, scipy's lfilter for a zero pre-sample level,
// and the inverse pair that must give the series back) and of the packed inverse in place.
#include "engines/ucm/lag_filter.h"

#include <gtest/gtest.h>

#include <vector>

#include "engines/ucm/ucm_status.h"
#include "ucm_test_support.h"

namespace {

class LagFilterTest : public ucmtest::PoolTest {};

void expectSeries(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t t = 0; t < actual.size(); ++t) EXPECT_NEAR(actual[t], expected[t], 1e-12) << t;
}

TEST_F(LagFilterTest, HandComputedCases) {
  UvFilter* half = filters({{{1}, {0.5}}});
  UvFilter* unit = filters({{{1}, {1.0}}});
  struct Case {
    const char* what;
    double x;
    std::vector<double> y;
    UvFilter* numerator;
    UvFilter* denominator;
    std::vector<double> z;
  };
  const Case cases[] = {
      // Without a level the first point has no lagged value and its terms stop.
      {"moving, x 0", 0.0, {2, 4, 6}, half, nullptr, {2, 3, 4}},
      {"moving, x 2", 2.0, {2, 4, 6}, half, nullptr, {1, 3, 4}},
      {"recursive, x 0", 0.0, {1, 1, 1}, nullptr, half, {1, 1.5, 1.75}},
      {"unit root, x 0 integrates", 0.0, {1, 2, 3}, nullptr, unit, {1, 3, 6}},
  };
  for (const Case& c : cases) {
    std::vector<double> z(c.y.size(), -9.0);
    EXPECT_EQ(
        ucmLagFilterSeries(c.x, c.y.data(), int32_t(c.y.size()), c.numerator ? 1 : 0, c.numerator,
                           c.denominator ? 1 : 0, c.denominator, 0, 1.0, z.data()),
        0)
        << c.what;
    SCOPED_TRACE(c.what);
    expectSeries(z, c.z);
  }
  std::vector<double> z(3);
  const std::vector<double> y = {1, 2, 3};
  EXPECT_EQ(ucmLagFilterSeries(1.0, y.data(), 3, 0, nullptr, 1, unit, 0, 1.0, z.data()),
            kUcmLagFilterFailed);
}

// With x = 0 the filter is the rational filter of scipy.signal.lfilter(b, a, y) with b the
// product of the numerators, a that of the denominators (zero initial conditions):
// b = (1 - 0.4B)(1 - 0.3B^2), a = (1 - 0.6B)(1 - 0.2B^3); with the gain 2.5 the first factor
// is the transfer-function numerator 2.5 - 0.4B.
TEST_F(LagFilterTest, RationalFilterMatchesLfilter) {
  UvFilter* numerators = filters({{{1}, {0.4}}, {{2}, {0.3}}});
  UvFilter* denominators = filters({{{1}, {0.6}}, {{3}, {0.2}}});
  const std::vector<double> y = {1.0, -2.0, 0.5, 3.0, 2.5, -1.0, 0.25, 4.0};
  std::vector<double> z = y;  // in place
  ASSERT_EQ(ucmLagFilterSeries(0.0, z.data(), 8, 2, numerators, 2, denominators, 0, 1.0, z.data()),
            0);
  expectSeries(z, {1.0, -1.8, -0.08, 3.672, 2.6332, -1.06008, 0.367952, 4.8067712});
  ASSERT_EQ(ucmLagFilterSeries(0.0, y.data(), 8, 2, numerators, 2, denominators, 1, 2.5, z.data()),
            0);
  expectSeries(z, {2.5, -3.9, -1.04, 8.796, 8.6326, -0.25044, 1.243736, 12.3672416});
}

// A series that starts at a level: the moving filter carries the level on as x (1 - sum c),
// and the recursive filter with the same factor divides it back, so the pair is the identity.
TEST_F(LagFilterTest, InversePairWithALevelGivesTheSeriesBack) {
  UvFilter* factor = filters({{{1, 12}, {0.3, 0.5}}});
  std::vector<double> y(30);
  for (size_t t = 0; t < y.size(); ++t) y[t] = 10.0 + 0.1 * double(t % 7);
  std::vector<double> moved(30), back(30);
  ASSERT_EQ(ucmLagFilterSeries(10.0, y.data(), 30, 1, factor, 0, nullptr, 0, 1.0, moved.data()), 0);
  ASSERT_EQ(ucmLagFilterSeries(10.0 * (1 - 0.8), moved.data(), 30, 0, nullptr, 1, factor, 0, 1.0,
                               back.data()),
            0);
  expectSeries(back, y);
}

// [[4, 2], [2, 3]]^-1 = [[3, -2], [-2, 4]] / 8; a singular [[1, 1], [1, 1]] loses one rank.
TEST_F(LagFilterTest, PackedInverseInPlace) {
  std::vector<double> A = {4, 2, 3};
  std::vector<double> work(2 * 2 + 3);
  char flags[2];
  EXPECT_EQ(ucmSymInverseInPlace(A.data(), 2, work.data(), 1e-12, flags), 0);
  expectSeries(A, {3.0 / 8, -2.0 / 8, 4.0 / 8});
  std::vector<double> singular = {1, 1, 1};
  EXPECT_EQ(ucmSymInverseInPlace(singular.data(), 2, work.data(), 1e-9, flags), 1);
}

}  // namespace
