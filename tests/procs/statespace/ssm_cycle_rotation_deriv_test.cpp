// The stationary initial covariance of a discrete-time cycle and its derivative through the
// damping: the derivative is that of what the builder writes, checked against central
// differences of the builder's own P0 at a damping just below 1 and at an ordinary one, and zero
// where the builder writes nothing (damping at 1 or more).
#include "procs/statespace/derivatives/cycle_rotation_deriv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "procs/statespace/model/state_block_values.h"
#include "procs/statespace/statements/component_records.h"

namespace {

// The builder's P0 of one cycle (two states) with disturbance variance v and damping rho:
// diagonal entries (0, 0) and (1, 1), packed.
std::vector<double> builderP0(double rho, double v) {
  ssm::SspPredefinedShape shape;
  shape.kind = ssm::kSspStateCycle;
  shape.seriesCount = 1;
  shape.rho = &rho;
  double block[1] = {v};
  double initialBlock[1] = {0.0};
  std::vector<double> Q(3, 0.0), P0(3, 0.0);
  ssm::sspWritePredefinedCov(shape, 1.0, 1, block, initialBlock, Q.data(), P0.data());
  return P0;
}

TEST(SspCycleStationaryTest, TheDampingDerivativeIsThatOfTheBuildersCovariance) {
  const double v = 0.7;
  const std::vector<double> Q = {v, 0.0, v};
  for (const double rho : {0.9, 0.99995}) {
    SCOPED_TRACE(rho);
    // The scale is the builder's own 1 / (1 - rho^2), not that of a capped damping.
    EXPECT_NEAR(builderP0(rho, v)[0], v * ssm::sspCycleStationaryScale(rho), 1e-12 * v / (1 - rho));
    EXPECT_NEAR(ssm::sspCycleStationaryScale(rho), 1.0 / (1.0 - rho * rho), 1e-9);
    std::vector<double> analytic(3, 0.0);
    ssm::sspCycleStationaryDampingDerivative(Q.data(), 0, 1, false, rho, 1.0, analytic.data());
    const double h = 1e-4 * (1.0 - rho);
    const std::vector<double> up = builderP0(rho + h, v), down = builderP0(rho - h, v);
    for (const int at : {0, 2}) {
      const double central = (up[at] - down[at]) / (2.0 * h);
      EXPECT_NEAR(analytic[at], central, 1e-6 * std::fabs(central)) << at;
    }
    EXPECT_EQ(analytic[1], 0.0);
  }
  // At 1 and above the builder writes no stationary covariance: nothing to differentiate.
  for (const double rho : {1.0, 1.2}) {
    SCOPED_TRACE(rho);
    EXPECT_EQ(builderP0(rho, v), std::vector<double>(3, 0.0));
    EXPECT_EQ(ssm::sspCycleStationaryScale(rho), 0.0);
    std::vector<double> analytic(3, 0.0);
    ssm::sspCycleStationaryDampingDerivative(Q.data(), 0, 1, false, rho, 1.0, analytic.data());
    EXPECT_EQ(analytic, std::vector<double>(3, 0.0));
  }
}

}  // namespace
