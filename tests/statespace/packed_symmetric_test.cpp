// Tests of the packed symmetric algebra: the rank-revealing factorization and the pivoted
// sweeps (ranks, log determinants, generalized inverses, pivot choice and tolerances), the
// rank-one and rank-two updates, and the products against numpy on small integer matrices.
#include "statespace/packed_symmetric.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "runtime/missing.h"
#include "statespace/filter_records.h"

namespace {

// S = [[4,2,0,1],[2,5,1,0],[0,1,3,1],[1,0,1,6]] (det 230), R and Q symmetric, all packed.
const std::vector<double> kS = {4, 2, 5, 0, 1, 3, 1, 0, 1, 6};
const std::vector<double> kR = {2, -1, 1, 0, 2, -3, 3, 0, 1, 4};
const std::vector<double> kQ = {1, 0, 3, 2, 1, 0, -1, 1, 2, 5};
// numpy.linalg.inv(S), lower triangle.
const std::vector<double> kInverse = {
    0.34347826086956523,  -0.15217391304347827, 0.28260869565217395,  0.07391304347826087,
    -0.10869565217391304, 0.39565217391304347,  -0.06956521739130435, 0.043478260869565216,
    -0.07826086956521738, 0.19130434782608693};
const double kLog230 = 5.438079308923196;  // numpy.log(230)

void expectNear(const std::vector<double>& got, const std::vector<double>& want, double tol) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << "at " << i;
}

struct Factor {
  std::vector<double> result;
  std::string flags;
  double logDet = -1;
  int32_t rank = -1, leading = -1, deficiency = -1;
};

Factor factorRank(const std::vector<double>& s, int32_t n, double tau) {
  Factor f;
  f.result.assign(s.size(), 99.0);
  f.flags.assign(n, 'x');
  std::vector<double> work(n);
  f.deficiency = ssnSymFactorRank(s.data(), n, f.result.data(), &f.logDet, &f.rank, &f.leading, tau,
                                  work.data(), f.flags.data());
  return f;
}

TEST(SymFactorRankTest, FullRankGivesInverseAndLogDeterminant) {
  const Factor f = factorRank(kS, 4, 1.053671212772351e-8);
  EXPECT_EQ(f.deficiency, 0);
  EXPECT_EQ(f.rank, 4);
  EXPECT_EQ(f.leading, 4);
  EXPECT_EQ(f.flags, "1111");
  EXPECT_NEAR(f.logDet, kLog230, 1e-14);
  expectNear(f.result, kInverse, 1e-15);
}

TEST(SymFactorRankTest, ZeroMatrix) {
  const Factor f = factorRank(std::vector<double>(6, 0.0), 3, 1e-8);
  EXPECT_EQ(f.deficiency, 3);
  EXPECT_EQ(f.rank, 0);
  EXPECT_EQ(f.leading, 0);
  EXPECT_EQ(f.logDet, 0.0);
  EXPECT_EQ(f.flags, "000");
  EXPECT_EQ(f.result, std::vector<double>(6, 0.0));
}

// [[2,1,0],[1,0.5,0],[0,0,3]]: the second column depends on the first, the third is
// identified. Rank 2, leading count 1, log det log 2 + log 3 = log 6, row and column 1
// cleared, and the result a generalized inverse: diag(1/2, 0, 1/3).
TEST(SymFactorRankTest, DependentColumnIsClearedAndStopsTheLeadingCount) {
  const std::vector<double> s = {2, 1, 0.5, 0, 0, 3};
  const Factor f = factorRank(s, 3, 1e-8);
  EXPECT_EQ(f.deficiency, 1);
  EXPECT_EQ(f.rank, 2);
  EXPECT_EQ(f.leading, 1);
  EXPECT_EQ(f.flags, "101");
  EXPECT_NEAR(f.logDet, 1.791759469228055, 1e-15);  // numpy.log(6)
  expectNear(f.result, {0.5, 0, 0, 0, 0, 1.0 / 3}, 1e-16);
  // First column identified, second not: rank 1, leading 1.
  const Factor g = factorRank({1, 0, 0}, 2, 1e-8);
  EXPECT_EQ(g.rank, 1);
  EXPECT_EQ(g.leading, 1);
  EXPECT_EQ(g.result, (std::vector<double>{1, 0, 0}));
  // First not identified, second is: rank 1 but leading 0.
  const Factor h = factorRank({0, 0, 2}, 2, 1e-8);
  EXPECT_EQ(h.rank, 1);
  EXPECT_EQ(h.leading, 0);
  EXPECT_EQ(h.result, (std::vector<double>{0, 0, 0.5}));
}

// The pivot test is relative to the pivot's own diagonal: [[1,1],[1,1+1e-10]] leaves a
// residual 1e-10 on a diagonal of about 1, below tau = 1e-8 times it; with tau = 1e-12 it
// passes. A negative tau counts as 0 and never sweeps a negative pivot.
TEST(SymFactorRankTest, RelativeTolerance) {
  const std::vector<double> s = {1, 1, 1 + 1e-10};
  EXPECT_EQ(factorRank(s, 2, 1e-8).rank, 1);
  EXPECT_EQ(factorRank(s, 2, 1e-12).rank, 2);
  const Factor negative = factorRank({-1, 0, 2}, 2, -0.5);
  EXPECT_EQ(negative.rank, 1);
  EXPECT_EQ(negative.flags, "01");
  EXPECT_EQ(negative.result, (std::vector<double>{0, 0, 0.5}));
}

// A matrix in units of 1/u (S / u for data whose variances are u times larger) factorizes with
// unit u as S does with unit 1: kS times 1e-17 has diagonals below tau^2, all refused without
// the unit; with u = 1e17 it has full rank, log det log 230 - 4 log 1e17 and the inverse times
// 1e17. kS times 1e12 with u = 1e-12 keeps the relative test of [[1,1],[1,1+1e-10]].
TEST(SymFactorRankTest, DiagonalsMeasuredInTheDataUnit) {
  std::vector<double> small(kS);
  for (double& v : small) v *= 1e-17;
  EXPECT_EQ(factorRank(small, 4, 1.053671212772351e-8).rank, 0);
  Factor f;
  f.result.assign(small.size(), 99.0);
  f.flags.assign(4, 'x');
  std::vector<double> work(4);
  f.deficiency = ssnSymFactorRank(small.data(), 4, f.result.data(), &f.logDet, &f.rank, &f.leading,
                                  1.053671212772351e-8, work.data(), f.flags.data(), 1e17);
  EXPECT_EQ(f.deficiency, 0);
  EXPECT_EQ(f.flags, "1111");
  EXPECT_NEAR(f.logDet, kLog230 - 4 * std::log(1e17), 1e-12);
  for (size_t i = 0; i < kInverse.size(); ++i)
    EXPECT_NEAR(f.result[i] * 1e-17, kInverse[i], 1e-15) << i;
  const std::vector<double> near = {1e12, 1e12, (1 + 1e-10) * 1e12};
  std::vector<double> result(3);
  std::string flags(2, 'x');
  int32_t rank = -1;
  ssnSymFactorRank(near.data(), 2, result.data(), nullptr, &rank, nullptr, 1e-8, work.data(),
                   flags.data(), 1e-12);
  EXPECT_EQ(rank, 1);
}

TEST(SymGeneralInverseTest, ModesAndBadMode) {
  std::vector<double> result(10, 7.0);
  std::string flags(4, 'x');
  std::vector<double> work(8);
  double logDet = -1;
  int32_t rank = -1;
  EXPECT_EQ(ssnSymGeneralInverse(kS.data(), 4, result.data(), &logDet, &rank, 1e-8, work.data(),
                                 flags.data(), 2),
            -1);
  EXPECT_EQ(result, std::vector<double>(10, 7.0));
  EXPECT_EQ(rank, -1);
  EXPECT_EQ(flags, "xxxx");
  for (int32_t mode : {0, 1}) {
    EXPECT_EQ(ssnSymGeneralInverse(kS.data(), 4, result.data(), &logDet, &rank, 1e-8, work.data(),
                                   flags.data(), mode),
              0);
    EXPECT_EQ(rank, 4);
    EXPECT_NEAR(logDet, kLog230, 1e-14);
    expectNear(result, kInverse, 1e-15);
  }
  // Mode 1 on [[1,2],[2,4]]: relative to their references both pivots rank 1, so the first
  // is swept; the second then has nothing left and is cleared.
  const std::vector<double> singular = {1, 2, 4};
  std::vector<double> g(3);
  EXPECT_EQ(ssnSymGeneralInverse(singular.data(), 2, g.data(), &logDet, &rank, 1e-8, work.data(),
                                 flags.data(), 1),
            1);
  EXPECT_EQ(rank, 1);
  EXPECT_EQ(flags.substr(0, 2), "10");
  EXPECT_EQ(g, (std::vector<double>{1, 0, 0}));
  EXPECT_EQ(logDet, 0.0);
}

struct SweepRun {
  std::vector<double> s;
  std::string flags;
  double logDet = -1;
  int32_t swept = -1;
};

SweepRun sweepSolve(std::vector<double> s, int32_t n, double tol, uint32_t options) {
  SweepRun run{std::move(s), std::string(n, '0')};
  std::vector<double> saved(n), work(n);
  run.swept = ssnPackedSweepSolve(run.s.data(), 0, n - 1, n, run.flags.data(), saved.data(),
                                  work.data(), tol, &run.logDet, options);
  return run;
}

TEST(PackedSweepSolveTest, ChoosesTheLargestPivot) {
  // Without references the larger diagonal (4) goes first: the result keeps pivot 1.
  const SweepRun plain = sweepSolve({1, 2, 4}, 2, 1e-8, kSweepResetFlags | kSweepClearUnswept);
  EXPECT_EQ(plain.swept, 1);
  EXPECT_EQ(plain.flags, "01");
  EXPECT_EQ(plain.s, (std::vector<double>{0, 0, 0.25}));
  EXPECT_NEAR(plain.logDet, std::log(4.0), 1e-15);
  // A later candidate must beat the best by more than 1.053671212772351e-8: on the rank-one
  // [[1, c], [c, c^2]] the second pivot wins only when c^2 - 1 exceeds that margin.
  for (const auto& [excess, flags] : {std::pair{2e-8, "01"}, std::pair{5e-9, "10"}}) {
    const double c = std::sqrt(1 + excess);
    const SweepRun run = sweepSolve({1, c, c * c}, 2, 1e-8, kSweepResetFlags);
    EXPECT_EQ(run.swept, 1);
    EXPECT_EQ(run.flags, flags) << excess;
  }
}

TEST(PackedSweepSolveTest, NegativeToleranceSweepsByMagnitude) {
  // [[1,2],[2,1]] is indefinite; its inverse is [[-1/3, 2/3], [2/3, -1/3]].
  const SweepRun run = sweepSolve({1, 2, 1}, 2, -1e-8, kSweepResetFlags);
  EXPECT_EQ(run.swept, 2);
  EXPECT_EQ(run.flags, "11");
  expectNear(run.s, {-1.0 / 3, 2.0 / 3, -1.0 / 3}, 1e-15);
  EXPECT_EQ(std::bit_cast<uint64_t>(run.logDet), 0xFFFFD10000000000ull);
  // A non-negative tolerance refuses the negative pivot.
  const SweepRun positive = sweepSolve({-1, 0, 2}, 2, 1e-8, kSweepResetFlags);
  EXPECT_EQ(positive.swept, 1);
  EXPECT_EQ(positive.flags, "01");
}

TEST(PackedSweepSolveTest, ReferencesAndRefusedPivots) {
  // diag(1e-17, 1): relative to its own reference the tiny pivot qualifies ...
  const SweepRun kept = sweepSolve({1e-17, 0, 1}, 2, 1e-8, kSweepResetFlags | kSweepSaveReferences);
  EXPECT_EQ(kept.flags, "11");
  // ... unless tiny references are saved as zero, which takes it out.
  const SweepRun dropped = sweepSolve(
      {1e-17, 0, 1}, 2, 1e-8, kSweepResetFlags | kSweepSaveReferences | kSweepZeroTinyReferences);
  EXPECT_EQ(dropped.flags, "01");
  EXPECT_EQ(dropped.swept, 1);
  // A subnormal pivot passes the ratio test but not the sweep's own floor: it is left unswept
  // and the search goes on with the others instead of trying it forever.
  const SweepRun refused = sweepSolve({4e-320, 0, 2}, 2, 1e-8,
                                      kSweepResetFlags | kSweepSaveReferences | kSweepClearUnswept);
  EXPECT_EQ(refused.swept, 1);
  EXPECT_EQ(refused.flags, "01");
  EXPECT_EQ(refused.s, (std::vector<double>{0, 0, 0.5}));
  // An empty or invalid range does nothing.
  std::vector<double> s = {1, 0, 1};
  std::string flags = "00";
  std::vector<double> saved(2), work(2);
  EXPECT_EQ(ssnPackedSweepSolve(s.data(), 1, 0, 2, flags.data(), saved.data(), work.data(), 0.0,
                                nullptr, kSweepResetFlags),
            0);
  EXPECT_EQ(ssnPackedSweepSolve(s.data(), 0, 2, 2, flags.data(), saved.data(), work.data(), 0.0,
                                nullptr, kSweepResetFlags),
            0);
  EXPECT_EQ(s, (std::vector<double>{1, 0, 1}));
}

TEST(PackedUpdatesTest, RankOneAndRankTwo) {
  const double x[3] = {1, 2, -1};
  const double y[3] = {0, 1, 3};
  const std::vector<double> base = {1, 0, 1, 0, 0, 1};  // identity
  // x x' = [1; 2 4; -1 -2 1].
  std::vector<double> out(6, 5.0), outer(6);
  ssnPackedRank1Update(out.data(), base.data(), x, 3, 2.0, 0, outer.data());
  EXPECT_EQ(out, (std::vector<double>{3, 4, 9, -2, -4, 3}));
  EXPECT_EQ(outer, (std::vector<double>{1, 2, 4, -1, -2, 1}));
  // Same array in and out: accumulates.
  ssnPackedRank1Update(out.data(), out.data(), x, 3, -2.0, 0, nullptr);
  EXPECT_EQ(out, base);
  // Mode flag: out += in + alpha x x'.
  ssnPackedRank1Update(out.data(), base.data(), x, 3, 1.0, 1, nullptr);
  EXPECT_EQ(out, (std::vector<double>{3, 2, 6, -1, -2, 3}));
  // x y' + y x' = [0; 1 4; 3 5 -6].
  std::vector<double> two(6, 1.0), twoOuter(6);
  ssnPackedRank2Update(two.data(), x, y, 3, 0.5, 0, twoOuter.data());
  EXPECT_EQ(two, (std::vector<double>{0, 0.5, 2, 1.5, 2.5, -3}));
  EXPECT_EQ(twoOuter, (std::vector<double>{0, 1, 4, 3, 5, -6}));
  ssnPackedRank2Update(two.data(), x, y, 3, 1.0, 1, nullptr);
  EXPECT_EQ(two, (std::vector<double>{0, 1.5, 6, 4.5, 7.5, -9}));
  // n <= 0 leaves the output alone.
  ssnPackedRank1Update(two.data(), base.data(), x, 0, 1.0, 0, nullptr);
  ssnPackedRank2Update(two.data(), x, y, -1, 1.0, 0, nullptr);
  EXPECT_EQ(two[1], 1.5);
}

// The rank-two then rank-one update in one pass: x = (1, 2, -1), y = (0, 1, 3), z = (2, 0, 1);
// by hand, identity + 0.5 (x y' + y x') - z z' = [-3; 0.5 3; -0.5 2.5 -3].
TEST(PackedUpdatesTest, RankTwoThenRankOne) {
  const double x[3] = {1, 2, -1};
  const double y[3] = {0, 1, 3};
  const double z[3] = {2, 0, 1};
  std::vector<double> out = {1, 0, 1, 0, 0, 1};
  ssnPackedRank2ThenRank1(out.data(), x, y, 0.5, z, -1.0, 3);
  EXPECT_EQ(out, (std::vector<double>{-3, 0.5, 3, -0.5, 2.5, -3}));
}

TEST(PackedUpdatesTest, AddSymmetricAndUnpack) {
  const double m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::vector<double> out(6, 1.0);
  ssnPackedAddSymmetric(out.data(), m, 3);
  // M + M' lower: [2; 6 10; 10 14 18], plus the ones.
  EXPECT_EQ(out, (std::vector<double>{3, 7, 11, 11, 15, 19}));
  std::vector<double> row(4, -1.0);
  for (int32_t i = 0; i < 4; ++i) {
    ssnUnpackSymRow(row.data(), kS.data(), i, 4);
    const double full[4][4] = {{4, 2, 0, 1}, {2, 5, 1, 0}, {0, 1, 3, 1}, {1, 0, 1, 6}};
    EXPECT_EQ(row, std::vector<double>(full[i], full[i] + 4)) << i;
  }
}

TEST(PackedProductsTest, AgainstNumpy) {
  const std::vector<double> x = {1, 2, -1, 0.5, 0, 1, 3, -2, 2, -1, 0, 1};  // 3 by 4
  const std::vector<double> b = {0, 1, 1, -1, 2, 0, 1, 3, 1, 1, 0, 0};      // 3 by 4
  std::vector<double> sbt(12);
  ssnSymTimesMatT(sbt.data(), kS.data(), b.data(), 4, 3);  // numpy: S @ B.T
  EXPECT_EQ(sbt, (std::vector<double>{1, 11, 6, 6, 5, 7, 3, 6, 1, -5, 21, 1}));
  const std::vector<double> xt = {1, 0, 2, 2, 1, -1, -1, 3, 0, 0.5, -2, 1};  // X' (4 by 3)
  std::vector<double> sm(12);
  ssnSymTimesMat(sm.data(), kS.data(), xt.data(), 4, 3);  // numpy: S @ X.T
  EXPECT_EQ(sm, (std::vector<double>{8.5, 0, 7, 11, 8, -1, -0.5, 8, 0, 3, -9, 8}));
  std::vector<double> abt(9);
  ssnMatMulABt(abt.data(), x.data(), b.data(), 3, 4, 3);  // numpy: X @ B.T
  EXPECT_EQ(abt, (std::vector<double>{0.5, 2.5, 3, 6, -3, 1, -2, 7, 1}));
  std::vector<double> sr(16);
  ssnSymTimesSym(sr.data(), kS.data(), kR.data(), 4);  // numpy: S @ R
  EXPECT_EQ(sr, (std::vector<double>{9, -2, 5, 16, -1, 5, 7, 7, 2, 7, -6, 7, 20, 1, 3, 28}));
  std::vector<double> srLower(10);
  ssnSymTimesSymPacked(srLower.data(), kS.data(), kR.data(), 4);
  EXPECT_EQ(srLower, (std::vector<double>{9, -1, 5, 2, 7, -6, 20, 1, 3, 28}));
}

// The sandwich uses its own output's tail as scratch: check orders 1, 2 and 4 and the
// symmetric case Q = S (numpy: lower triangle of S @ R @ Q).
TEST(PackedProductsTest, SandwichOfThreePackedMatrices) {
  std::vector<double> out(10, 99.0);
  ssnSymSandwichPacked(out.data(), kS.data(), kR.data(), kQ.data(), 4);
  EXPECT_EQ(out, (std::vector<double>{3, 6, 29, -17, 22, 25, -2, 34, 97, 127}));
  ssnSymSandwichPacked(out.data(), kS.data(), kR.data(), kS.data(), 4);
  EXPECT_EQ(out, (std::vector<double>{48, 13, 30, 29, 33, -4, 110, 48, 38, 191}));
  // S2 = [[2,-1],[-1,3]], R2 = [[1,2],[2,-1]], Q2 = [[4,1],[1,2]]: S2 R2 Q2 = [[5,10],[15,-5]].
  const double s2[3] = {2, -1, 3}, r2[3] = {1, 2, -1}, q2[3] = {4, 1, 2};
  std::vector<double> out2(3, 99.0);
  ssnSymSandwichPacked(out2.data(), s2, r2, q2, 2);
  EXPECT_EQ(out2, (std::vector<double>{5, 15, -5}));
  const double s1 = 2, r1 = -3, q1 = 5;
  double out1 = 0;
  ssnSymSandwichPacked(&out1, &s1, &r1, &q1, 1);
  EXPECT_EQ(out1, -30.0);
}

// Larger orders walk both ways the sandwich forms a row (with the product of row i of S and R
// held whole in its output's unwritten rows, and one element at a time in the last rows):
// against the triple product of the full matrices written out here.
TEST(PackedProductsTest, SandwichMatchesFullTripleProduct) {
  for (const int32_t n : {3, 5, 9, 16}) {
    auto packed = [n](int32_t seed) {
      std::vector<double> p(static_cast<size_t>(n) * (n + 1) / 2);
      for (size_t k = 0; k < p.size(); ++k) p[k] = std::sin(1.7 * seed + 0.37 * k) + 0.1 * seed;
      return p;
    };
    auto at = [](const std::vector<double>& p, int32_t i, int32_t j) {
      return i >= j ? p[i * (i + 1) / 2 + j] : p[j * (j + 1) / 2 + i];
    };
    const std::vector<double> s = packed(1), r = packed(2), q = packed(3);
    for (const std::vector<double>* third : {&q, &s}) {
      std::vector<double> out(s.size(), 99.0);
      ssnSymSandwichPacked(out.data(), s.data(), r.data(), third->data(), n);
      for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j <= i; ++j) {
          double want = 0.0;
          for (int32_t k = 0; k < n; ++k)
            for (int32_t l = 0; l < n; ++l) want += at(s, i, k) * at(r, k, l) * at(*third, l, j);
          EXPECT_NEAR(out[i * (i + 1) / 2 + j], want, 1e-12 * (1.0 + std::fabs(want)))
              << "n " << n << " at (" << i << ", " << j << ")";
        }
      }
    }
  }
}

TEST(PackedProductsTest, SelectionProductsSkipZeros) {
  std::vector<double> work(4), out(4, 9.0);
  // z = e_2 selects column 2 of S; z = (1, 0, 2, 0) gives column 0 + 2 column 2.
  const double e2[4] = {0, 0, 1, 0};
  ssnSymTimesSelVec(out.data(), kS.data(), e2, work.data(), 4);
  EXPECT_EQ(out, (std::vector<double>{0, 1, 3, 1}));
  const double z[4] = {1, 0, 2, 0};
  ssnSymTimesSelVec(out.data(), kS.data(), z, work.data(), 4);
  EXPECT_EQ(out, (std::vector<double>{4, 4, 6, 3}));
  const double none[4] = {0, 0, 0, 0};
  ssnSymTimesSelVec(out.data(), kS.data(), none, work.data(), 4);
  EXPECT_EQ(out, std::vector<double>(4, 0.0));
  // r' M for M 3 by 2: r = (1, 0, -2).
  const double m[6] = {1, 2, 3, 4, 5, 6};
  const double r[3] = {1, 0, -2};
  double rm[2] = {7, 7};
  ssnVecTimesMatSkipZero(rm, m, r, 3, 2);
  EXPECT_EQ(rm[0], -9.0);
  EXPECT_EQ(rm[1], -10.0);
  const double r0[3] = {0, 0, 0};
  ssnVecTimesMatSkipZero(rm, m, r0, 3, 2);
  EXPECT_EQ(rm[0], 0.0);
  EXPECT_EQ(rm[1], 0.0);
}

// The per-column transition: a model whose slot 3 multiplies by a dense T gives S T'
// (numpy: S @ T.T with T = [[1,1,0,0],[0,1,0,0],[0,0,-1,-1],[0,0,1,0]]).
TEST(PackedProductsTest, ApplyPerColumnIsSTransposeOfT) {
  static const double kT[16] = {1, 1, 0, 0, 0, 1, 0, 0, 0, 0, -1, -1, 0, 0, 1, 0};
  StateSpaceSystemOps ops{};
  ops.transitionTimesColumns = [](const StateSpaceSystemOps*, const double* input, int32_t columns,
                                  double* output) {
    ASSERT_EQ(columns, 1);
    for (int i = 0; i < 4; ++i) {
      output[i] = 0;
      for (int j = 0; j < 4; ++j) output[i] += kT[i * 4 + j] * input[j];
    }
  };
  std::vector<double> work(4), out(16);
  ssnApplyPerColumn(&ops, 4, kS.data(), work.data(), out.data());
  EXPECT_EQ(out, (std::vector<double>{6, 2, -1, 0, 7, 5, -1, 1, 1, 1, -4, 3, 1, 0, -7, 1}));
}

}  // namespace

TEST(PackedTraceProductTest, CountsEachOffDiagonalPairTwice) {
  // S = [4 1 -2; 1 3 0.5; -2 0.5 5], R = [1.5 -1 2; -1 2 0.25; 2 0.25 -3]:
  // numpy.trace(S @ R) = -12.75.
  const double S[6] = {4, 1, 3, -2, 0.5, 5};
  const double R[6] = {1.5, -1, 2, 2, 0.25, -3};
  EXPECT_DOUBLE_EQ(ssnPackedTraceProduct(S, R, 3), -12.75);
  EXPECT_DOUBLE_EQ(ssnPackedTraceProduct(S, R, 1), 6.0);
  EXPECT_EQ(ssnPackedTraceProduct(S, R, 0), 0.0);
}
