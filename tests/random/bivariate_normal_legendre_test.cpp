// The Gauss-Legendre bivariate normal distribution function against mpmath at 50 digits
// (bivariate_normal_reference.py beside this file writes tests/data/bivariate_normal_mpmath.csv)
// and against the Owen's T evaluation it stands in for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <fstream>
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

std::vector<Reference> readReference() {
  std::ifstream in(std::string(TM_TEST_DATA_DIR) + "/bivariate_normal_mpmath.csv");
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

// Relative error where the value is at least 1e-300; below that the values are compared
// absolutely (they are then zero to the likelihood's guard, which floors probabilities far above).
constexpr double kRelativeBound = 1e-14;
constexpr double kRelativeFloor = 1e-300;
constexpr double kAbsoluteBound = 1e-300;

double error(double got, double want) {
  if (std::fabs(want) >= kRelativeFloor) return std::fabs(got - want) / std::fabs(want);
  return std::fabs(got - want) <= kAbsoluteBound ? 0 : INFINITY;
}

TEST(BivariateNormalLegendre, AgreesWithMpmathOnTheTailsAndCorrelationsNearOne) {
  const std::vector<Reference> rows = readReference();
  ASSERT_GT(rows.size(), 1000u);
  double worst = 0;
  Reference worstAt{};
  for (const Reference& r : rows) {
    for (bool swap : {false, true}) {
      int32_t status = -7;
      const double got = swap ? dstBivariateNormalCdfLegendre(r.y, r.x, r.rho, &status)
                              : dstBivariateNormalCdfLegendre(r.x, r.y, r.rho, &status);
      EXPECT_EQ(status, 0) << r.x << " " << r.y << " " << r.rho;
      const double e = error(got, r.value);
      EXPECT_LE(e, kRelativeBound) << r.x << " " << r.y << " " << r.rho << ": " << got << " against "
                                   << r.value;
      if (e > worst) {
        worst = e;
        worstAt = r;
      }
    }
  }
  std::cout << "largest relative error " << worst << " at " << worstAt.x << " " << worstAt.y << " "
            << worstAt.rho << "\n";
}

TEST(BivariateNormalLegendre, AgreesWithTheOwenTEvaluationAwayFromTheTails) {
  // The Owen's T evaluation is itself good to about 1e-13 relative here (its formula subtracts
  // terms up to Phi(min(x, y)) from each other; mpmath shows 1e-13 at x = -2.6, y = -0.3,
  // rho = -0.4), so the two agree to 3e-13; the Gauss-Legendre one is checked to 1e-14 against
  // mpmath above.
  double worst = 0;
  for (double x = -6; x <= 6; x += 0.37)
    for (double y = -6; y <= 6; y += 0.53)
      for (double rho = -0.99; rho < 1; rho += 0.0825) {
        int32_t a = -7, b = -7;
        const double fast = dstBivariateNormalCdfLegendre(x, y, rho, &a);
        const double reference = dstBivariateNormalCdf(x, y, rho, &b);
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, 0);
        if (reference < 1e-300) {
          EXPECT_LE(fast, 1e-300) << x << " " << y << " " << rho;
          continue;
        }
        const double e = std::fabs(fast - reference) / reference;
        EXPECT_LE(e, 3e-13) << x << " " << y << " " << rho;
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
  EXPECT_EQ(dstBivariateNormalCdfLegendre(0.3, 1.1, 0, &status), ivlNormalCdf(0.3) * ivlNormalCdf(1.1));
  // x = y = 0: 1/4 + asin(rho) / (2 pi).
  for (double rho : {-0.95, -0.5, 0.2, 0.5, 0.93})
    EXPECT_NEAR(dstBivariateNormalCdfLegendre(0, 0, rho, &status), 0.25 + std::asin(rho) / (2 * M_PI),
                2e-16)
        << rho;
  // A null status pointer is allowed.
  EXPECT_NEAR(dstBivariateNormalCdfLegendre(0, 0, 0.5, nullptr), 1.0 / 3, 1e-16);
}

}  // namespace
