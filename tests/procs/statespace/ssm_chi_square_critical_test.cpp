// The critical value of a significance level: the (1 - alpha)-quantile of chi-square, or none.
#include <gtest/gtest.h>

#include <cmath>

#include "procs/statespace/output/chi_square_levels.h"

namespace {

using ssm::sspChiSquareCritical;

// R: qchisq(0.95, 1) = 3.841458821
TEST(SspChiSquareCritical, CriticalValueChecksTheLevel) {
  double c = 0;
  ASSERT_EQ(sspChiSquareCritical(0.05, 1, &c), 0);
  EXPECT_NEAR(c, 3.8414588, 1e-6);
  // Levels outside (0, 1), and levels so small that the quantile is refused, give no critical
  // value: a caller then reports nothing as significant.
  for (double alpha : {0.0, 1.0, -0.5, 2.0, 1e-14, double(NAN)}) {
    c = 42;
    EXPECT_EQ(sspChiSquareCritical(alpha, 2, &c), 1) << alpha;
    EXPECT_EQ(c, 42);
  }
}

}  // namespace
