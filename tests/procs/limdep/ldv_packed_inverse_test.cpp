// The in-place inverse of a packed lower-triangular matrix against numpy
// (ldv_packed_inverse_reference.py): the whole 6 x 6 inverse, and with a pivot at its tolerance
// skipped, the inverse of the matrix without that row and column in the other rows and columns.
#include <gtest/gtest.h>

#include <vector>

#include "procs/limdep/ldv_sweep_kernels.h"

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
  for (int i = 2; i < 6; ++i) EXPECT_EQ(at(i, 2), 0) << i;  // its column below the diagonal
}

}  // namespace
}  // namespace limdep
