// A damped slope's stationary start q2 / (1 - phi^2) and its derivatives by the slope variance
// and the damping: central differences of the value the builders write, below a unit damping and
// beyond it (where the start is formed with 0.9999 and does not move with phi).
#include "procs/statespace/derivatives/trend_value_deriv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/model/trend_values.h"

namespace {

// The derivative of the slope's P0 (state 1 of a two-state element) by `value`.
double slopeStartDerivative(int32_t value, double q2, double phi) {
  std::vector<double> target(3, 0.0);
  ssm::SspTrendValueDeriv args{
      ssm::kSspTrendDampedLocalLinear, 0, nullptr, 0, value, 1.0, 3.0, q2, phi, 1.0, 1, 0};
  ssm::sspTrendValueDerivative(args, target.data());
  return target[2];
}

TEST(SspTrendValueDerivTest, TheDampedSlopesStartAndItsDerivatives) {
  const double q2 = 0.7;
  const auto start = [&](double v, double phi) {
    return ssm::sspTrendStationaryVariance(ssm::kSspTrendDampedLocalLinear, v, phi);
  };
  EXPECT_NEAR(start(q2, 0.5), q2 / 0.75, 1e-15);
  EXPECT_NEAR(start(q2, 1.0), q2 / (1 - 0.9999 * 0.9999), 1e-9);
  EXPECT_EQ(start(q2, 1.5), start(q2, 1.0));
  EXPECT_EQ(start(q2, -2.0), start(q2, 1.0));
  for (const double phi : {0.5, -0.8, 0.99995, 1.5, -1.2}) {
    SCOPED_TRACE(phi);
    const double h = 1e-4 * std::fmin(1.0, std::fabs(1.0 - std::fabs(phi)));
    const double byPhi = (start(q2, phi + h) - start(q2, phi - h)) / (2 * h);
    const double byQ2 = (start(q2 + 1e-6, phi) - start(q2 - 1e-6, phi)) / 2e-6;
    EXPECT_NEAR(slopeStartDerivative(ssm::kSspTrendValueRate, q2, phi), byPhi,
                1e-6 * std::fabs(byPhi) + 1e-9);
    EXPECT_NEAR(slopeStartDerivative(ssm::kSspTrendValueSecond, q2, phi), byQ2,
                1e-6 * std::fabs(byQ2));
  }
}

}  // namespace
