// The in-place inverse of a packed lower-triangular matrix against numpy
// (ldv_packed_inverse_reference.py): the whole 6 x 6 inverse, its leading 4 x 4 block, and with
// a pivot at its tolerance skipped, the inverse of the matrix without that row and column in the
// other rows and columns, the skipped row partly reduced and its diagonal kept.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "procs/limdep/design/sweep_kernels.h"

namespace limdep {
namespace {

const std::vector<double> kFactor = {1.5, -0.7, 2.25, 0.3, 1.1, 0.5, 2.0, -0.4, 0.6, 3.1, -1.2,
                                     0.9, -2.2, 0.5, 1.25, 0.4, 0.35, 1.7, -0.9, 0.15, 0.6};

TEST(LdvPackedInverseTest, AgreesWithNumpy) {
  const std::vector<double> inverse = {
      0.6666666666666666,  0.20740740740740743, 0.4444444444444445,  -0.8562962962962963,
      -0.9777777777777777, 1.9999999999999996,  -0.237610513739546,  0.2465949820788531,
      -0.38709677419354843, 0.3225806451612903, -0.9213706093189968, -2.1395268817204305,
      3.6748387096774198,  -0.1290322580645158, 0.8,                 1.734667622461171,
      3.4158853046594984,  -7.166021505376343,  0.516129032258064,   -0.2,
      1.666666666666667};
  std::vector<double> m = kFactor, work(6);
  ldvInvertLowerTriangle(m.data(), 6, work.data(), 1e-12);
  for (size_t i = 0; i < m.size(); ++i) EXPECT_NEAR(m[i], inverse[i], 1e-13) << i;
}

TEST(LdvPackedInverseTest, SkippedPivotLeavesTheInverseOfTheRest) {
  // numpy: inv(L[keep, keep]) with keep = 0, 1, 3, 4, 5, packed.
  const std::vector<double> reduced = {
      0.6666666666666666, 0.2074074074074074, 0.4444444444444445, -0.4033452807646356,
      0.057347670250896064, 0.3225806451612903, 0.652004778972521, -0.3429390681003585,
      -0.1290322580645162, 0.8, -1.3334512146555157, -0.08750298685782551, 0.5161290322580646,
      -0.2, 1.6666666666666667};
  std::vector<double> m = kFactor, work(6);
  // The pivot of row 2 is 0.5 (the others are larger): a tolerance of exactly 0.5 skips it.
  ldvInvertLowerTriangle(m.data(), 6, work.data(), 0.5);
  const int keep[] = {0, 1, 3, 4, 5};
  const auto at = [&m](int i, int j) { return m[static_cast<size_t>(i * (i + 1) / 2 + j)]; };
  size_t k = 0;
  for (int a = 0; a < 5; ++a)
    for (int b = 0; b <= a; ++b, ++k) EXPECT_NEAR(at(keep[a], keep[b]), reduced[k], 1e-13);
  for (int i = 3; i < 6; ++i) EXPECT_EQ(at(i, 2), 0) << i;  // its column below the diagonal
  // Its diagonal keeps its value and its row holds L(2, 0..1) inv(L[0:2, 0:2]) (numpy), the
  // row of the inverse before the factor -1/L(2,2).
  EXPECT_EQ(at(2, 2), 0.5);
  EXPECT_NEAR(at(2, 0), 0.4281481481481481, 1e-14);
  EXPECT_NEAR(at(2, 1), 0.48888888888888893, 1e-14);
}

TEST(LdvPackedInverseTest, LeadingBlocksAndDegenerateOrders) {
  // The leading 4 x 4 block of the 6 x 6 factor: its inverse (numpy, inv(L[:4, :4])); the rows
  // from 4 on are left as they are.
  const std::vector<double> leading = {0.6666666666666667,   0.20740740740740743,
                                       0.4444444444444445,   -0.8562962962962966,
                                       -0.9777777777777777,  2.0,
                                       -0.23761051373954598, 0.24659498207885305,
                                       -0.3870967741935483,  0.3225806451612903};
  std::vector<double> m = kFactor, work(6);
  ldvInvertLowerTriangle(m.data(), 4, work.data(), 1e-12);
  for (size_t i = 0; i < leading.size(); ++i) EXPECT_NEAR(m[i], leading[i], 1e-13) << i;
  for (size_t i = leading.size(); i < m.size(); ++i) EXPECT_EQ(m[i], kFactor[i]) << i;

  // Order 0 changes nothing; order 1 inverts the pivot above the tolerance and leaves one at it.
  const struct {
    int32_t order;
    double pivot, tolerance, result;
  } cases[] = {{0, 4.0, 0.0, 4.0}, {1, 4.0, 0.0, 0.25}, {1, 4.0, 4.0, 4.0}, {1, -4.0, 1.0, -0.25}};
  for (const auto& c : cases) {
    double cell[2] = {c.pivot, 7.0};
    ldvInvertLowerTriangle(cell, c.order, work.data(), c.tolerance);
    EXPECT_EQ(cell[0], c.result) << c.order << " " << c.pivot << " " << c.tolerance;
    EXPECT_EQ(cell[1], 7.0);
  }

  // A pivot that is not a number is inverted, not skipped: the NaN reaches its row.
  std::vector<double> nan = kFactor;
  nan[5] = std::numeric_limits<double>::quiet_NaN();  // L(2,2)
  ldvInvertLowerTriangle(nan.data(), 6, work.data(), 0.5);
  EXPECT_TRUE(std::isnan(nan[5]));
  EXPECT_TRUE(std::isnan(nan[3]));
}

}  // namespace
}  // namespace limdep
