// Tests of the design services' kernels against hand-computed values: the self-inverse sweep
// (every pivot of a matrix gives minus its inverse, one pivot the regression quantities,
// sweeping twice restores), the Cholesky row and the inverse of a lower-triangular factor.
#include "procs/limdep/design/sweep_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using limdep::ldvDesignKernels;
using limdep::ldvInvertLowerTriangle;
using limdep::ldvSweepPivot;

void expectPacked(const std::vector<double>& got, const std::vector<double>& want,
                  const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-14) << what << i;
}

TEST(LdvSweepKernels, SweepGivesMinusTheInverseAndRegressionQuantities) {
  // A = [4 2 0; 2 3 1; 0 1 2], det 12, inverse (adjugate / 12) = [5 -4 2; -4 8 -4; 2 -4 8] / 12.
  std::vector<double> a = {4, 2, 3, 0, 1, 2};
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(ldvSweepPivot(a.data(), 3, k, 1e-12), 1);
  expectPacked(a, {-5 / 12., 4 / 12., -8 / 12., -2 / 12., 4 / 12., -8 / 12.}, "all pivots");
  // Sweeping them back restores A.
  for (int32_t k = 2; k >= 0; --k) EXPECT_EQ(ldvSweepPivot(a.data(), 3, k, 1e-12), 1);
  expectPacked(a, {4, 2, 3, 0, 1, 2}, "swept back");
  // One pivot of [d b; b c]: -1/d, the coefficient b/d, the residual c - b^2/d; the pivot in
  // the second row gives the coefficient left of the diagonal with the same sign.
  std::vector<double> first = {4, 2, 3};
  EXPECT_EQ(ldvSweepPivot(first.data(), 2, 0, 0), 1);
  expectPacked(first, {-0.25, 0.5, 2}, "first pivot");
  std::vector<double> second = {3, 2, 4};
  EXPECT_EQ(ldvSweepPivot(second.data(), 2, 1, 0), 1);
  expectPacked(second, {2, 0.5, -0.25}, "second pivot");
}

TEST(LdvSweepKernels, SweepRefusesSmallOrUndefinedPivots) {
  struct Case {
    double pivot, tolerance;
    int32_t swept;
  };
  // The test is on magnitudes: a negative pivot sweeps, a negative tolerance counts as |t|.
  const Case cases[] = {{1e-9, 1e-8, 0}, {1e-8, 1e-8, 0}, {-2, 1e-8, 1},
                        {0.5, -1, 0},    {0, 0, 0},       {std::nan(""), 0, 0}};
  for (const Case& c : cases) {
    std::vector<double> m = {c.pivot, 1, 5};
    const std::vector<double> before = m;
    EXPECT_EQ(ldvSweepPivot(m.data(), 2, 0, c.tolerance), c.swept) << c.pivot;
    if (c.swept == 0)
      for (size_t i = 0; i < m.size(); ++i)
        EXPECT_TRUE(m[i] == before[i] || (std::isnan(m[i]) && std::isnan(before[i])));
    else
      expectPacked(m, {-1 / c.pivot, 1 / c.pivot, 5 - 1 / c.pivot}, "negative pivot");
  }
  std::vector<double> m = {1, 0, 1};
  EXPECT_EQ(ldvSweepPivot(m.data(), 2, 2, 0), 0);
  EXPECT_EQ(ldvSweepPivot(m.data(), 2, -1, 0), 0);
}

TEST(LdvSweepKernels, CholeskyRowsFactorTheMatrix) {
  // A = [4 2 0; 2 3 1; 0 1 2] = L L' with L = [2; 1 sqrt2; 0 1/sqrt2 sqrt(3/2)].
  std::vector<double> a = {4, 2, 3, 0, 1, 2};
  const DesignKernels kernels = ldvDesignKernels();
  const double residuals[] = {4, 2, 1.5};
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_NEAR(kernels.choleskyRow(i, a.data(), 1e-12), residuals[i], 1e-14);
  expectPacked(a, {2, 1, std::sqrt(2.), 0, 1 / std::sqrt(2.), std::sqrt(1.5)}, "factor");
  // A dependent row: [1 1; 1 1] leaves residual 0 and a zero diagonal.
  std::vector<double> d = {1, 1, 1};
  kernels.choleskyRow(0, d.data(), 1e-12);
  EXPECT_NEAR(kernels.choleskyRow(1, d.data(), 1e-12), 0, 1e-15);
  EXPECT_EQ(d[2], 0);
}

TEST(LdvSweepKernels, LowerTriangleInverse) {
  // L = [2; 1 4; 3 5 6]: the inverse by forward substitution is
  // [1/2; -1/8 1/4; -7/48 -5/24 1/6].
  std::vector<double> l = {2, 1, 4, 3, 5, 6};
  std::vector<double> work(3);
  ldvInvertLowerTriangle(l.data(), 3, work.data(), 1e-9);
  expectPacked(l, {0.5, -1 / 8., 0.25, -7 / 48., -5 / 24., 1 / 6.}, "inverse");
  // Only the leading rows: the third row stays the factor's.
  std::vector<double> lead = {2, 1, 4, 3, 5, 6};
  ldvInvertLowerTriangle(lead.data(), 2, work.data(), 1e-9);
  expectPacked(lead, {0.5, -1 / 8., 0.25, 3, 5, 6}, "two rows");
  // A zero diagonal is skipped: its column below becomes 0, the diagonal stays 0 and its row
  // holds L(1,0) / L(0,0) = 1/2; the rest is the inverse of [2; 3 6] = [1/2; -1/4 1/6].
  std::vector<double> singular = {2, 1, 0, 3, 5, 6};
  ldvInvertLowerTriangle(singular.data(), 3, work.data(), 1e-9);
  expectPacked(singular, {0.5, 0.5, 0, -0.25, 0, 1 / 6.}, "singular row");
}

}  // namespace
