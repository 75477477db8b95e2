// The Gauss-Legendre bivariate normal distribution function against mpmath at 50 digits
// (bivariate_normal_reference.py beside this file writes tests/data/bivariate_normal_mpmath.csv)
// and against the Owen's T evaluation it stands in for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "interval/probability.h"
#include "random/probability.h"
#include "runtime/missing.h"

namespace {

struct Reference {
  double x, y, rho, value;
};

std::vector<Reference> readReference(const char* file) {
  std::ifstream in(std::string(TM_TEST_DATA_DIR) + "/" + file);
  std::vector<Reference> rows;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Reference r{};
    char comma = 0;
    fields >> r.x >> comma >> r.y >> comma >> r.rho >> comma >> r.value;
    rows.push_back(r);
  }
  return rows;
}

// The bound: 1e-14 relative, or, where it is worse, the function's own conditioning: a relative
// change of eps in x, y and rho moves the value by kappa eps with kappa = (|x dP/dx| + |y dP/dy| +
// |rho dP/drho|) / P, dP/dx = phi(x) Phi((y - rho x) / s), dP/drho = phi2(x, y; rho). In the lower
// tail kappa is about x^2 (and the normal distribution function is good to about that: mpmath
// gives ivlNormalCdf 8e-15 relative at -10, 3e-14 at -20, 1e-13 at -30); near rho = -1 the
// correlation term dominates.
// Below the smallest normal number (2.2e-308) the format resolves only 2^-1074 = 4.9e-324: there
// four such units are allowed beyond the relative bound (values below them, such as the grid's
// 1e-627135105175593, are 0). Limits beyond +-36.65 are answered by the Owen's T evaluation's
// closed forms, which give 0 for values below 1e-300 (Phi(-38) = 2.9e-316 among them): those
// are checked to 1e-300 absolute.
constexpr double kEpsilon = 1.1102230246251565e-16;
constexpr double kSmallestNormal = 2.2250738585072014e-308;
constexpr double kSubnormalUnits = 4 * 4.9406564584124654e-324;
constexpr double kClosedFormLimit = 36.6513197014875;
constexpr double kClosedFormBound = 1e-300;

double bound(double x, double y, double rho, double value) {
  const double s = std::sqrt((1 - rho) * (1 + rho));
  auto density = [](double z) { return std::exp(-z * z / 2) / std::sqrt(2 * M_PI); };
  const double dx = density(x) * ivlNormalCdf((y - rho * x) / s);
  const double dy = density(y) * ivlNormalCdf((x - rho * y) / s);
  const double dr = std::exp(-(x * x - 2 * rho * x * y + y * y) / (2 * s * s)) / (2 * M_PI * s);
  const double kappa = (std::fabs(x * dx) + std::fabs(y * dy) + std::fabs(rho * dr)) / value;
  return std::max(1e-14, 2 * kEpsilon * kappa);
}

// The relative error; below the smallest normal number that of what lies beyond the format's
// last four units (0 within them, infinity for a nonzero error on a zero value), and for the
// closed forms' values below 1e-300, 0 within 1e-300 and infinity beyond.
double error(double got, const Reference& r) {
  const double want = r.value;
  const double difference = std::fabs(got - want);
  if (want >= kSmallestNormal) return difference / want;
  const bool closedForm =
      std::fabs(r.x) >= kClosedFormLimit || std::fabs(r.y) >= kClosedFormLimit;
  if (closedForm && want < kClosedFormBound) return difference <= kClosedFormBound ? 0 : INFINITY;
  const double beyond = std::max(0.0, difference - kSubnormalUnits);
  if (beyond == 0) return 0;
  return want > 0 ? beyond / want : INFINITY;
}

// Every row both ways round (the function is symmetric in x and y); the largest error is printed.
void checkAgainst(const char* file, size_t rowsAtLeast = 300) {
  const std::vector<Reference> rows = readReference(file);
  ASSERT_GE(rows.size(), rowsAtLeast) << file;
  double worst = 0;
  Reference worstAt{};
  for (const Reference& r : rows) {
    for (bool swap : {false, true}) {
      int32_t status = -7;
      const double got = swap ? dstBivariateNormalCdfLegendre(r.y, r.x, r.rho, &status)
                              : dstBivariateNormalCdfLegendre(r.x, r.y, r.rho, &status);
      EXPECT_EQ(status, 0) << r.x << " " << r.y << " " << r.rho;
      const double e = error(got, r);
      EXPECT_LE(e, bound(r.x, r.y, r.rho, r.value))
          << r.x << " " << r.y << " " << r.rho << ": " << got << " against " << r.value;
      if (e > worst) {
        worst = e;
        worstAt = r;
      }
    }
  }
  std::cout << file << ": largest relative error " << worst << " at " << worstAt.x << " "
            << worstAt.y << " " << worstAt.rho << "\n";
}

TEST(BivariateNormalLegendre, AgreesWithMpmathAtRandomPoints) {
  checkAgainst("bivariate_normal_mpmath_sample.csv");
}

TEST(BivariateNormalLegendre, AgreesWithMpmathOnTheTailsAndCorrelationsNearOne) {
  checkAgainst("bivariate_normal_mpmath.csv");
}

// Off the grid: an exponent that turns inside the interval, one that cancels as written, and a
// value that underflows near rho = -1 (the cases of the reference script).
TEST(BivariateNormalLegendre, AgreesWithMpmathWhereTheExponentTurnsCancelsOrUnderflows) {
  checkAgainst("bivariate_normal_mpmath_cases.csv", 4);
}

TEST(BivariateNormalLegendre, AgreesWithTheOwenTEvaluationAwayFromTheTails) {
  // The Owen's T evaluation is good to about 8e-13 relative for probabilities above 1e-4 (its
  // formula subtracts terms up to Phi(min(x, y)) from each other: mpmath shows 7.6e-13 at
  // x = -3, y = 0.1, rho = -0.41), so the two agree to 1e-12 there. Below it loses digits
  // (2e-7 relative at x = y = -6, rho = 0.08; 0 for 2.2e-37 at x = -5.7, y = -7.55,
  // rho = -0.43; 0 at x = y = -3, rho = -0.99): the tails are checked against mpmath above.
  double worst = 0;
  for (double x = -3; x <= 3; x += 0.23)
    for (double y = -3; y <= 3; y += 0.31)
      for (double rho = -0.99; rho < 1; rho += 0.0825) {
        int32_t a = -7, b = -7;
        const double fast = dstBivariateNormalCdfLegendre(x, y, rho, &a);
        const double reference = dstBivariateNormalCdf(x, y, rho, &b);
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, 0);
        if (reference < 1e-4) continue;
        const double e = std::fabs(fast - reference) / reference;
        EXPECT_LE(e, 1e-12) << x << " " << y << " " << rho;
        worst = std::max(worst, e);
      }
  std::cout << "largest relative difference from the Owen's T evaluation " << worst << "\n";
}

TEST(BivariateNormalLegendre, ArgumentErrorsAndClosedFormsAsTheOwenTEvaluation) {
  int32_t status = 0;
  EXPECT_EQ(dstBivariateNormalCdfLegendre(0.2, 0.3, 1.0000001, &status), -1);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(dstBivariateNormalCdfLegendre(0.2, 0.3, std::nan(""), &status), -1);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(rtIsMissing(dstBivariateNormalCdfLegendre(std::nan(""), 0.3, 0.5, &status)));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(dstBivariateNormalCdfLegendre(0.2, 0.9, 1, &status), ivlNormalCdf(0.2));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(dstBivariateNormalCdfLegendre(0.7, -0.7, -1, &status), 0);
  EXPECT_EQ(status, 0);
  // rho = 0: the product (the rule's integral is empty).
  EXPECT_EQ(dstBivariateNormalCdfLegendre(0.3, 1.1, 0, &status),
            ivlNormalCdf(0.3) * ivlNormalCdf(1.1));
  // x = y = 0: 1/4 + asin(rho) / (2 pi).
  for (double rho : {-0.95, -0.5, 0.2, 0.5, 0.93})
    EXPECT_NEAR(dstBivariateNormalCdfLegendre(0, 0, rho, &status),
                0.25 + std::asin(rho) / (2 * M_PI), 2e-16)
        << rho;
  // A null status pointer is allowed.
  EXPECT_NEAR(dstBivariateNormalCdfLegendre(0, 0, 0.5, nullptr), 1.0 / 3, 1e-16);
}

}  // namespace
