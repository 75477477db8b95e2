// The stationary variance of a cycle of order 1 to 3 against the solution of the discrete
// Lyapunov equation of its state space form (ucm_statistics_reference.py, scipy).
#include "procs/ucm/ucm_statistics.h"

#include <gtest/gtest.h>

namespace {

TEST(UcmStatisticsTest, CycleVarianceByOrder) {
  const struct {
    int32_t order;
    double expected;
  } cases[] = {{1, 2.77777777777778}, {2, 35.1508916323731}, {3, 656.499263323695}};
  for (const auto& c : cases)
    EXPECT_NEAR(ucm::ucpHarmonicSum(c.order, 0.8, 1.0), c.expected, c.expected * 1e-13) << c.order;
  EXPECT_DOUBLE_EQ(ucm::ucpHarmonicSum(1, 0.5, 3.0), 4.0);  // b / (1 - a^2)
}

}  // namespace
