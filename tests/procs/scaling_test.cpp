// The bit-level scaling helpers give exactly what std::ldexp and std::frexp give (C99 7.12.6.4
// and 7.12.6.6) for negative values, zeros, subnormals, infinities and NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "procs/common/procedure_frame.h"

namespace {

TEST(ScalingTest, ScaleByPowerOfTwoIsLdexp) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double x;
    int n;
    double expected;  // x * 2^n, rounded once
  } cases[] = {
      {1.5, 3, 12.0},
      {-1.5, 3, -12.0},
      {-0.0, 5, -0.0},
      {0.0, 2000, 0.0},
      {1.0, -1074, 4.9406564584124654e-324},  // the smallest subnormal
      {1.0, -1075, 0.0},                      // half of it rounds to even: 0
      {4.9406564584124654e-324, 1074, 1.0},   // a subnormal scaled back up
      {1.0, 1024, inf},                       // overflow
      {-1.0, 1024, -inf},
      {inf, -3, inf},
  };
  for (const Case& c : cases) {
    const double got = procs::procScaleByPowerOfTwo(c.x, c.n);
    EXPECT_EQ(got, c.expected) << c.x << " * 2^" << c.n;
    EXPECT_EQ(std::signbit(got), std::signbit(c.expected)) << c.x << " * 2^" << c.n;
  }
  EXPECT_TRUE(std::isnan(procs::procScaleByPowerOfTwo(std::nan(""), 4)));
}

TEST(ScalingTest, SplitMantissaIsFrexp) {
  struct Case {
    double x;
    double mantissa;
    int exponent;
  } cases[] = {
      {8.0, 0.5, 4},
      {-8.0, -0.5, 4},  // the sign stays with the mantissa
      {0.0, 0.0, 0},
      {-0.0, -0.0, 0},
      {4.9406564584124654e-324, 0.5, -1073},  // 2^-1074 = 0.5 * 2^-1073
      {-3.0, -0.75, 2},
  };
  for (const Case& c : cases) {
    int32_t e = 99;
    const double m = procs::procSplitMantissa(c.x, &e);
    EXPECT_EQ(m, c.mantissa) << c.x;
    EXPECT_EQ(std::signbit(m), std::signbit(c.mantissa)) << c.x;
    EXPECT_EQ(e, c.exponent) << c.x;
  }
  int32_t e = 99;
  EXPECT_EQ(procs::procSplitMantissa(std::numeric_limits<double>::infinity(), &e),
            std::numeric_limits<double>::infinity());
  EXPECT_EQ(e, 0);
  EXPECT_TRUE(std::isnan(procs::procSplitMantissa(std::nan(""), &e)));
  EXPECT_EQ(e, 0);
}

}  // namespace
