// Tests of the singular value decomposition: fixed matrices against numpy 1.24 (LAPACK gesdd /
// syevd) with our sign rule applied to numpy's factors, reconstruction and orthonormality of
// random and rank-deficient matrices, the sign and order normalisation, and the statuses.
#include "statespace/svd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "runtime/missing.h"

namespace {

struct Decomposition {
  int32_t status;
  std::vector<double> U, V, w;
};

// Decomposes a copy of the m by n matrix A into separate U and V.
Decomposition decompose(std::vector<double> A, int32_t m, int32_t n) {
  Decomposition d{
      0, {}, std::vector<double>(static_cast<size_t>(n) * n, -7.0), std::vector<double>(n, -7.0)};
  std::vector<double> e(n);
  d.status = ssnLeastSquaresSolve(m, n, A.data(), d.V.data(), d.w.data(), e.data());
  d.U = std::move(A);
  return d;
}

// max |A - U diag(w) V'| over the entries, relative to the largest singular value.
double reconstructionError(const std::vector<double>& A, const Decomposition& d, int32_t m,
                           int32_t n) {
  double worst = 0.0;
  for (int32_t r = 0; r < m; ++r) {
    for (int32_t c = 0; c < n; ++c) {
      long double sum = 0.0L;
      for (int32_t k = 0; k < n; ++k) {
        sum += static_cast<long double>(d.U[r * n + k]) * d.w[k] * d.V[c * n + k];
      }
      worst = std::max(worst, static_cast<double>(fabsl(sum - A[r * n + c])));
    }
  }
  return d.w[0] > 0.0 ? worst / d.w[0] : worst;
}

// max |Q'Q - I| for the columns of a rows by n matrix Q.
double orthonormalityError(const std::vector<double>& Q, int32_t rows, int32_t n) {
  double worst = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      long double sum = 0.0L;
      for (int32_t r = 0; r < rows; ++r)
        sum += static_cast<long double>(Q[r * n + i]) * Q[r * n + j];
      worst = std::max(worst, static_cast<double>(fabsl(sum - (i == j ? 1.0L : 0.0L))));
    }
  }
  return worst;
}

// The sign rule: the entries of U's and V's column sum to a positive value, or (when the sum is
// below 1.053671212772351e-8) the first dominant entry is positive.
bool signRuleHolds(const Decomposition& d, int32_t m, int32_t n, int32_t i, bool hasU) {
  double sum = 0.0;
  std::vector<double> entries;
  if (hasU) {
    for (int32_t r = 0; r < m; ++r) entries.push_back(d.U[r * n + i]);
  }
  for (int32_t r = 0; r < n; ++r) entries.push_back(d.V[r * n + i]);
  for (const double v : entries) sum += v;
  if (std::fabs(sum) >= 1.053671212772351e-8) return sum > 0.0;
  double largest = 0.0;
  double dominant = 0.0;
  for (const double v : entries) {
    if (std::fabs(v) > largest + 1.053671212772351e-8) {
      largest = std::fabs(v);
      dominant = v;
    }
  }
  return dominant >= 0.0;
}

std::vector<double> randomMatrix(int32_t m, int32_t n, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<double> A(static_cast<size_t>(m) * n);
  for (double& v : A) v = normal(random);
  return A;
}

// numpy.linalg.svd of this 4 by 3 matrix, columns signed by our rule.
TEST(Svd, AgreesWithNumpyOnAFixedMatrix) {
  const std::vector<double> A = {2, -1, 0.5, 1, 3, -2, 0, 1, 4, -1.5, 0.25, 1};
  const Decomposition d = decompose(A, 4, 3);
  ASSERT_EQ(d.status, kSsnSvdOk);
  const double w[] = {4.708430746285777, 3.2542289528693824, 2.608289445160835};
  const double U[] = {0.07361013290452362, -0.2527819867564111, 0.8090581971601699,
                      -0.57607665264628,   0.7778832163236931,  0.1857605017337794,
                      0.7753690671483108,  0.5606750167462864,  0.22448311133161594,
                      0.24803235337188262, 0.12900579262164824, -0.5104166947998742};
  const double V[] = {-0.1701001798798563,  0.02421788848289491, 0.9851291401041135,
                      -0.20483744740493304, 0.9769927521005622,  -0.05938671975787341,
                      0.9639022507212394,   0.21189303013643224, 0.161225912415248};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(d.w[i], w[i], 1e-14) << i;
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(d.U[i], U[i], 1e-14) << i;
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(d.V[i], V[i], 1e-14) << i;
}

// Random square and tall matrices: A = U diag(w) V' with orthonormal columns, w decreasing and
// non-negative, every pair signed by the rule. The rounding of the reflections and rotations
// grows with the order: measured up to 7.8e-15 at order 40, held to 2e-15 + 2.5e-16 n.
TEST(Svd, ReconstructsRandomMatrices) {
  struct Shape {
    int32_t m, n;
  };
  uint64_t seed = 1;
  for (const Shape shape :
       {Shape{1, 1}, Shape{2, 2}, Shape{3, 3}, Shape{5, 5}, Shape{8, 8}, Shape{12, 12},
        Shape{20, 20}, Shape{40, 40}, Shape{7, 3}, Shape{30, 11}, Shape{9, 1}}) {
    for (int trial = 0; trial < 4; ++trial) {
      const int32_t m = shape.m;
      const int32_t n = shape.n;
      const std::vector<double> A = randomMatrix(m, n, seed++);
      const Decomposition d = decompose(A, m, n);
      ASSERT_EQ(d.status, kSsnSvdOk) << m << "x" << n;
      const double bound = 2e-15 + 2.5e-16 * m;
      EXPECT_LE(reconstructionError(A, d, m, n), bound) << m << "x" << n;
      EXPECT_LE(orthonormalityError(d.U, m, n), bound) << m << "x" << n;
      EXPECT_LE(orthonormalityError(d.V, n, n), bound) << m << "x" << n;
      for (int32_t i = 0; i < n; ++i) {
        EXPECT_GE(d.w[i], 0.0);
        if (i > 0) {
          EXPECT_LE(d.w[i], d.w[i - 1]);
        }
        EXPECT_TRUE(signRuleHolds(d, m, n, i, true)) << m << "x" << n << " column " << i;
      }
    }
  }
}

// A 10 by 10 matrix of rank 4 (a product of 10 by 4 and 4 by 10 factors): six singular values
// at rounding level, the factors still orthonormal, the reconstruction exact to rounding.
TEST(Svd, RankDeficientMatrices) {
  for (const int32_t rank : {0, 1, 4, 9}) {
    const int32_t n = 10;
    const std::vector<double> left = randomMatrix(n, std::max(rank, 1), 100 + rank);
    const std::vector<double> right = randomMatrix(std::max(rank, 1), n, 200 + rank);
    std::vector<double> A(n * n, 0.0);
    for (int32_t r = 0; r < n; ++r) {
      for (int32_t c = 0; c < n; ++c) {
        for (int32_t k = 0; k < rank; ++k) A[r * n + c] += left[r * rank + k] * right[k * n + c];
      }
    }
    const Decomposition d = decompose(A, n, n);
    ASSERT_EQ(d.status, kSsnSvdOk) << rank;
    EXPECT_LE(reconstructionError(A, d, n, n), 4e-15) << rank;
    EXPECT_LE(orthonormalityError(d.U, n, n), 4e-15) << rank;
    EXPECT_LE(orthonormalityError(d.V, n, n), 4e-15) << rank;
    for (int32_t i = rank; i < n; ++i) EXPECT_LE(d.w[i], 1e-14 * std::max(d.w[0], 1.0)) << rank;
    if (rank > 0) {
      EXPECT_GT(d.w[rank - 1], 1e-3 * d.w[0]);
    }
  }
}

// diag(1, -3, 2): w = (3, 2, 1); for 3 the columns of U and V are +e2 and -e2 (their sum is 0,
// so the dominant entry, met first in U, fixes the sign).
TEST(Svd, SignAndOrderOfADiagonalMatrix) {
  const Decomposition d = decompose({1, 0, 0, 0, -3, 0, 0, 0, 2}, 3, 3);
  ASSERT_EQ(d.status, kSsnSvdOk);
  EXPECT_EQ(d.w, (std::vector<double>{3, 2, 1}));
  EXPECT_EQ(d.U, (std::vector<double>{0, 0, 1, 1, 0, 0, 0, 1, 0}));
  EXPECT_EQ(d.V, (std::vector<double>{0, 0, 1, -1, 0, 0, 0, 1, 0}));

  // diag(1, 1, 2) leaves the diagonalisation as w = (1, 1, 2): the sort exchanges the first and
  // third values with their columns and never the two equal ones.
  const Decomposition e = decompose({1, 0, 0, 0, 1, 0, 0, 0, 2}, 3, 3);
  ASSERT_EQ(e.status, kSsnSvdOk);
  EXPECT_EQ(e.w, (std::vector<double>{2, 1, 1}));
  EXPECT_EQ(e.U, (std::vector<double>{0, 0, 1, 0, 1, 0, 1, 0, 0}));
  EXPECT_EQ(e.V, e.U);
}

TEST(Svd, ZeroMatrixGivesIdentityFactors) {
  const Decomposition d = decompose(std::vector<double>(16, 0.0), 4, 4);
  ASSERT_EQ(d.status, kSsnSvdOk);
  EXPECT_EQ(d.w, std::vector<double>(4, 0.0));
  std::vector<double> identity(16, 0.0);
  for (int i = 0; i < 4; ++i) identity[i * 5] = 1.0;
  EXPECT_EQ(d.U, identity);
  EXPECT_EQ(d.V, identity);

  std::vector<double> A(9, 0.0);
  std::vector<double> w(3);
  std::vector<double> e(3);
  EXPECT_EQ(ssnSvdBidiagonalize(true, 3, 3, A.data(), nullptr, w.data(), e.data()), 0.0);
}

// A symmetric positive definite matrix passed with V = A: its eigenvalues (numpy.linalg.eigh)
// in decreasing order and its eigenvectors in A, each with a positive sum of entries.
TEST(Svd, SymmetricMatrixWithVInPlace) {
  std::vector<double> S = {4, 1, 0.5, 1, 3, -0.2, 0.5, -0.2, 2};
  std::vector<double> w(3);
  std::vector<double> e(3);
  ASSERT_EQ(ssnLeastSquaresSolve(3, 3, S.data(), S.data(), w.data(), e.data()), kSsnSvdOk);
  const double values[] = {4.65783843221636, 2.649284505646261, 1.6928770621373783};
  const double vectors[] = {0.8562564618331201,  0.3733124124320823,  -0.35701920717682045,
                            0.501610606181271,   -0.7659465678268953, 0.4021351203273057,
                            0.12333560449231266, 0.5234154162406166,  0.8431041636157288};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(w[i], values[i], 1e-14);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(S[i], vectors[i], 1e-14) << i;
}

// Entries of U and V of magnitude at most n 1.11e-14 come back as exact zeros: a block-diagonal
// matrix whose blocks mix only within themselves.
TEST(Svd, TinyEntriesAreCleaned) {
  const std::vector<double> A = {3, 1, 0, 0, 1, 2, 0, 0, 0, 0, 5, 2, 0, 0, 2, 1};
  const Decomposition d = decompose(A, 4, 4);
  ASSERT_EQ(d.status, kSsnSvdOk);
  for (const std::vector<double>* M : {&d.U, &d.V}) {
    for (const double v : *M) EXPECT_TRUE(v == 0.0 || std::fabs(v) > 4 * 1.11e-14) << v;
  }
  // The blocks do not mix: each column lives in rows 0-1 or rows 2-3 only.
  for (int32_t k = 0; k < 4; ++k) {
    const bool top = d.V[0 * 4 + k] != 0.0 || d.V[1 * 4 + k] != 0.0;
    const bool bottom = d.V[2 * 4 + k] != 0.0 || d.V[3 * 4 + k] != 0.0;
    EXPECT_NE(top, bottom) << k;
  }
  EXPECT_LE(reconstructionError(A, d, 4, 4), 4e-15);
}

TEST(Svd, BadArgumentsAndNonConvergence) {
  std::vector<double> A = {1, 2, 3, 4};
  std::vector<double> V(4);
  std::vector<double> w(2, 9.0);
  std::vector<double> e(2);
  const std::vector<double> before = A;
  EXPECT_EQ(ssnLeastSquaresSolve(1, 2, A.data(), V.data(), w.data(), e.data()),
            kSsnSvdBadArguments);  // m < n
  EXPECT_EQ(ssnLeastSquaresSolve(2, 0, A.data(), V.data(), w.data(), e.data()),
            kSsnSvdBadArguments);
  EXPECT_EQ(ssnLeastSquaresSolve(2, 2, nullptr, V.data(), w.data(), e.data()), kSsnSvdBadArguments);
  for (const double bad : {std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(), kRtMissing, 1e200}) {
    A[3] = bad;
    EXPECT_EQ(ssnLeastSquaresSolve(2, 2, A.data(), V.data(), w.data(), e.data()),
              kSsnSvdBadArguments);
    EXPECT_EQ(w, std::vector<double>(2, 9.0));
  }
  A = before;

  // A bidiagonal form that can never converge (a NaN superdiagonal) stops at the sweep cap
  // with -(k + 1) for the value it was working on.
  std::vector<double> diagonal = {1.0, 2.0, 3.0};
  std::vector<double> superdiagonal = {0.0, std::numeric_limits<double>::quiet_NaN(), 0.5};
  std::vector<double> identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(ssnSvdDiagonalize(false, 3, 3, identity.data(), identity.data(), diagonal.data(),
                              superdiagonal.data(), 4.0),
            -3);
}

}  // namespace
