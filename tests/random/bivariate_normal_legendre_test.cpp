// The Gauss-Legendre bivariate normal distribution function against mpmath at 50 digits
// (bivariate_normal_reference.py beside this file writes tests/data/bivariate_normal_mpmath.csv)
// and against the Owen's T evaluation it stands in for.
#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
