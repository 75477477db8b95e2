// Tests of the corrected shock and the block chi-square statistic against numpy (the script
// below) and against the generalized inverse of a singular block written out by hand.
//
//   import numpy as np
//   N = np.array([[5., 1, 2], [1, 4, 0], [2, 0, 6]]); B = np.array([[1., 0], [2, 1], [0, -1]])
//   S = np.array([[0.5, 0.1], [0.1, 0.2]]); s = np.array([1., -2, 0.5]); p = np.array([0.3, -0.4])
//   x = s + B @ p; V = N - B @ S @ B.T           # [1.3, -1.8, 0.9]; V[np.tril_indices(3)]
//   x @ np.linalg.solve(V, x)                     # 2.777583276682529
//   b = V[1:3, 1:3]; xb = x[1:3]
//   xb @ np.linalg.solve(b, xb)                   # 2.6660804020100506
//   np.linalg.solve(b, xb)                        # [-1.35678391959799, 0.24874371859296482]
#include "statespace/shock_chi_square.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const std::vector<double> kN = {5, 1, 4, 2, 0, 6};   // packed
const std::vector<double> kB = {1, 0, 2, 1, 0, -1};  // 3 by 2
const std::vector<double> kS = {0.5, 0.1, 0.2};      // packed
const std::vector<double> kShock = {1, -2, 0.5};
const std::vector<double> kEstimate = {0.3, -0.4};
const std::vector<double> kX = {1.3, -1.8, 0.9};
const std::vector<double> kV = {4.5, -0.1, 1.4, 2.1, 0.4, 5.8};
constexpr double kTolerance = 1.053671212772351e-08;

TEST(CorrectedShock, AddsTheAugmentedEstimateAndRemovesItsVariance) {
  std::vector<double> x(3), V(6), work(6);
  ssnCorrectedShock(kShock.data(), kN.data(), kB.data(), 3, 2, kEstimate.data(), kS.data(),
                    x.data(), V.data(), work.data());
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], kX[i], 1e-15) << i;
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(V[i], kV[i], 1e-14) << i;
}

TEST(CorrectedShock, WithoutAugmentedColumnsCopiesTheShock) {
  std::vector<double> x(3), V(6), work(6);
  ssnCorrectedShock(kShock.data(), kN.data(), kB.data(), 3, 0, kEstimate.data(), kS.data(),
                    x.data(), V.data(), work.data());
  EXPECT_EQ(x, kShock);
  EXPECT_EQ(V, kN);
  ssnCorrectedShock(kShock.data(), kN.data(), kB.data(), 3, 2, kEstimate.data(), nullptr, x.data(),
                    V.data(), work.data());
  EXPECT_EQ(V, kN);
}

TEST(BlockChiSquare, WholeAndCopiedBlocksMatchTheDirectSolve) {
  std::vector<double> G(6), estimate(3), work(12);
  std::vector<char> pivots(3);
  for (PivotOrder order : {PivotOrder::InOrder, PivotOrder::BySize}) {
    for (bool whole : {false, true}) {
      const ShockChiSquare q =
          ssnBlockChiSquare({kX.data(), kV.data(), 0, 3, whole}, kTolerance, order,
                            {G.data(), nullptr, work.data(), pivots.data()});
      EXPECT_NEAR(q.statistic, 2.777583276682529, 1e-14) << whole;
      EXPECT_EQ(q.rank, 3);
    }
    // The trailing 2 by 2 block alone, with its estimate G x_b.
    const ShockChiSquare q =
        ssnBlockChiSquare({kX.data(), kV.data(), 1, 2}, kTolerance, order,
                          {G.data(), estimate.data(), work.data(), pivots.data()});
    EXPECT_NEAR(q.statistic, 2.6660804020100506, 1e-14);
    EXPECT_EQ(q.rank, 2);
    EXPECT_NEAR(estimate[0], -1.35678391959799, 1e-14);
    EXPECT_NEAR(estimate[1], 0.24874371859296482, 1e-14);
  }
}

TEST(BlockChiSquare, SingularBlockUsesTheGeneralizedInverseAndCountsItsRank) {
  // V = v v' with v = (1, 2). The first pivot 1 is swept and the second leaves 4 - 4 = 0, so
  // G = [[1, 0], [0, 0]] and x'G x = x_0^2 on one degree of freedom. By size the pivots are
  // compared relative to their own diagonals, both 1 at the start, and the tie goes to the
  // first: the same G.
  const std::vector<double> V = {1, 2, 4};
  const std::vector<double> x = {3, -5};
  std::vector<double> G(3), estimate(2), work(7);
  std::vector<char> pivots(2);
  const ShockChiSquareScratch out{G.data(), estimate.data(), work.data(), pivots.data()};
  for (PivotOrder order : {PivotOrder::InOrder, PivotOrder::BySize}) {
    const ShockChiSquare q = ssnBlockChiSquare({x.data(), V.data(), 0, 2}, kTolerance, order, out);
    EXPECT_EQ(q.rank, 1);
    EXPECT_NEAR(q.statistic, 9.0, 1e-15);
    EXPECT_NEAR(G[0], 1.0, 1e-15);
    EXPECT_EQ(G[1], 0.0);
    EXPECT_EQ(G[2], 0.0);
    EXPECT_NEAR(estimate[0], 3.0, 1e-15);
    EXPECT_EQ(estimate[1], 0.0);
  }
}

TEST(BlockChiSquare, EmptyBlockWritesNothing) {
  double G = -1, estimate = -1, work = -1;
  char pivot = 'x';
  const ShockChiSquare q = ssnBlockChiSquare({kX.data(), kV.data(), 0, 0}, kTolerance,
                                             PivotOrder::InOrder, {&G, &estimate, &work, &pivot});
  EXPECT_EQ(q.statistic, 0.0);
  EXPECT_EQ(q.rank, 0);
  EXPECT_EQ(G, -1);
  EXPECT_EQ(estimate, -1);
}

}  // namespace
