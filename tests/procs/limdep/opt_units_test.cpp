// The units the optimizer works in: the power of a thousand of a magnitude, and the server's
// packed matrices taken back to the user's units.
#include "procs/limdep/estimation/optimizer_units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "procs/limdep/estimation/fit_handoff.h"

namespace limdep {
namespace {

// By hand: 3 * round(log10(m) / 3) is 0 for m in [10^-1.5, 10^1.5) = [0.0316, 31.6), 3 up to
// 31623, and so on; what is not a positive finite number keeps unit 1.
TEST(OptUnitsTest, TheUnitIsThePowerOfAThousandNearestTheMagnitude) {
  const struct {
    double magnitude, unit;
  } cases[] = {{3.3, 1.0},   {0.0317, 1.0}, {31.6, 1.0},    {31.7, 1e3},    {-3.3e3, 1e3},
               {3.3e5, 1e6}, {3.3e9, 1e9},  {0.0316, 1e-3}, {3.3e-3, 1e-3}, {3.3e-6, 1e-6},
               {0.0, 1.0},   {NAN, 1.0},    {INFINITY, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.magnitude);
    EXPECT_NEAR(ldvMagnitudeUnit(c.magnitude), c.unit, 1e-15 * c.unit);
  }
  ParameterUnits units;
  EXPECT_TRUE(units.identity());
  units.scale = {1.0, 1.0};
  EXPECT_TRUE(units.identity());
  units.objectiveShift = 0.5;
  EXPECT_FALSE(units.identity());
}

// theta = d * u: a covariance of u becomes D V D, second derivatives in u become H / (d_i d_j);
// a session in the user's units leaves the matrix as it is.
TEST(OptUnitsTest, PackedMatricesReturnToTheUsersUnits) {
  OptimizerSession session;
  const std::vector<double> packed = {4.0, 2.0, 9.0, 1.0, 3.0, 16.0};  // rows (0,0), (1,0) ...
  std::vector<double> m = packed;
  ldvMatrixToUserUnits(session, PackedMatrixKind::kCovariance, m);
  EXPECT_EQ(m, packed);
  session.units.scale = {10.0, 0.5, 1e6};
  m = packed;
  ldvMatrixToUserUnits(session, PackedMatrixKind::kCovariance, m);
  const std::vector<double> covariance = {400.0, 10.0, 2.25, 1e7, 1.5e6, 16e12};
  for (size_t k = 0; k < m.size(); ++k) EXPECT_NEAR(m[k], covariance[k], 1e-12 * covariance[k]);
  m = packed;
  ldvMatrixToUserUnits(session, PackedMatrixKind::kCurvature, m);
  const std::vector<double> curvature = {0.04, 0.4, 36.0, 1e-7, 6e-6, 16e-12};
  for (size_t k = 0; k < m.size(); ++k) EXPECT_NEAR(m[k], curvature[k], 1e-12 * curvature[k]);
  std::vector<double> wrongOrder = {1.0, 2.0};  // not of the session's order: left alone
  ldvMatrixToUserUnits(session, PackedMatrixKind::kCovariance, wrongOrder);
  EXPECT_EQ(wrongOrder, (std::vector<double>{1.0, 2.0}));
}

}  // namespace
}  // namespace limdep
