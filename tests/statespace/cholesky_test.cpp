// Tests of ssnCholesky, its row step ssnCholeskyRow and its caller-pivoted step
// ssnCholeskyPivotedStep: a table of matrices (positive definite, badly scaled, semi-definite,
// indefinite) under each policy for a pivot that fails (stop, zero column, keep a negative
// pivot, replace it by a ridge), with and without symmetric pivoting, then the dense storages
// (in place, upper triangle kept or cleared), the row step, the order of the sums against the
// outer-product form, the triangular solves with a factor, and the pivoted step.
//
// Reference values (numpy 1.x / scipy 1.x; the semi-definite and pivoted factors from LAPACK's
// pivoted Cholesky, the failed pivots in closed form):
//   import numpy as np; from scipy.linalg import lapack
//   S = np.array([[4,2,0,1],[2,5,1,0],[0,1,3,1],[1,0,1,6]], float)
//   np.linalg.cholesky(S)[np.tril_indices(4)]
//   np.linalg.cholesky(np.array([[1e4, .05], [.05, 1e-6]]))[np.tril_indices(2)]
//   P = np.array([[1,1,2],[1,5,3],[2,3,6]], float); lapack.dpstrf(P, lower=1)  # piv 3 2 1
//   Q = np.array([[4,2,2],[2,2,1],[2,1,1]], float); lapack.dpstrf(Q, lower=1, tol=1e-8)
//       # rank 2, L = [[2,0,0],[1,1,0],[1,0,0]]: the third pivot 1 - 1 - 0 = 0 exactly
//   Indefinite [[1,2],[2,1]]: l00 = 1, l10 = 2, second pivot 1 - 4 = -3.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "statespace/dense_algebra.h"

namespace {

const std::vector<double> kDefinite = {4, 2, 5, 0, 1, 3, 1, 0, 1, 6};
const std::vector<double> kDefiniteFactor = {
    2.0, 1.0, 2.0, 0.0, 0.5, 1.6583123951777, 0.5, -0.25, 0.6784005252999682, 2.2863229709016895};
const std::vector<double> kScaled = {1e4, 0.05, 1e-6};
const std::vector<double> kSemiDefinite = {4, 2, 2, 2, 1, 1};
const std::vector<double> kIndefinite = {1, 2, 1};
const std::vector<double> kForPivoting = {1, 1, 5, 2, 3, 6};

SsnCholeskyOptions policy(SsnFailedPivot onFailure, double absolute = 0.0, double relative = 0.0) {
  SsnCholeskyOptions o;
  o.onFailure = onFailure;
  o.absoluteTolerance = absolute;
  o.relativeTolerance = relative;
  return o;
}

struct Case {
  std::string name;
  std::vector<double> matrix;  // packed
  SsnCholeskyOptions options;
  int32_t failed;
  std::vector<double> factor;        // packed; NaN: not checked (left unfinished)
  std::vector<int32_t> permutation;  // with pivoting
};

TEST(CholeskyTest, PackedFactorsUnderEachPolicy) {
  const double unchecked = std::numeric_limits<double>::quiet_NaN();
  SsnCholeskyOptions keepNegative = policy(SsnFailedPivot::kZeroColumn, 1e-8);
  keepNegative.keepNegativePivots = true;
  SsnCholeskyOptions ridge = policy(SsnFailedPivot::kReplace, 1e-8);
  ridge.replacement = 0.25;
  SsnCholeskyOptions pivoted = policy(SsnFailedPivot::kZeroColumn, 1e-8);
  pivoted.pivoting = true;
  SsnCholeskyOptions finite = policy(SsnFailedPivot::kStop);
  finite.requireFinite = true;
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases = {
      {"definite", kDefinite, policy(SsnFailedPivot::kStop), 0, kDefiniteFactor, {}},
      // The second pivot 7.5e-7 fails an absolute test of 1e-3 but passes one relative to its
      // own variance 1e-6.
      {"scaled, relative",
       kScaled,
       policy(SsnFailedPivot::kStop, 0.0, 1e-12),
       0,
       {100.0, 5e-4, 8.660254037844387e-4},
       {}},
      {"scaled, absolute",
       kScaled,
       policy(SsnFailedPivot::kZeroColumn, 1e-3),
       1,
       {100.0, 5e-4, 0.0},
       {}},
      // The zero pivot of the semi-definite matrix: stop, or a zero column.
      {"semi-definite, stop",
       kSemiDefinite,
       policy(SsnFailedPivot::kStop, 1e-8),
       1,
       {2.0, 1.0, 1.0, 1.0, 0.0, unchecked},
       {}},
      {"semi-definite, zero column",
       kSemiDefinite,
       policy(SsnFailedPivot::kZeroColumn, 1e-8),
       1,
       {2.0, 1.0, 1.0, 1.0, 0.0, 0.0},
       {}},
      {"semi-definite, pivoted",
       kSemiDefinite,
       pivoted,
       1,
       {2.0, 1.0, 1.0, 1.0, 0.0, 0.0},
       {0, 1, 2}},
      // The indefinite matrix's second pivot -3 under each policy.
      {"indefinite, stop",
       kIndefinite,
       policy(SsnFailedPivot::kStop),
       1,
       {1.0, 2.0, unchecked},
       {}},
      {"indefinite, zero column",
       kIndefinite,
       policy(SsnFailedPivot::kZeroColumn, 1e-8),
       1,
       {1.0, 2.0, 0.0},
       {}},
      {"indefinite, negative kept", kIndefinite, keepNegative, 1, {1.0, 2.0, -3.0}, {}},
      {"indefinite, ridge", kIndefinite, ridge, 1, {1.0, 2.0, 0.5}, {}},
      // An infinite pivot passes unless finite pivots are asked for.
      {"infinite, accepted", {inf}, policy(SsnFailedPivot::kStop), 0, {inf}, {}},
      {"infinite, refused", {inf}, finite, 1, {unchecked}, {}},
      {"not a number", {std::nan("")}, policy(SsnFailedPivot::kZeroColumn, -1.0), 1, {0.0}, {}},
      // Pivoting takes 6, then the residual 3.5 of the second row before 1/3 of the first.
      {"pivoted order",
       kForPivoting,
       pivoted,
       0,
       {2.4494897427831779, 1.2247448713915892, 1.8708286933869707, 0.81649658092772615,
        -1.1868783374443499e-16, 0.57735026918962562},
       {2, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t n =
        static_cast<int32_t>(std::lround((std::sqrt(8.0 * c.matrix.size() + 1) - 1) / 2));
    std::vector<double> out(c.matrix.size(), -99.0);
    std::vector<int32_t> permutation(static_cast<size_t>(n), -1);
    EXPECT_EQ(ssnCholesky(c.matrix.data(), out.data(), n, c.options, permutation.data()), c.failed);
    for (size_t k = 0; k < c.factor.size(); ++k) {
      if (std::isnan(c.factor[k]) || out[k] == c.factor[k]) continue;
      EXPECT_NEAR(out[k], c.factor[k], 4e-16 * std::fmax(1.0, std::fabs(c.factor[k])))
          << "element " << k;
    }
    if (!c.permutation.empty()) {
      EXPECT_EQ(permutation, c.permutation);
    }
    // In place gives the same factor bit for bit.
    std::vector<double> inPlace = c.matrix;
    ssnCholesky(inPlace.data(), inPlace.data(), n, c.options, permutation.data());
    for (size_t k = 0; k < c.factor.size(); ++k) {
      if (std::isnan(c.factor[k])) continue;
      EXPECT_EQ(std::isnan(inPlace[k]) ? 0.0 : inPlace[k], std::isnan(out[k]) ? 0.0 : out[k]);
    }
  }
}

TEST(CholeskyTest, DenseStorages) {
  // The definite matrix in full; the factor dense, in place, with the upper triangle kept.
  std::vector<double> full(16);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j <= i; ++j) full[i * 4 + j] = full[j * 4 + i] = kDefinite[i * (i + 1) / 2 + j];
  SsnCholeskyOptions dense;
  dense.input = dense.output = SsnStorage::kDense;
  std::vector<double> a = full;
  EXPECT_EQ(ssnCholesky(a.data(), a.data(), 4, dense), 0);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const double expected = j <= i ? kDefiniteFactor[i * (i + 1) / 2 + j] : full[i * 4 + j];
      EXPECT_NEAR(a[i * 4 + j], expected, 4e-16 * std::fmax(1.0, std::fabs(expected)));
    }
  // Packed in, dense out with zeros above the diagonal: the same lower triangle bit for bit.
  SsnCholeskyOptions cleared;
  cleared.output = SsnStorage::kDense;
  cleared.clearUpper = true;
  std::vector<double> l(16, 7.0);
  EXPECT_EQ(ssnCholesky(kDefinite.data(), l.data(), 4, cleared), 0);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(l[i * 4 + j], j <= i ? a[i * 4 + j] : 0.0);
  // Dense in, packed out.
  SsnCholeskyOptions toPacked;
  toPacked.input = SsnStorage::kDense;
  std::vector<double> p(10);
  EXPECT_EQ(ssnCholesky(full.data(), p.data(), 4, toPacked), 0);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j <= i; ++j) EXPECT_EQ(p[i * (i + 1) / 2 + j], a[i * 4 + j]);
  // An empty order writes nothing.
  double untouched = 5.0;
  EXPECT_EQ(ssnCholesky(&untouched, &untouched, 0, dense), 0);
  EXPECT_EQ(untouched, 5.0);
}

TEST(CholeskyTest, RowStepGivesTheFactorRowByRow) {
  // [[4, 2], [2, 5]] = L L' with L = [[2, 0], [1, 2]]; each step returns the pivot.
  std::vector<double> a = {4, 2, 5};
  EXPECT_EQ(ssnCholeskyRow(0, a.data(), 1e-12), 4.0);
  EXPECT_EQ(a[0], 2.0);
  EXPECT_EQ(ssnCholeskyRow(1, a.data(), 1e-12), 4.0);
  EXPECT_EQ(a[1], 1.0);
  EXPECT_EQ(a[2], 2.0);
  // A pivot at or below the threshold leaves a zero diagonal and zeros beneath it.
  std::vector<double> small = {1e-14};
  EXPECT_EQ(ssnCholeskyRow(0, small.data(), 1e-12), 1e-14);
  EXPECT_EQ(small[0], 0.0);
  EXPECT_EQ(ssnCholeskyRow(-1, small.data(), 1e-12), 0.0);
  // The rows of the semi-definite and the definite matrices are those of ssnCholesky.
  for (const std::vector<double>* m : {&kSemiDefinite, &kDefinite}) {
    const int32_t n = m == &kDefinite ? 4 : 3;
    std::vector<double> rows = *m, whole(m->size());
    for (int32_t k = 0; k < n; ++k) ssnCholeskyRow(k, rows.data(), 1e-8);
    ssnCholesky(m->data(), whole.data(), n, policy(SsnFailedPivot::kZeroColumn, 1e-8));
    EXPECT_EQ(rows, whole);
  }
}

// The outer-product (right-looking) form of the pivoted factorization, which the limited
// dependent variable procedure once had as its own copy: after column b is finished, every
// element (i, j) of the trailing block loses l_ib l_jb, so each element of the factor is its
// matrix element less the products of the columns before it, one at a time in column order.
// ssnCholesky forms the same sums row by row (left-looking); with the products taken out in
// the same order the two agree bit for bit. A failed pivot leaves a zero column (or, below
// -t, its negative value) and no update; the largest remaining diagonal is the next pivot.
int32_t rightLookingPivoted(std::vector<double>& a, int32_t n, double t,
                            std::vector<int32_t>& permutation) {
  auto at = [&](int32_t i, int32_t j) -> double& {
    if (i < j) std::swap(i, j);
    return a[static_cast<size_t>(i) * (i + 1) / 2 + j];
  };
  for (int32_t i = 0; i < n; ++i) permutation[i] = i;
  int32_t failed = 0;
  for (int32_t b = 0; b < n; ++b) {
    int32_t best = b;
    for (int32_t i = b + 1; i < n; ++i)
      if (at(i, i) > at(best, best)) best = i;
    if (best != b) {
      for (int32_t k = 0; k < n; ++k)
        if (k != b && k != best) std::swap(at(b, k), at(best, k));
      std::swap(at(b, b), at(best, best));
      std::swap(permutation[b], permutation[best]);
    }
    const double p = at(b, b);
    if (p > t) {
      const double root = std::sqrt(p);
      at(b, b) = root;
      for (int32_t i = b + 1; i < n; ++i) at(i, b) /= root;
      for (int32_t j = b + 1; j < n; ++j)
        for (int32_t i = j; i < n; ++i) at(i, j) -= at(i, b) * at(j, b);
    } else {
      ++failed;
      at(b, b) = p < -t ? p : 0.0;
      for (int32_t i = b + 1; i < n; ++i) at(i, b) = 0.0;
    }
  }
  return failed;
}

TEST(CholeskyTest, SumsTakeTheProductsOutOneAtATimeInColumnOrder) {
  // Seeded matrices of order 7: positive definite (B B' + I / 10), and near-singular of rank 4
  // (C C' with C 7 by 4, then 1e-13 on the diagonal), with and without a scaled row, so that
  // pivoting, a zero column and a negative pivot all occur.
  std::mt19937_64 random(20261231);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  const int32_t n = 7;
  const size_t packedSize = static_cast<size_t>(n) * (n + 1) / 2;
  auto product = [&](int32_t columns, double ridge) {
    std::vector<double> c(static_cast<size_t>(n) * columns);
    for (double& v : c) v = uniform(random);
    std::vector<double> packed(packedSize);
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = 0; j <= i; ++j) {
        double sum = i == j ? ridge : 0.0;
        for (int32_t k = 0; k < columns; ++k) sum += c[i * columns + k] * c[j * columns + k];
        packed[static_cast<size_t>(i) * (i + 1) / 2 + j] = sum;
      }
    return packed;
  };
  SsnCholeskyOptions options = policy(SsnFailedPivot::kZeroColumn, 1e-12);
  options.keepNegativePivots = true;
  options.pivoting = true;
  int32_t orderSensitive = 0, failedPivots = 0;
  for (int32_t trial = 0; trial < 200; ++trial) {
    std::vector<double> a = trial % 2 == 0 ? product(n, 0.1) : product(4, 1e-13);
    if (trial % 4 == 3) {
      for (int32_t j = 0; j <= 2; ++j) a[2 * 3 / 2 + j] *= j == 2 ? 1e6 : 1e3;
      for (int32_t i = 3; i < n; ++i) a[static_cast<size_t>(i) * (i + 1) / 2 + 2] *= 1e3;
    }
    std::vector<double> expected = a, factor(packedSize);
    std::vector<int32_t> expectedOrder(n), order(n);
    const int32_t expectedFailed = rightLookingPivoted(expected, n, 1e-12, expectedOrder);
    EXPECT_EQ(ssnCholesky(a.data(), factor.data(), n, options, order.data()), expectedFailed);
    EXPECT_EQ(order, expectedOrder);
    EXPECT_EQ(factor, expected) << "trial " << trial;
    failedPivots += expectedFailed;
    // Without pivoting, the row step's rows are the factor's rows bit for bit; and the
    // matrices are such that one sum of the products before the subtraction (a - (p0 + p1 +
    // ...)) would round differently somewhere.
    std::vector<double> rows = a, whole(packedSize);
    for (int32_t k = 0; k < n; ++k) ssnCholeskyRow(k, rows.data(), 1e-12);
    ssnCholesky(a.data(), whole.data(), n, policy(SsnFailedPivot::kZeroColumn, 1e-12));
    EXPECT_EQ(rows, whole) << "trial " << trial;
    for (int32_t i = 2; i < n; ++i) {
      const double* ri = whole.data() + static_cast<size_t>(i) * (i + 1) / 2;
      double products = 0.0, subtracted = a[static_cast<size_t>(i) * (i + 1) / 2 + i];
      for (int32_t k = 0; k < i; ++k) {
        products += ri[k] * ri[k];
        subtracted -= ri[k] * ri[k];
      }
      if (a[static_cast<size_t>(i) * (i + 1) / 2 + i] - products != subtracted) ++orderSensitive;
    }
  }
  EXPECT_GT(failedPivots, 0);
  EXPECT_GT(orderSensitive, 0);
}

TEST(CholeskyTest, TriangularSolves) {
  // L = [[2, 0, 0], [1, 3, 0], [-1, 2, 4]] and x = (1, 2, -1), every value exact in binary:
  // L x = (2, 7, -1), L' x = (5, 4, -4) and L L' x = L (5, 4, -4) = (10, 17, -13).
  const std::vector<double> packed = {2, 1, 3, -1, 2, 4};
  // The same L row-major, with values above the diagonal that a solve must not read.
  const std::vector<double> dense = {2, 99, -99, 1, 3, 99, -1, 2, 4};
  struct Solve {
    SsnTriangle triangle;
    std::vector<double> b;
  };
  const std::vector<Solve> solves = {{SsnTriangle::kLower, {2, 7, -1}},
                                     {SsnTriangle::kLowerTransposed, {5, 4, -4}},
                                     {SsnTriangle::kBoth, {10, 17, -13}}};
  const std::vector<double> x = {1, 2, -1};
  for (const SsnStorage storage : {SsnStorage::kPacked, SsnStorage::kDense}) {
    for (const Solve& solve : solves) {
      SsnTriangularSolveOptions options;
      options.storage = storage;
      options.triangle = solve.triangle;
      std::vector<double> b = solve.b;
      ssnTriangularSolve(storage == SsnStorage::kPacked ? packed.data() : dense.data(), 3, b.data(),
                         options);
      EXPECT_EQ(b, x) << static_cast<int>(solve.triangle);
    }
  }
  // A zero column (the factor of a singular matrix): with kZero its element is 0 and the
  // elements after it solve as though it were absent. L = [[2, 0, 0], [1, 0, 0], [-1, 0, 4]],
  // b = (2, 5, -1): x0 = 1, x1 = 0, x2 = (-1 + 1) / 4 = 0; L' with b = (4, 7, 8): x2 = 2,
  // x1 = 0, x0 = (4 + 2) / 2 = 3.
  const std::vector<double> singular = {2, 1, 0, -1, 0, 4};
  SsnTriangularSolveOptions zero;
  zero.triangle = SsnTriangle::kLower;
  zero.zeroDiagonal = SsnZeroDiagonal::kZero;
  std::vector<double> forward = {2, 5, -1};
  ssnTriangularSolve(singular.data(), 3, forward.data(), zero);
  EXPECT_EQ(forward, (std::vector<double>{1, 0, 0}));
  zero.triangle = SsnTriangle::kLowerTransposed;
  std::vector<double> back = {4, 7, 8};
  ssnTriangularSolve(singular.data(), 3, back.data(), zero);
  EXPECT_EQ(back, (std::vector<double>{3, 0, 2}));
  // An empty order leaves b alone.
  double untouched = 5.0;
  ssnTriangularSolve(packed.data(), 0, &untouched, SsnTriangularSolveOptions{});
  EXPECT_EQ(untouched, 5.0);
}

}  // namespace

// The caller-chosen pivoted step against numpy's factor of the matrix in the order the picks
// make: S (kDefinite above) with picks 2, 3, 3, 3 is in the order 2, 3, 1, 0, and
//   p = [2, 3, 1, 0]; L = np.linalg.cholesky(S[np.ix_(p, p)]); L[np.tril_indices(4)]
// with the pivots diag(L)^2 = 3, 17/3, 79/17, 230/79. Before each step the candidates' pivots
// are those of the factor so far: after 2 first, s_ii - s_i2^2 / 3 = 14/3 (row 1), 4 (row 0),
// 17/3 (row 3).
TEST(CholeskyTest, PivotedStepTakesTheCallersPivot) {
  const std::vector<double> expected = {1.7320508075688772, 0.5773502691896258,
                                        2.3804761428476167, 0.5773502691896258,
                                        -0.14002800840280102, 2.1557037884480814,
                                        0.0, 0.42008402520840293,
                                        0.955058640451682,  1.70628028326629};
  const double pivots[] = {3.0, 17.0 / 3, 79.0 / 17, 230.0 / 79};
  std::vector<double> a = kDefinite;
  const int32_t picks[] = {2, 3, 3, 3};
  for (int32_t j = 0; j < 4; ++j) {
    if (j == 1) {
      // Positions 1, 2, 3 hold rows 1, 0, 3 of S.
      EXPECT_NEAR(ssnCholeskyPivot(a.data(), 1, 1), 14.0 / 3, 1e-15);
      EXPECT_NEAR(ssnCholeskyPivot(a.data(), 2, 1), 4.0, 1e-15);
      EXPECT_NEAR(ssnCholeskyPivot(a.data(), 3, 1), 17.0 / 3, 1e-15);
    }
    EXPECT_NEAR(ssnCholeskyPivotedStep(a.data(), 4, j, picks[j], 1e-12), pivots[j], 1e-14);
  }
  for (size_t e = 0; e < expected.size(); ++e) EXPECT_NEAR(a[e], expected[e], 1e-15) << e;

  // Picking the largest pivot at every step is ssnCholesky's pivoting, bit for bit.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  const int32_t n = 6;
  std::vector<double> b(static_cast<size_t>(n) * n), m(static_cast<size_t>(n) * (n + 1) / 2);
  for (double& v : b) v = uniform(random);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j <= i; ++j) {
      double s = i == j ? 0.1 : 0.0;
      for (int32_t k = 0; k < n; ++k) s += b[i * n + k] * b[j * n + k];
      m[static_cast<size_t>(i) * (i + 1) / 2 + j] = s;
    }
  std::vector<double> whole(m.size()), stepped = m;
  std::vector<int32_t> permutation(n);
  SsnCholeskyOptions pivoted;
  pivoted.pivoting = true;
  ASSERT_EQ(ssnCholesky(m.data(), whole.data(), n, pivoted, permutation.data()), 0);
  for (int32_t j = 0; j < n; ++j) {
    int32_t best = j;
    for (int32_t i = j + 1; i < n; ++i)
      if (ssnCholeskyPivot(stepped.data(), i, j) > ssnCholeskyPivot(stepped.data(), best, j))
        best = i;
    ssnCholeskyPivotedStep(stepped.data(), n, j, best, 0.0);
  }
  EXPECT_EQ(stepped, whole);

  // A pivot that fails leaves its column as the matrix's: kSemiDefinite in the order 0, 2, 1,
  // [[4, 2, 2], [2, 1, 1], [2, 1, 2]], has the pivot 1 - 1^2 = 0 at step 1.
  std::vector<double> q = kSemiDefinite;
  EXPECT_EQ(ssnCholeskyPivotedStep(q.data(), 3, 0, 0, 1e-12), 4.0);
  EXPECT_EQ(ssnCholeskyPivotedStep(q.data(), 3, 1, 2, 1e-12), 0.0);
  EXPECT_EQ(q, (std::vector<double>{2, 1, 1, 1, 1, 2}));
}
