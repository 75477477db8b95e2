// Packed symmetric eigen kernels: eigenvalues against numpy.linalg.eigvalsh, eigenvectors by
// their residual A v - lambda v, the split of a diagonal matrix, descending order, the cap on
// what bisection stores, and the symmetric row product.
#include "diagnose/packed_eigen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "interval/packed_index.h"

namespace {

// Packed lower triangle of the symmetric 4-by-4 matrix
// [[4, 1, .5, 0], [1, 3, .2, .1], [.5, .2, 2, .3], [0, .1, .3, 1]]; its eigenvalues from
// numpy.linalg.eigvalsh: 0.90667017, 1.96931302, 2.3992643, 4.7247525.
const std::vector<double> kMatrix = {4, 1, 3, 0.5, 0.2, 2, 0, 0.1, 0.3, 1};
const double kEigenvalues[4] = {0.90667017, 1.96931302, 2.3992643, 4.7247525};

double residual(const std::vector<double>& packed, int32_t n, double lambda, const double* v) {
  double worst = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    double sum = -lambda * v[i];
    for (int32_t j = 0; j < n; ++j) sum += packed[ivlPackedIndex(i, j)] * v[j];
    worst = std::max(worst, std::fabs(sum));
  }
  return worst;
}

TEST(DiagnosePackedEigen, SmallestEigenpair) {
  std::vector<double> a = kMatrix;
  std::vector<double> block(12), work(20), vector(4);
  double lambda = 0.0;
  int32_t tag = 0;
  dgsPackedTridiagonalize(4, a.data(), block.data());
  ASSERT_EQ(dgsTridiagBisection(4, -1, 0.0, block.data(), &lambda, &tag, work.data()), 1);
  EXPECT_NEAR(lambda, kEigenvalues[0], 1e-8);
  EXPECT_EQ(tag, 1);
  EXPECT_EQ(
      dgsTridiagInverseIteration(4, 1, block.data(), &lambda, &tag, vector.data(), work.data()), 0);
  dgsPackedBackTransform(4, 1, a.data(), vector.data());
  double norm = 0.0;
  for (double v : vector) norm += v * v;
  EXPECT_NEAR(norm, 1.0, 1e-12);
  EXPECT_LT(residual(kMatrix, 4, lambda, vector.data()), 1e-9);
}

TEST(DiagnosePackedEigen, LargestTwoDescending) {
  std::vector<double> a = kMatrix;
  std::vector<double> block(12), work(20), vectors(8);
  double lambda[2];
  int32_t tags[2];
  dgsPackedTridiagonalize(4, a.data(), block.data());
  ASSERT_EQ(dgsTridiagBisection(4, 2, 0.0, block.data(), lambda, tags, work.data()), 2);
  EXPECT_NEAR(lambda[0], kEigenvalues[3], 1e-8);
  EXPECT_NEAR(lambda[1], kEigenvalues[2], 1e-8);
  EXPECT_EQ(block[8], 2.0);  // e2_0 flags the descending order
  EXPECT_EQ(
      dgsTridiagInverseIteration(4, 2, block.data(), lambda, tags, vectors.data(), work.data()), 0);
  dgsPackedBackTransform(4, 2, a.data(), vectors.data());
  EXPECT_LT(residual(kMatrix, 4, lambda[0], vectors.data()), 1e-9);
  EXPECT_LT(residual(kMatrix, 4, lambda[1], vectors.data() + 4), 1e-9);
}

TEST(DiagnosePackedEigen, DiagonalMatrixSplitsIntoBlocks) {
  std::vector<double> a = {3, 0, 0.5, 0, 0, 2};
  std::vector<double> block(9), work(15), vector(3);
  dgsPackedTridiagonalize(3, a.data(), block.data());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(block[3 + i], 0.0);
    EXPECT_EQ(block[6 + i], 0.0);
  }
  EXPECT_EQ(block[0], 3.0);
  EXPECT_EQ(block[1], 0.5);
  EXPECT_EQ(block[2], 2.0);
  double lambda = 0.0;
  int32_t tag = 0;
  ASSERT_EQ(dgsTridiagBisection(3, -1, 0.0, block.data(), &lambda, &tag, work.data()), 1);
  EXPECT_EQ(lambda, 0.5);
  EXPECT_EQ(tag, 2);
  dgsTridiagInverseIteration(3, 1, block.data(), &lambda, &tag, vector.data(), work.data());
  dgsPackedBackTransform(3, 1, a.data(), vector.data());
  EXPECT_EQ(vector, (std::vector<double>{0.0, 1.0, 0.0}));
}

TEST(DiagnosePackedEigen, OrderTwoAndEqualEigenvalues) {
  // [[2, 1], [1, 2]] has eigenvalues 1 and 3.
  std::vector<double> a = {2, 1, 2};
  std::vector<double> block(6), work(10), vector(2);
  dgsPackedTridiagonalize(2, a.data(), block.data());
  double lambda = 0.0;
  int32_t tag = 0;
  ASSERT_EQ(dgsTridiagBisection(2, -1, 0.0, block.data(), &lambda, &tag, work.data()), 1);
  EXPECT_NEAR(lambda, 1.0, 1e-12);
  dgsTridiagInverseIteration(2, 1, block.data(), &lambda, &tag, vector.data(), work.data());
  dgsPackedBackTransform(2, 1, a.data(), vector.data());
  EXPECT_NEAR(std::fabs(vector[0]), std::sqrt(0.5), 1e-10);
  EXPECT_NEAR(vector[0], -vector[1], 1e-10);
  // The identity of order 3: every eigenvalue is 1, and the wanted range widens over all three;
  // only one is stored in room for one.
  std::vector<double> identity = {1, 0, 1, 0, 0, 1};
  std::vector<double> block3(9), work3(15);
  double values[2] = {-7.0, -7.0};
  int32_t tags[2] = {0, 0};
  dgsPackedTridiagonalize(3, identity.data(), block3.data());
  EXPECT_EQ(dgsTridiagBisection(3, -1, 0.0, block3.data(), values, tags, work3.data()), 1);
  EXPECT_EQ(values[0], 1.0);
  EXPECT_EQ(values[1], -7.0);
}

// (The Cholesky rows the SCAN statistics take are tested with the numeric library's factor.)
TEST(DiagnosePackedEigen, SymmetricRowProduct) {
  // The symmetric row product reads row j and then down column j.
  const std::vector<double> s = {1, 2, 3, 4, 5, 6};  // [[1, 2, 4], [2, 3, 5], [4, 5, 6]]
  const double u[3] = {1, 1, 1};
  EXPECT_EQ(dgsPackedSymRowDot(s.data() + 1, 1, u, 3), 10.0);
  EXPECT_EQ(dgsPackedSymRowDot(s.data() + 1, 1, u, 0), 0.0);
}

}  // namespace
