// Tests of the numeric guards: each one stands at its stated distance, in units of the last
// place, from the exact quantity it is named after, computed here from <cfloat> and <cmath>
// (correctly rounded square roots and exact powers of two) or quoted from mpmath.
#include "runtime/numeric_limits.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace {

// Signed distance from `exact` to `value` in units of the last place (same sign, same binade
// or neighbouring ones: the bit patterns of positive doubles are ordered).
int64_t ulpsFrom(double exact, double value) {
  return std::bit_cast<int64_t>(value) - std::bit_cast<int64_t>(exact);
}

TEST(NumericLimits, GuardsStandAtTheirStatedDistanceFromTheExactValues) {
  struct Case {
    const char* name;
    double guard;
    double exact;
    int64_t ulps;
  };
  // mpmath (prec 200): sqrt(DBL_MAX) / 100 rounds to 0x1.47ae147ae147bp+505 and 0.9 DBL_MAX to
  // 0x1.cccccccccccccp+1023.
  const Case cases[] = {
      {"largest", kRtLargestDouble, DBL_MAX, 0},
      {"half largest", kRtHalfLargestDouble, DBL_MAX / 2.0, 0},
      {"half largest truncated", kRtHalfLargestDoubleTruncated, DBL_MAX / 2.0, -1},
      {"nine tenths largest", kRtNineTenthsLargestDouble, 0x1.cccccccccccccp+1023, 0},
      {"sqrt largest rounded", kRtSqrtLargestRounded, std::sqrt(DBL_MAX), 136},
      {"sqrt largest hundredth", kRtSqrtLargestHundredth, 0x1.47ae147ae147bp+505, 0},
      {"smallest normal rounded", kRtSmallestNormalRounded, DBL_MIN, 1},
      {"half epsilon rounded", kRtHalfEpsilonRounded, std::ldexp(1.0, -53), 2},
      {"five half epsilon rounded", kRtFiveHalfEpsilonRounded, 5.0 * std::ldexp(1.0, -53), 2},
      {"sqrt half epsilon rounded", kRtSqrtHalfEpsilonRounded, std::sqrt(std::ldexp(1.0, -53)), 1},
      {"ln largest", kRtLogLargestDouble, std::log(DBL_MAX), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ulpsFrom(c.exact, c.guard), c.ulps) << c.name;
}

TEST(NumericLimits, SqrtSmallestIsTheRootRoundedUpAtTenDigits) {
  // sqrt(DBL_MIN) = 2^-511 = 1.4916681462400413e-154; ten digits rounded up give 1.491668147.
  const double root = std::ldexp(1.0, -511);
  EXPECT_EQ(std::sqrt(DBL_MIN), root);
  EXPECT_GT(kRtSqrtSmallestRounded, root);
  EXPECT_LT((kRtSqrtSmallestRounded - root) / root, 1e-9);
}

}  // namespace
