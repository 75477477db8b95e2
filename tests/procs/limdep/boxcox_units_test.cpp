// The map of a Box-Cox regression between the data divided by units and the user's units.
#include "procs/limdep/estimation/boxcox_units.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace limdep {
namespace {

double bc(double v, double l) { return l == 0 ? std::log(v) : (std::pow(v, l) - 1) / l; }

// Parameters (intercept, coefficient of the transformed x, coefficient of an untransformed z,
// power of y, power of x, σ), with y in units c and x in units d.
BoxCoxUnits mapOf(double c, double d) {
  BoxCoxUnits map;
  map.intercept = 0;
  map.responsePower = 3;
  map.responseUnit = c;
  map.scaled = {2, 5};
  map.terms = {{1, 4, d}};
  return map;
}

// The model's residual in each units must be the same residual: bc(y, ly) − θ0 − θ1 bc(x, lx)
// − θ2 z = c^ly (bc(y/c, ly) − φ0 − φ1 bc(x/d, lx) − φ2 z), and σ scales as c^ly; the powers
// near 0 reach the series of the derivatives and exactly 0 the logarithm.
TEST(BoxCoxUnitsTest, TheMapKeepsTheModelAndItsJacobianIsTheDerivative) {
  const struct {
    double c, d, ly, lx;
  } cases[] = {{1e3, 1, 0.3, 0.3},
               {1e-3, 1e3, -0.4, 0.7},
               {1, 1e-3, 1e-7, 0.0},
               {1e3, 1e-3, 0.0, 1e-5},
               {1e-6, 1e6, 1.2, -0.8}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.c << " " << k.d << " " << k.ly << " " << k.lx);
    const BoxCoxUnits map = mapOf(k.c, k.d);
    const std::vector<double> phi = {0.7, -1.3, 0.4, k.ly, k.lx, 0.25};
    std::vector<double> theta(6), back(6);
    ldvBoxCoxToUser(map, phi.data(), theta.data(), 6);
    const double f = std::pow(k.c, k.ly);
    for (const auto [y, x, z] : {std::array{1.7, 2.2, 0.3}, std::array{0.4, 0.9, -1.0}}) {
      const double user =
          bc(y * k.c, k.ly) - theta[0] - theta[1] * bc(x * k.d, k.lx) - theta[2] * z;
      const double data = bc(y, k.ly) - phi[0] - phi[1] * bc(x, k.lx) - phi[2] * z;
      EXPECT_NEAR(user, f * data, 1e-9 * (1 + std::fabs(user)));
    }
    EXPECT_NEAR(theta[5], f * phi[5], 1e-14 * theta[5]);
    EXPECT_EQ(theta[3], k.ly);
    EXPECT_EQ(theta[4], k.lx);
    ldvBoxCoxToServer(map, theta.data(), back.data(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(back[size_t(i)], phi[size_t(i)], 1e-9) << i;

    // Central differences of θ(φ), step 1e-6 (error of order 1e-12 relative to the entries).
    const std::vector<double> jac = ldvBoxCoxJacobian(map, phi.data(), 6);
    for (int col = 0; col < 6; ++col) {
      std::vector<double> up = phi, down = phi, tu(6), td(6);
      up[size_t(col)] += 1e-6;
      down[size_t(col)] -= 1e-6;
      ldvBoxCoxToUser(map, up.data(), tu.data(), 6);
      ldvBoxCoxToUser(map, down.data(), td.data(), 6);
      for (int row = 0; row < 6; ++row) {
        const double numeric = (tu[size_t(row)] - td[size_t(row)]) / 2e-6;
        const double exact = jac[size_t(row) * 6 + size_t(col)];
        EXPECT_NEAR(exact, numeric, 1e-6 * (1 + std::fabs(numeric))) << row << "," << col;
      }
    }
  }
}

}  // namespace
}  // namespace limdep
