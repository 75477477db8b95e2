// The break statistic of one state block from the smoother's cumulant and its variance, against
// closed forms: M^- x, diag(M^-) and x'M^- x for a full-rank and a singular two-element block,
// and x/m, 1/m, x^2/m for a one-element block.
#include "ucengine/break_checks.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/missing.h"

namespace {

struct Result {
  std::vector<double> statistics, variances;
};

Result statistic(const UvcBreakBlock& block, const std::vector<double>& r,
                 const std::vector<double>& N) {
  Result out{std::vector<double>(block.dimension + 1), std::vector<double>(block.dimension)};
  std::vector<double> work(3 * block.dimension + block.dimension * (block.dimension + 1));
  std::vector<char> flags(block.dimension);
  uvcBlockBreakStatistic(block, r.data(), N.data(), 1e-10, out.statistics.data(),
                         out.variances.data(), work.data(), flags.data());
  return out;
}

TEST(BreakChecksTest, BlockStatisticsAgainstClosedForms) {
  // Three states, packed lower triangle: N = [[9, ., .], [5, 2, .], [7, 1, 2]].
  const std::vector<double> r = {4, 1, 2};
  const std::vector<double> N = {9, 5, 2, 7, 1, 2};
  // States 1 and 2: M = [[2, 1], [1, 2]], M^-1 = [[2, -1], [-1, 2]] / 3, x = (1, 2).
  Result full = statistic({4, 0, 1, 2}, r, N);
  EXPECT_NEAR(full.statistics[0], 0.0, 1e-12);
  EXPECT_NEAR(full.statistics[1], 1.0, 1e-12);
  EXPECT_NEAR(full.statistics[2], 2.0, 1e-12);
  EXPECT_NEAR(full.variances[0], 2.0 / 3, 1e-12);
  EXPECT_NEAR(full.variances[1], 2.0 / 3, 1e-12);
  // State 0 alone: 4 / 9, 1 / 9, 16 / 9.
  Result one = statistic({2, 0, 0, 1}, r, N);
  EXPECT_NEAR(one.statistics[0], 4.0 / 9, 1e-12);
  EXPECT_NEAR(one.statistics[1], 16.0 / 9, 1e-12);
  EXPECT_NEAR(one.variances[0], 1.0 / 9, 1e-12);

  // A singular block M = [[1, 1], [1, 1]] with x = (1, 1) in its range: the chi-square is the
  // Moore-Penrose x'M+x = 1 (one degree of freedom's worth of information).
  Result singular = statistic({4, 0, 0, 2}, {1, 1}, {1, 1, 1});
  EXPECT_NEAR(singular.statistics[2], 1.0, 1e-12);

  // No variance: every value missing.
  Result none = statistic({2, 0, 0, 1}, {3}, {0});
  EXPECT_TRUE(rtIsMissing(none.statistics[0]));
  EXPECT_TRUE(rtIsMissing(none.statistics[1]));
  EXPECT_TRUE(rtIsMissing(none.variances[0]));
  Result zero = statistic({4, 0, 0, 2}, {1, 1}, {0, 0, 0});
  EXPECT_TRUE(rtIsMissing(zero.statistics[2]));
}

// A cycle of order k occupies 2k states (a pair per harmonic of the trigonometric cycle), and its
// break check is one block of all of them: the level at state 0, cycles of order 1 (states 1,
// 2), 3 (states 3 to 8) and 2 (states 9 to 12, not checked) give the blocks (level, 0, 1),
// (cycle 0, 1, 2), (cycle 1, 3, 6). The statistic of a four-state cycle block against the
// closed form: N* holds blockdiag(A, A) on the block, A = [[2, 1], [1, 2]], A^-1 = [[2, -1],
// [-1, 2]] / 3, with x = (1, 2, 3, 0): estimates (0, 1, 2, -1), variances 2/3, chi-square
// 0 + 2 + 6 + 0 = 8; the states around it are correlated with it and must not enter.
TEST(BreakChecksTest, CyclesOfHigherOrderAreCheckedAsOneBlockOfTheirStates) {
  uv_ucm u{};
  WorkModel m{};
  u.levelPresent = 1;
  u.Level.checkBreak = 1;
  m.level.present = 1;
  m.level.stateIndex = 0;
  UvCycle cycles[3] = {};
  UcmCycleTerm terms[3] = {};
  const int32_t orders[3] = {1, 3, 2}, states[3] = {1, 3, 9}, checked[3] = {1, 1, 0};
  for (int i = 0; i < 3; ++i) {
    cycles[i].order = terms[i].order = orders[i];
    cycles[i].checkBreak = checked[i];
    terms[i].stateIndex = states[i];
  }
  u.ncycle = 3;
  u.Cycle = cycles;
  m.cycleCount = 3;
  m.cycles = terms;
  const UvcRegressionLayout none{nullptr, nullptr, 0};
  ASSERT_EQ(uvcBreakBlockCount(u, m, none), 3);
  std::vector<UvcBreakBlock> blocks(3);
  uvcBreakBlocks(u, m, none, blocks.data());
  const int32_t expected[3][4] = {{2, 0, 0, 1}, {5, 0, 1, 2}, {5, 1, 3, 6}};
  for (int b = 0; b < 3; ++b) {
    EXPECT_EQ(blocks[b].kind, expected[b][0]) << b;
    EXPECT_EQ(blocks[b].instance, expected[b][1]) << b;
    EXPECT_EQ(blocks[b].first, expected[b][2]) << b;
    EXPECT_EQ(blocks[b].dimension, expected[b][3]) << b;
  }

  // Six states, the cycle of order 2 at states 1 to 4.
  const std::vector<double> r = {7, 1, 2, 3, 0, 5};
  const std::vector<double> N = {5,                  // row 0
                                 1, 2,               // row 1
                                 0, 1, 2,            // row 2
                                 1, 0, 0, 2,         // row 3
                                 0, 0, 0, 1, 2,      // row 4
                                 0, 0, 1, 0, 0, 3};  // row 5
  const Result four = statistic({5, 0, 1, 4}, r, N);
  const double estimates[] = {0, 1, 2, -1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(four.statistics[i], estimates[i], 1e-12) << i;
    EXPECT_NEAR(four.variances[i], 2.0 / 3, 1e-12) << i;
  }
  EXPECT_NEAR(four.statistics[4], 8.0, 1e-12);
}

// A one-element block's record over five time points: the information m = 1/var at the first
// point is a rounding residue (1.6e-19 against 1.05e-4, the Nile level's N* at its start and
// at its best-informed point) and loses its values; the others keep theirs. The same record in
// other units of the series (N* scales with 1/y^2: all m times 1e-12) loses the same point
// only, which no fixed threshold on m would do. A record without any information is left as
// it is, and so is one of a wider block.
TEST(BreakChecksTest, UninformedShiftsOfOneElementBlocksAreCleared) {
  for (const double units : {1.0, 1e-12}) {
    SCOPED_TRACE(units);
    const std::vector<double> m = {1.6e-19 * units, 4.9e-5 * units, 1.05e-4 * units,
                                   1.05e-4 * units, 2e-12 * units};
    std::vector<double> statistics, variances;
    for (double info : m) {
      statistics.push_back(3.0 / info);  // x / m for x = 3
      statistics.push_back(9.0 / info);  // x^2 / m
      variances.push_back(1.0 / info);
    }
    UvcBreakRecord record{2, 0, 5, 2, statistics.data(), variances.data()};
    uvcClearUninformedShifts(record, 1.053671212772351e-8);
    EXPECT_TRUE(rtIsMissing(statistics[0]));
    EXPECT_TRUE(rtIsMissing(statistics[1]));
    EXPECT_TRUE(rtIsMissing(variances[0]));
    // 2e-12 / 1.05e-4 = 1.9e-8 lies above the tolerance: kept.
    for (int t = 1; t < 5; ++t) {
      EXPECT_DOUBLE_EQ(statistics[2 * t], 3.0 / m[t]) << t;
      EXPECT_DOUBLE_EQ(statistics[2 * t + 1], 9.0 / m[t]) << t;
      EXPECT_DOUBLE_EQ(variances[t], 1.0 / m[t]) << t;
    }
  }
  std::vector<double> none = {kRtMissing, kRtMissing}, noneVariance = {kRtMissing};
  UvcBreakRecord empty{2, 0, 1, 2, none.data(), noneVariance.data()};
  uvcClearUninformedShifts(empty, 1e-8);
  EXPECT_TRUE(rtIsMissing(noneVariance[0]));
  std::vector<double> wide = {1, 2, 3, 1e20, 1};  // one point of a two-element block
  std::vector<double> wideVariances = {1e20, 1};
  UvcBreakRecord pair{4, 0, 1, 3, wide.data(), wideVariances.data()};
  uvcClearUninformedShifts(pair, 1e-8);
  EXPECT_EQ(wideVariances[0], 1e20);
}

}  // namespace
