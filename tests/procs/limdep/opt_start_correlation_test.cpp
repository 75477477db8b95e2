// The repair of correlation matrices that are not positive definite against numpy
// (opt_start_correlation_reference.py, which gives each repaired matrix and its eigenvalues):
// a start that is singular after the shrink to diagonal dominance, one that is definite after
// it, four equations, a definite matrix left alone and a missing value left alone.
#include "procs/limdep/estimation/start_correlation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace limdep {
namespace {

TEST(LdvStartCorrelationTest, RepairsMatricesThatAreNotPositiveDefinite) {
  struct Case {
    const char* name;
    int32_t d;
    std::vector<double> start, repaired;  // packed by rows, lower triangle
  };
  const Case cases[] = {
      // Eigenvalues -0.8, 1.9, 1.9; the shrink gives 0.5, 0.5, -0.5 with eigenvalues 0, 1.5,
      // 1.5, and the further shrink 0.495, 0.495, -0.495 with 0.01, 1.495, 1.495.
      {"singular after the shrink",
       3,
       {1, 0.9, 1, 0.9, -0.9, 1},
       {1.0, 0.495, 1.0, 0.495, -0.495, 1.0}},
      // Eigenvalues -0.1316, 0.7, 2.4316; after the shrink 0.3713, 0.8333, 1.7953.
      {"definite after the shrink",
       3,
       {1, 0.9, 1, 0.9, 0.3, 1},
       {1.0, 0.5, 1.0, 0.5, 0.16666666666666666, 1.0}},
      // Eigenvalues -0.2347, 0.0611, 1.6330, 2.5406; after the shrink 0.4121 and above.
      {"four equations",
       4,
       {1, 0.8, 1, 0.6, 0.9, 1, -0.7, 0.2, 0.5, 1},
       {1.0, 0.380952380952381, 1.0, 0.2857142857142857, 0.4285714285714286, 1.0,
        -0.3333333333333333, 0.09523809523809525, 0.2380952380952381, 1.0}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(ldvCorrelationPositiveDefinite(c.d, c.start)) << c.name;
    std::vector<double> m = c.start;
    EXPECT_TRUE(ldvRepairCorrelationMatrix(c.d, m)) << c.name;
    ASSERT_EQ(m.size(), c.repaired.size());
    for (size_t k = 0; k < m.size(); ++k) EXPECT_NEAR(m[k], c.repaired[k], 1e-15) << c.name << k;
    EXPECT_TRUE(ldvCorrelationPositiveDefinite(c.d, m)) << c.name;
  }
}

TEST(LdvStartCorrelationTest, LeavesDefiniteOrMissingValuesAlone) {
  // Eigenvalues 0.0652, 1.4, 1.5348: positive definite.
  const std::vector<double> definite = {1, 0.5, 1, 0.5, -0.4, 1};
  std::vector<double> m = definite;
  EXPECT_TRUE(ldvCorrelationPositiveDefinite(3, m));
  EXPECT_FALSE(ldvRepairCorrelationMatrix(3, m));
  EXPECT_EQ(m, definite);
  // A value that is not a number cannot be repaired; the fit that reads it fails on its own.
  const std::vector<double> missing = {1, 0.9, 1, NAN, -0.9, 1};
  m = missing;
  EXPECT_FALSE(ldvRepairCorrelationMatrix(3, m));
  EXPECT_EQ(m[1], 0.9);
  EXPECT_TRUE(std::isnan(m[3]));
}

}  // namespace
}  // namespace limdep
