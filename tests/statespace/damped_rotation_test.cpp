// Tests of the damped rotation of cycles and harmonics: the block against its closed form, and
// its derivatives by the damping and by the frequency against central differences at two
// scales of the parameters (the difference step scaled with each).
#include "statespace/damped_rotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

TEST(DampedRotation, MatchesTheClosedForm) {
  // rho 0.9 at a period of 12: (0.9 cos(pi/6), 0.9 sin(pi/6)) = (0.45 sqrt(3), 0.45).
  const DampedRotation r = ssnDampedRotation(0.9, 2.0 * std::numbers::pi / 12.0);
  EXPECT_NEAR(r.c, 0.45 * std::sqrt(3.0), 1e-15);
  EXPECT_NEAR(r.s, 0.45, 1e-15);
  // The block shrinks lengths by rho: c^2 + s^2 = rho^2.
  EXPECT_NEAR(r.c * r.c + r.s * r.s, 0.81, 1e-15);
  // A season's undamped harmonic at the Nyquist angle pi: (-1, 0); at a quarter turn (0, 1).
  const DampedRotation half = ssnDampedRotation(1.0, std::numbers::pi);
  EXPECT_EQ(half.c, -1.0);
  EXPECT_NEAR(half.s, 0.0, 1e-15);
  const DampedRotation quarter = ssnDampedRotation(1.0, std::numbers::pi / 2.0);
  EXPECT_NEAR(quarter.c, 0.0, 1e-15);
  EXPECT_EQ(quarter.s, 1.0);
  // Harmonic j of a season of length s turns by 2 pi j / s.
  const DampedRotation first = ssnHarmonicRotation(1, 12);
  EXPECT_NEAR(first.c, 0.5 * std::sqrt(3.0), 1e-15);
  EXPECT_NEAR(first.s, 0.5, 1e-15);
  EXPECT_EQ(ssnHarmonicRotation(6, 12).c, -1.0);
  EXPECT_NEAR(ssnHarmonicRotation(2, 7).s, std::sin(4.0 * std::numbers::pi / 7.0), 1e-15);
  // rho = 1 gives cos and sin themselves, bit for bit.
  EXPECT_EQ(ssnDampedRotation(1.0, 0.7).c, std::cos(0.7));
  EXPECT_EQ(ssnDampedRotation(1.0, 0.7).s, std::sin(0.7));
}

TEST(DampedRotation, DerivativesMatchCentralDifferencesAtTwoScales) {
  struct Case {
    double rho;
    double lambda;
  };
  // A slow damped cycle, a fast lightly damped one, and small and large parameter scales.
  const Case cases[] = {{0.95, 0.1}, {0.3, 2.9}, {1e-3, 1e-3}, {40.0, 1.2}};
  for (const Case& k : cases) {
    for (double relative : {1e-4, 1e-6}) {
      const double hr = relative * k.rho, hl = relative * k.lambda;
      const DampedRotation up = ssnDampedRotation(k.rho + hr, k.lambda);
      const DampedRotation down = ssnDampedRotation(k.rho - hr, k.lambda);
      const DampedRotation byRho = ssnDampedRotationByDamping(k.lambda);
      // The block is linear in rho: the difference is exact but for its rounding, eps / relative.
      const double tolRho = 1e-15 / relative;
      EXPECT_NEAR(byRho.c, (up.c - down.c) / (2 * hr), tolRho) << k.rho << " " << relative;
      EXPECT_NEAR(byRho.s, (up.s - down.s) / (2 * hr), tolRho) << k.rho << " " << relative;
      const DampedRotation left = ssnDampedRotation(k.rho, k.lambda - hl);
      const DampedRotation right = ssnDampedRotation(k.rho, k.lambda + hl);
      const DampedRotation byLambda = ssnDampedRotationByFrequency(k.rho, k.lambda);
      // Truncation rho h^2 / 6, rounding rho eps / h.
      const double tol = k.rho * (hl * hl + 1e-15 / hl) + 1e-15;
      EXPECT_NEAR(byLambda.c, (right.c - left.c) / (2 * hl), tol) << k.lambda << " " << relative;
      EXPECT_NEAR(byLambda.s, (right.s - left.s) / (2 * hl), tol) << k.lambda << " " << relative;
    }
  }
}

}  // namespace
