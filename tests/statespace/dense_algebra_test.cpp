// Tests of the dense kernels: the products against numpy on small integer matrices (exact in
// double precision), the packed quadratic form's layouts and accumulation, and
// ssnSolveLinear's solutions, pivot choices, tolerance boundary and singular statuses, and the LU
// factorization's inverses (against exact ones) and failed pivots.
#include "statespace/dense_algebra.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// S = [[4,2,0,1],[2,5,1,0],[0,1,3,1],[1,0,1,6]] packed; X and B are 3 by 4.
const std::vector<double> kS = {4, 2, 5, 0, 1, 3, 1, 0, 1, 6};
const std::vector<double> kX = {1, 2, -1, 0.5, 0, 1, 3, -2, 2, -1, 0, 1};
const std::vector<double> kB = {0, 1, 1, -1, 2, 0, 1, 3, 1, 1, 0, 0};

TEST(DenseAlgebraTest, PackedQuadraticForm) {
  std::vector<double> work(4);
  // m = 3: lower triangle of X S X' (numpy: X @ S @ X.T).
  std::vector<double> out(6, 0.0);
  ssnPackedQuadraticForm(kS.data(), 4, kX.data(), 3, out.data(), work.data(), 0);
  EXPECT_EQ(out, (std::vector<double>{32.5, 3.5, 50.0, 9.0, -17.0, 23.0}));
  // Accumulating adds the same values again.
  ssnPackedQuadraticForm(kS.data(), 4, kX.data(), 3, out.data(), work.data(), 1);
  EXPECT_EQ(out, (std::vector<double>{65.0, 7.0, 100.0, 18.0, -34.0, 46.0}));
  // m = 2 writes three values: x0'Sx0, x1'Sx0, x1'Sx1.
  std::vector<double> two(4, -1.0);
  ssnPackedQuadraticForm(kS.data(), 4, kX.data(), 2, two.data(), work.data(), 0);
  EXPECT_EQ(two, (std::vector<double>{32.5, 3.5, 50.0, -1.0}));
  // m = 1: the scalar, replacing or added to out[0]; the work array is not needed.
  double scalar = 10.0;
  ssnPackedQuadraticForm(kS.data(), 4, kX.data() + 4, 1, &scalar, nullptr, 0);
  EXPECT_EQ(scalar, 50.0);
  ssnPackedQuadraticForm(kS.data(), 4, kX.data() + 4, 1, &scalar, nullptr, 1);
  EXPECT_EQ(scalar, 100.0);
  // 1 by 1: s t^2.
  const double s = 3.0, t = -2.0;
  ssnPackedQuadraticForm(&s, 1, &t, 1, &scalar, nullptr, 0);
  EXPECT_EQ(scalar, 12.0);
  // m = 0 writes nothing; n = 0 gives 0.
  ssnPackedQuadraticForm(&s, 1, &t, 0, &scalar, nullptr, 0);
  EXPECT_EQ(scalar, 12.0);
  ssnPackedQuadraticForm(&s, 0, &t, 1, &scalar, nullptr, 0);
  EXPECT_EQ(scalar, 0.0);
}

TEST(DenseAlgebraTest, PackedSandwichAndSymmetricProduct) {
  // Lower triangle of X S B' (numpy: X @ S @ B.T).
  std::vector<double> out(6, 99.0);
  EXPECT_EQ(ssnPackedSandwich(out.data(), kX.data(), kS.data(), kB.data(), 3, 4), 3);
  EXPECT_EQ(out, (std::vector<double>{7.5, 25.0, -19.0, -9.0, 38.0, 6.0}));
  // A = B = I gives S back.
  std::vector<double> identity(16, 0.0);
  for (int i = 0; i < 4; ++i) identity[i * 5] = 1.0;
  std::vector<double> same(10, 0.0);
  EXPECT_EQ(ssnPackedSandwich(same.data(), identity.data(), kS.data(), identity.data(), 4, 4), 4);
  EXPECT_EQ(same, kS);
  EXPECT_EQ(ssnPackedSandwich(same.data(), identity.data(), kS.data(), identity.data(), 0, 4), 0);
  // X S (numpy: X @ S), full 3 by 4.
  std::vector<double> xs(12);
  EXPECT_EQ(ssnMatTimesSym(xs.data(), kX.data(), kS.data(), 3, 4), 3);
  EXPECT_EQ(xs,
            (std::vector<double>{8.5, 11.0, -0.5, 3.0, 0.0, 8.0, 8.0, -9.0, 7.0, -1.0, 0.0, 8.0}));
  EXPECT_EQ(ssnMatTimesSym(xs.data(), kX.data(), kS.data(), -2, 4), 0);
}

TEST(DenseAlgebraTest, RowMajorProducts) {
  // X B' as packed lower triangle (numpy: X @ B.T = [[0.5,2.5,3],[6,-3,1],[-2,7,1]]).
  std::vector<double> lower(6);
  ssnMatMulABtSquare(lower.data(), kX.data(), kB.data(), 3, 4);
  EXPECT_EQ(lower, (std::vector<double>{0.5, 6.0, -3.0, -2.0, 7.0, 1.0}));
  // k = 1 and A = B = x: the packed outer product x x'.
  const double x[3] = {1, -2, 3};
  ssnMatMulABtSquare(lower.data(), x, x, 3, 1);
  EXPECT_EQ(lower, (std::vector<double>{1, -2, 4, 3, -6, 9}));
  // X' B, 4 by 4 (numpy: X.T @ B).
  std::vector<double> atb(16);
  ssnMatMulAtB(atb.data(), kX.data(), kB.data(), 4, 3, 4);
  EXPECT_EQ(atb, (std::vector<double>{2.0, 3.0, 1.0, -1.0, 1.0, 1.0, 3.0, 1.0, 6.0, -1.0, 2.0, 10.0,
                                      -3.0, 1.5, -1.5, -6.5}));
  // X (3 by 4) times B' written out as a 4 by 3 matrix: the same X B' in full.
  const std::vector<double> bt = {0, 2, 1, 1, 0, 1, 1, 1, 0, -1, 3, 0};
  std::vector<double> ab(9);
  ssnMatMul(ab.data(), kX.data(), bt.data(), 3, 4, 3);
  EXPECT_EQ(ab, (std::vector<double>{0.5, 2.5, 3.0, 6.0, -3.0, 1.0, -2.0, 7.0, 1.0}));
  // A zero inner dimension gives zeros.
  std::vector<double> zeros(6, 5.0);
  ssnMatMul(zeros.data(), nullptr, nullptr, 2, 0, 3);
  EXPECT_EQ(zeros, std::vector<double>(6, 0.0));
  std::vector<double> zeros2(6, 5.0);
  ssnMatMulAtB(zeros2.data(), nullptr, nullptr, 2, 0, 3);
  EXPECT_EQ(zeros2, std::vector<double>(6, 0.0));
  // diag(v) M' with v all ones is the transpose; with v = (1, 2, 3, 4) row i is scaled.
  std::vector<double> t(12);
  const double ones[4] = {1, 1, 1, 1};
  ssnDiagTimesMatT(t.data(), ones, kB.data(), 4, 3);
  EXPECT_EQ(t, bt);
  const double v[4] = {1, 2, 3, 4};
  ssnDiagTimesMatT(t.data(), v, kB.data(), 4, 3);
  EXPECT_EQ(t, (std::vector<double>{0, 2, 1, 2, 0, 2, 3, 3, 0, -4, 12, 0}));
}

struct Solve {
  std::vector<double> a, rhs, work;
  int32_t n, k;
  Solve(std::vector<double> matrix, std::vector<double> b, int32_t order, int32_t columns)
      : a(std::move(matrix)), rhs(std::move(b)), n(order), k(columns) {
    work.assign(ssnSolveLinearWorkDoubles(order), 0.0);
  }
  int32_t run() { return ssnSolveLinear(a.data(), rhs.data(), n, k, work.data(), 0); }
};

TEST(SolveLinearTest, SolvesSeveralRightHandSides) {
  // 2x + y - z = 8, -3x - y + 2z = -11, -2x + y + 2z = -3 has the solution (2, 3, -1); the
  // second column (1, 2, 3) has (7, -3, 10) (both checked by substitution).
  Solve s({2, 1, -1, -3, -1, 2, -2, 1, 2}, {8, 1, -11, 2, -3, 3}, 3, 2);
  ASSERT_EQ(s.run(), kSolveOk);
  const double expect[] = {2, 7, 3, -3, -1, 10};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(s.rhs[i], expect[i], 1e-13) << i;
}

TEST(SolveLinearTest, BadlyScaledSystem) {
  // numpy.linalg.solve of [[1e-3,2,3,1],[4,5e2,6,-1],[7,8,0.5,2],[1,-2,3,4]] with (1,2,3,4).
  Solve s({1e-3, 2, 3, 1, 4, 5e2, 6, -1, 7, 8, 0.5, 2, 1, -2, 3, 4}, {1, 2, 3, 4}, 4, 1);
  ASSERT_EQ(s.run(), kSolveOk);
  const double expect[] = {0.14926048166914235, 0.004581596286787187, 0.011427497430510332,
                           0.9564050546532253};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(s.rhs[i], expect[i], 1e-14) << i;
  // Multiplying one equation by 1e12 or 1e-12 changes neither the pivot order (the
  // permutation, kept after the 3n doubles of the workspace) nor the solution beyond rounding.
  auto permutation = [](const Solve& solve) {
    const auto* p = reinterpret_cast<const int32_t*>(solve.work.data() + 3 * solve.n);
    return std::vector<int32_t>(p, p + solve.n);
  };
  for (double factor : {1e12, 1e-12}) {
    Solve t({1e-3, 2, 3, 1, 4, 5e2, 6, -1, 7, 8, 0.5, 2, 1, -2, 3, 4}, {1, 2, 3, 4}, 4, 1);
    for (int j = 0; j < 4; ++j) t.a[8 + j] *= factor;
    t.rhs[2] *= factor;
    ASSERT_EQ(t.run(), kSolveOk);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(t.rhs[i], expect[i], 1e-13) << i;
    EXPECT_EQ(permutation(t), permutation(s));
  }
}

TEST(SolveLinearTest, OneByOne) {
  Solve s({4.0}, {2.0}, 1, 1);
  EXPECT_EQ(s.run(), kSolveOk);
  EXPECT_EQ(s.rhs[0], 0.5);
  Solve z({0.0}, {2.0}, 1, 1);
  EXPECT_EQ(z.run(), kSolveSingularLast);
  EXPECT_EQ(z.rhs[0], 2.0);
}

// Two rows with the same scaled magnitude in column 0 (1 * 1/1 and 2 * 1/2): the earlier one
// is the pivot, so row 1 holds the multiplier 2 and row 0 keeps its entry.
TEST(SolveLinearTest, TiesKeepTheEarlierRow) {
  Solve s({1, 0.5, 2, 1.5}, {1, 4}, 2, 1);
  ASSERT_EQ(s.run(), kSolveOk);
  EXPECT_EQ(s.a[0], 1.0);
  EXPECT_EQ(s.a[2], 2.0);
  // x + y/2 = 1, 2x + 3y/2 = 4: y = 4, x = -1.
  EXPECT_EQ(s.rhs[0], -1.0);
  EXPECT_EQ(s.rhs[1], 4.0);
}

// [[1, 0], [1, t]]: row 0 is the pivot (tie), the last pivot is t scaled by 1/1. At the
// tolerance it is accepted; one step below it is singular with status 3.
TEST(SolveLinearTest, ToleranceBoundary) {
  Solve at({1, 0, 1, kSolvePivotTolerance}, {1, 1}, 2, 1);
  EXPECT_EQ(at.run(), kSolveOk);
  const double below = std::nextafter(kSolvePivotTolerance, 0.0);
  Solve under({1, 0, 1, below}, {1, 1}, 2, 1);
  EXPECT_EQ(under.run(), kSolveSingularLast);
  EXPECT_EQ(under.rhs, (std::vector<double>{1, 1}));
}

TEST(SolveLinearTest, SingularSystemsLeaveRightHandSides) {
  struct Case {
    std::vector<double> a;
    int32_t status;
  };
  const Case cases[] = {
      {{0, 1, 0, 2}, kSolveSingularPivot},                 // zero first column
      {{1, 2, 0, 0}, kSolveSingularLast},                  // zero last row
      {{0, 0, 0, 1, 2, 3, 4, 5, 6}, kSolveSingularLast},   // zero first row
      {{1, 2, 3, 2, 4, 6, 1, 0, 1}, kSolveSingularLast},   // row 1 = 2 row 0
      {{1, 2, 3, 2, 4, 7, 3, 6, 1}, kSolveSingularPivot},  // column 1 = 2 column 0
      {{1, 2, 3, 4, 5, 6, 7, 8, 9}, kSolveSingularLast},   // rank 2
  };
  for (const Case& c : cases) {
    const int32_t n = c.a.size() == 4 ? 2 : 3;
    std::vector<double> b(n);
    for (int i = 0; i < n; ++i) b[i] = i + 1.0;
    Solve s(c.a, b, n, 1);
    EXPECT_EQ(s.run(), c.status);
    EXPECT_EQ(s.rhs, b);
  }
}

TEST(SolveLinearTest, FactorOnlyAndBadArguments) {
  Solve s({2, 1, 1, 3}, {}, 2, 0);
  EXPECT_EQ(ssnSolveLinear(s.a.data(), nullptr, 2, 0, s.work.data(), 0), kSolveOk);
  // The multiplier 1/2 sits left of the pivot column in row 1; 3 - 1/2 remains.
  EXPECT_EQ(s.a[2], 0.5);
  EXPECT_EQ(s.a[3], 2.5);
  double a[1] = {1.0}, b[1] = {1.0};
  std::vector<double> work(ssnSolveLinearWorkDoubles(1));
  EXPECT_EQ(ssnSolveLinear(a, b, 0, 1, work.data(), 0), kSolveBadArguments);
  EXPECT_EQ(ssnSolveLinear(a, b, 1, -1, work.data(), 0), kSolveBadArguments);
  EXPECT_EQ(ssnSolveLinear(a, b, 1, 1, work.data(), 1), kSolveBadArguments);
  EXPECT_EQ(ssnSolveLinear(a, b, 1, 1, nullptr, 0), kSolveBadArguments);
  EXPECT_EQ(b[0], 1.0);
}

}  // namespace

// ssnLuFactor and ssnLuInverse against the exact inverses of tests/statespace/lu_reference.py
// (rational Gauss-Jordan on the doubles): integer cases whose first pivot is not on the
// diagonal, the Hilbert matrix of order 6, a near-singular matrix (two rows 1e-9 from
// proportional) and rows 1e300 apart in scale. Each element is held to 8 cond eps times the
// inverse's largest magnitude (its row's, for rows of unlike units), the bound of a backward
// stable elimination; the solve of the first column of I agrees with the inverse's column.
TEST(LuFactorTest, InversesAgainstExactValues) {
  auto hilbert = [](int32_t n) {
    std::vector<double> h;
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = 0; j < n; ++j) h.push_back(1.0 / (i + j + 1));
    return h;
  };
  struct Case {
    const char* name;
    int32_t n;
    std::vector<double> a, inverse;
    double condition;
    bool rowRelative;
  };
  const Case cases[] = {
      {"pivot from the last row",
       3,
       {0, 2, 1, 1, 1, 0, 3, 0, 1},
       {-0.2, 0.4, 0.2, 0.2, 0.6, -0.2, 0.6, -1.2, 0.4},
       8.8,
       false},
      {"four by four",
       4,
       {2, 1, 0, 0, 4, 2, 1, 0, 0, 0, 3, 1, 1, 0, 0, 2},
       {-12, 6, -2, 1, 25, -12, 4, -2, -2, 1, 0, 0, 6, -3, 1, 0},
       301,
       false},
      {"Hilbert 6",
       6,
       hilbert(6),
       {36.0000000009228,    -630.00000002768931, 3360.0000001927638,  -7560.0000005108872,
        7560.0000005714758,  -2772.0000002274368, -630.00000002768931, 14700.000000827441,
        -88200.00000574645,  211680.00001520544,  -220500.00001698907, 83160.00000675544,
        3360.0000001927638,  -88200.00000574645,  564480.00003985125,  -1411200.0001053485,
        1512000.0001176258,  -582120.00004674804, -7560.0000005108872, 211680.00001520544,
        -1411200.0001053485, 3628800.0002783171,  -3969000.0003106111, 1552320.000123404,
        7560.0000005714758,  -220500.00001698907, 1512000.0001176258,  -3969000.0003106111,
        4410000.0003465396,  -1746360.0001376443, -2772.0000002274368, 83160.00000675544,
        -582120.00004674804, 1552320.000123404,   -1746360.0001376443, 698544.00005466174},
       2.91e7,
       false},
      {"near singular",
       3,
       {1.0, 2.0, 3.0, 2.0, 4.0, 6.0 + 1e-9, 1.0, 0.5, 0.25},
       {-1333333223.3461811, 666666611.5064239, 1.3333333333333333, 3666666363.9519981,
        -1833333181.6426657, -0.66666666666666667, -1999999834.5192717, 999999917.25963585, 0.0},
       6.6e10,
       false},
      // Rows of unlike units: each row of the inverse is held to its own scale, which the
      // elimination keeps when the pivots are chosen on the rows' scaled magnitudes.
      {"rows 1e300 apart",
       3,
       {4e-150, 1e-150, 2e-150, 1e150, 3e150, 1e150, 2.0, 1.0, 5.0},
       {3.2558139534883721e+149, -6.9767441860465113e-152, -0.11627906976744186,
        -6.9767441860465111e+148, 3.7209302325581394e-151, -0.046511627906976741,
        -1.1627906976744186e+149, -4.6511627906976742e-152, 0.25581395348837209},
       100,
       true},
  };
  constexpr double kEps = 2.220446049250313e-16;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto n = static_cast<size_t>(c.n);
    std::vector<double> a = c.a, solved = c.a, e0(n, 0.0), scale(n), work(2 * n);
    std::vector<int32_t> permutation(n), solvedPermutation(n);
    ASSERT_EQ(ssnLuFactor(a.data(), c.n, SsnLuOptions{}, permutation.data(), scale.data()), 0);
    ASSERT_EQ(
        ssnLuFactor(solved.data(), c.n, SsnLuOptions{}, solvedPermutation.data(), scale.data()), 0);
    e0[0] = 1.0;
    ssnLuSolve(solved.data(), solvedPermutation.data(), c.n, e0.data(), 1, work.data());
    ssnLuInverse(a.data(), permutation.data(), c.n, work.data());
    double largest = 0.0;
    for (double v : c.inverse) largest = std::fmax(largest, std::fabs(v));
    for (size_t i = 0; i < n; ++i) {
      double rowLargest = 0.0;
      for (size_t j = 0; j < n; ++j)
        rowLargest = std::fmax(rowLargest, std::fabs(c.inverse[i * n + j]));
      const double bound = 8 * c.condition * kEps * (c.rowRelative ? rowLargest : largest);
      for (size_t j = 0; j < n; ++j)
        EXPECT_NEAR(a[i * n + j], c.inverse[i * n + j], bound) << i << " " << j;
      EXPECT_NEAR(e0[i], c.inverse[i * n], bound) << i;
      EXPECT_EQ(permutation[i], static_cast<int32_t>(i)) << "the permutation is used up";
    }
  }
}

// The pivot tests: the scaled tolerance (the default, ssnSolveLinear's) and an absolute one,
// stopping at the first failed column or counting every one.
TEST(LuFactorTest, FailedPivots) {
  struct Case {
    const char* name;
    std::vector<double> a;
    SsnLuOptions options;
    int32_t failed, firstColumn;
  };
  SsnLuOptions absolute;
  absolute.scaledTolerance = 0.0;
  absolute.absoluteTolerance = 1e-8;
  SsnLuOptions counting = absolute;
  counting.continueAfterFailure = true;
  const double nan = std::nan("");
  const Case cases[] = {
      {"regular", {0, 2, 1, 1, 1, 0, 3, 0, 1}, SsnLuOptions{}, 0, -1},
      {"rank 2, stops at the last", {1, 2, 3, 2, 4, 6, 1, 0, 1}, SsnLuOptions{}, 1, 2},
      {"column 1 = 2 column 0", {1, 2, 3, 2, 4, 7, 3, 6, 1}, SsnLuOptions{}, 1, 1},
      {"rank 2, counted", {1, 2, 3, 2, 4, 6, 1, 0, 1}, counting, 1, 2},
      {"zero matrix, counted", std::vector<double>(9, 0.0), counting, 3, 0},
      {"zero matrix, stopped", std::vector<double>(9, 0.0), absolute, 1, 0},
      // The absolute test is strict: a pivot of exactly 1e-8 fails, one just above passes.
      {"pivot at the tolerance", {1, 0, 0, 1e-8}, absolute, 1, 1},
      {"pivot above the tolerance", {1, 0, 0, std::nextafter(1e-8, 1.0)}, absolute, 0, -1},
      {"NaN pivot", {nan, 1, 1, 1}, counting, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t n = c.a.size() == 4 ? 2 : 3;
    std::vector<double> a = c.a, scale(static_cast<size_t>(n));
    std::vector<int32_t> permutation(static_cast<size_t>(n));
    int32_t first = -1;
    EXPECT_EQ(ssnLuFactor(a.data(), n, c.options, permutation.data(), scale.data(), &first),
              c.failed);
    EXPECT_EQ(first, c.firstColumn);
  }
}
