// Tests of the serial correlation unit against closed forms: the autocorrelations of AR(1) and
// AR(2) processes, whose partial autocorrelations and Durbin-Levinson coefficients are known
// exactly, the two-coefficient map between partial autocorrelations and AR coefficients, and
// Bartlett's and Ljung-Box's sums written out by hand.
#include "interval/serial_correlation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "interval/probability.h"
#include "runtime/missing.h"

namespace {

// Autocorrelations of lags 1..m of the AR(2) process y_t = a y_(t-1) + b y_(t-2) + e_t: the
// Yule-Walker equations give r_1 = a / (1 - b) and r_k = a r_(k-1) + b r_(k-2).
std::vector<double> ar2Autocorrelations(double a, double b, int m) {
  std::vector<double> r(static_cast<size_t>(m));
  r[0] = a / (1 - b);
  if (m > 1) r[1] = a * r[0] + b;
  for (int k = 2; k < m; ++k) r[k] = a * r[k - 1] + b * r[k - 2];
  return r;
}

TEST(SerialCorrelation, PartialAutocorrelationsOfAutoregressionsCutOff) {
  // AR(2): phi_11 = r_1, phi_22 = b, and every later partial autocorrelation is 0; the one-step
  // error variance of order 2 is 1 - a r_1 - b r_2 (b = 0: AR(1), phi_11 = a, variance 1 - a^2).
  const double cases[][2] = {{0.6, 0.0}, {-0.9, 0.0}, {0.5, 0.3}, {1.2, -0.5}, {-0.4, -0.7}};
  for (const auto& [a, b] : cases) {
    const auto r = ar2Autocorrelations(a, b, 6);
    std::vector<double> pacf(6), work(12);
    ivlPartialAutocorrelations(r.data(), 6, pacf.data(), work.data());
    EXPECT_NEAR(pacf[0], r[0], 1e-15) << a << " " << b;
    EXPECT_NEAR(pacf[1], b, 1e-14) << a << " " << b;
    for (int k = 2; k < 6; ++k) EXPECT_NEAR(pacf[k], 0.0, 1e-14) << a << " " << b << " " << k;
    // Two steps by hand: the order-2 coefficients are (a, b).
    std::vector<double> phi(2), scratch(1);
    double variance = 1.0;
    ivlDurbinLevinsonStep(r.data(), 1, phi.data(), &variance, scratch.data());
    EXPECT_NEAR(variance, 1 - r[0] * r[0], 1e-15);
    EXPECT_NEAR(ivlDurbinLevinsonStep(r.data(), 2, phi.data(), &variance, scratch.data()), b,
                1e-14);
    EXPECT_NEAR(phi[0], a, 1e-14);
    EXPECT_NEAR(phi[1], b, 1e-14);
    EXPECT_NEAR(variance, 1 - a * r[0] - b * r[1], 1e-14);
  }
  // A perfectly correlated sequence leaves no variance: the next reflection is taken as 0.
  const double ones[] = {1.0, 1.0, 1.0};
  double pacf[3], work[6];
  ivlPartialAutocorrelations(ones, 3, pacf, work);
  EXPECT_EQ(pacf[0], 1.0);
  EXPECT_EQ(pacf[1], 0.0);
  EXPECT_EQ(pacf[2], 0.0);
}

TEST(SerialCorrelation, PartialAutocorrelationsAndArCoefficientsBothWays) {
  // Two terms: phi_1 = r_1 (1 - r_2), phi_2 = r_2.
  const double pairs[][2] = {{0.5, 0.2}, {-0.8, 0.6}, {0.99, -0.99}, {0.0, 0.3}};
  for (const auto& [r1, r2] : pairs) {
    const double pacf[] = {r1, r2};
    double phi[2], work[4], back[2];
    ivlPacfToAr(pacf, 2, phi, work);
    EXPECT_NEAR(phi[0], r1 * (1 - r2), 1e-15);
    EXPECT_EQ(phi[1], r2);
    ASSERT_EQ(ivlArToPacf(phi, 2, back, work), 0);
    EXPECT_NEAR(back[0], r1, 1e-13);
    EXPECT_NEAR(back[1], r2, 1e-15);
  }
  // Longer round trip.
  const std::vector<double> pacf = {0.7, -0.5, 0.3, 0.9, -0.2};
  std::vector<double> phi(5), back(5), work(10);
  ivlPacfToAr(pacf.data(), 5, phi.data(), work.data());
  ASSERT_EQ(ivlArToPacf(phi.data(), 5, back.data(), work.data()), 0);
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(back[k], pacf[k], 1e-13) << k;
  // 1 - 1.2 B and 1 - 0.5 B - 0.5 B^2 (a unit root) are not stationary.
  const double explosive[] = {1.2};
  const double unitRoot[] = {0.5, 0.5};
  EXPECT_EQ(ivlArToPacf(explosive, 1, back.data(), work.data()), kIvlArNotStationary);
  EXPECT_EQ(ivlArToPacf(unitRoot, 2, back.data(), work.data()), kIvlArNotStationary);
}

TEST(SerialCorrelation, RatiosBandsAndLjungBoxByHand) {
  // Autocovariances 4, 2, missing, -1: autocorrelations 0.5, missing, -0.25.
  const double c[] = {4.0, 2.0, kRtMissing, -1.0};
  double r[3];
  ivlAutocorrelations(c, 3, r);
  EXPECT_EQ(r[0], 0.5);
  EXPECT_TRUE(rtIsMissing(r[1]));
  EXPECT_EQ(r[2], -0.25);
  // Bartlett: sqrt(1) / 5, missing for the missing lag, sqrt(1 + 2 (0.25)) / 5 (the missing
  // lag adds nothing).
  double se[3];
  ivlBartlettStandardErrors(r, 3, 25, se);
  EXPECT_EQ(se[0], 0.2);
  EXPECT_TRUE(rtIsMissing(se[1]));
  EXPECT_NEAR(se[2], std::sqrt(1.5) / 5, 1e-16);
  // Ljung-Box over r = (0.5, -0.2) with n = 10 and one parameter: Q_1 = 120 (0.25 / 9),
  // Q_2 = Q_1 + 120 (0.04 / 8); no probability for 0 degrees of freedom, then chi-square(1).
  const double r2[] = {0.5, -0.2};
  double q[2], p[2];
  ivlLjungBox(r2, 2, 10, 1, q, p);
  EXPECT_NEAR(q[0], 120 * 0.25 / 9, 1e-14);
  EXPECT_NEAR(q[1], 120 * (0.25 / 9 + 0.04 / 8), 1e-14);
  EXPECT_TRUE(rtIsMissing(p[0]));
  // P(chi-square(1) > q) = erfc(sqrt(q / 2)).
  EXPECT_NEAR(p[1], std::erfc(std::sqrt(q[1] / 2)), 1e-14);
}

}  // namespace
