// The break statistics of one smoother time point for blocks of more than one dimension: a
// cycle of two series (one STATE block of four elements, one chi-square on four degrees of
// freedom) and a TREND of two cross-sections (two sub-blocks of two elements, one chi-square
// each), against closed forms worked out by hand in each test.
#include "procs/statespace/smoothing/break_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace ssm;

// A state of five elements: r, and N packed (lower triangle by rows). Element 0 is outside the
// blocks and correlated with them, so that a block read from the wrong place changes the result.
// The block of elements 1..4 is N = blockdiag(A, A) with A = [[2, 1], [1, 2]], whose inverse is
// [[2, -1], [-1, 2]] / 3; element 0 has variance 5 and covariance 1 with elements 1 and 3.
struct Shock {
  std::vector<double> r = {7, 1, 2, 3, 0};
  std::vector<double> N = {5,               // row 0
                           1, 2,            // row 1
                           0, 1, 2,         // row 2
                           1, 0, 0, 2,      // row 3
                           0, 0, 0, 1, 2};  // row 4
  std::vector<double> work = std::vector<double>(static_cast<size_t>(sspBreakWorkDoubles(5)));
  std::vector<char> pivots = std::vector<char>(5);
  SspBreakShock shock{};
  Shock() {
    SmootherCumulants c{};
    c.a = 5;
    c.b = 0;
    c.r = r.data();
    c.N = N.data();
    shock = sspBreakShock(c, nullptr, nullptr, work.data());
  }
};

// The cycle of two series as one block at states 1..4: chi-square x' N_b^-1 x with x = (1, 2,
// 3, 0): the first pair gives (1, 2) [[2, -1], [-1, 2]] (1, 2)' / 3 = 6 / 3 = 2, the second (3,
// 0) ... = 18 / 3 = 6; together 8. z values x_i / sqrt(N_ii): 1/sqrt2, 2/sqrt2, 3/sqrt2, 0.
TEST(SsmBreakStatisticsTest, ACycleOfTwoSeriesIsOneBlockOfFour) {
  Shock s;
  std::vector<double> overall(3, -1.0), z(3 * 4, -1.0);
  sspBreakBlockStatistics(s.shock, 5, 2, {1, 4, 1, overall.data(), z.data()}, s.pivots.data());
  EXPECT_EQ(overall[0], -1.0);  // only time 2 is written
  EXPECT_NEAR(overall[2], 8.0, 1e-12);
  const double root2 = std::sqrt(2.0);
  const double expected[] = {1 / root2, 2 / root2, 3 / root2, 0};
  for (int e = 0; e < 4; ++e) EXPECT_NEAR(z[8 + e], expected[e], 1e-12) << e;
  EXPECT_EQ(z[7], -1.0);
}

// The same four states as a TREND of two cross-sections: one chi-square per sub-block of two
// (2 and 6, as above), at t * 2 + j; and a block of width 2 at states 3..4 alone (x = (3, 0)):
// 6.
TEST(SsmBreakStatisticsTest, ATrendOfTwoCrossSectionsHasOneStatisticEach) {
  Shock s;
  std::vector<double> overall(2 * 2, -1.0), z(2 * 4, -1.0);
  sspBreakBlockStatistics(s.shock, 5, 1, {1, 4, 2, overall.data(), z.data()}, s.pivots.data());
  EXPECT_EQ(overall[0], -1.0);
  EXPECT_EQ(overall[1], -1.0);
  EXPECT_NEAR(overall[2], 2.0, 1e-12);
  EXPECT_NEAR(overall[3], 6.0, 1e-12);
  EXPECT_NEAR(z[4 + 2], 3 / std::sqrt(2.0), 1e-12);
  std::vector<double> second(1, -1.0);
  sspBreakBlockStatistics(s.shock, 5, 0, {3, 2, 1, second.data(), nullptr}, s.pivots.data());
  EXPECT_NEAR(second[0], 6.0, 1e-12);
  // A block reaching past the state is left alone.
  std::vector<double> none(1, -1.0);
  sspBreakBlockStatistics(s.shock, 5, 0, {3, 4, 1, none.data(), nullptr}, s.pivots.data());
  EXPECT_EQ(none[0], -1.0);
}

}  // namespace
