// Tests of the one-pivot sweep of a packed symmetric matrix: full and partial sweeps against
// the inverse and the Schur complement computed with numpy, sweeping back, independence of the
// order, and the tolerance rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "statespace/vector_kernels.h"

namespace {

// S = [[4,2,0,1],[2,5,1,0],[0,1,3,1],[1,0,1,6]], positive definite, packed.
const std::vector<double> kS = {4, 2, 5, 0, 1, 3, 1, 0, 1, 6};

void sweepAll(std::vector<double>& a, std::string& state, const std::vector<int>& pivots,
              double tol = 0.0) {
  std::vector<double> work(state.size());
  for (int k : pivots) {
    ssnPackedSweep(a.data(), k, static_cast<int32_t>(state.size()), state.data(), work.data(), tol);
  }
}

void expectNear(const std::vector<double>& got, const std::vector<double>& want, double tol) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << "at " << i;
}

TEST(PackedSweepTest, SweepingEveryPivotInverts) {
  // numpy.linalg.inv(S), lower triangle row by row.
  const std::vector<double> inverse = {
      0.34347826086956523,  -0.15217391304347827, 0.28260869565217395,  0.07391304347826087,
      -0.10869565217391304, 0.39565217391304347,  -0.06956521739130435, 0.043478260869565216,
      -0.07826086956521738, 0.19130434782608693};
  for (const std::vector<int>& order : {std::vector<int>{0, 1, 2, 3}, {3, 1, 0, 2}}) {
    std::vector<double> a = kS;
    std::string state = "0000";
    sweepAll(a, state, order);
    EXPECT_EQ(state, "1111");
    expectNear(a, inverse, 1e-15);
  }
}

// Sweeping pivots {0, 1} leaves inv(S_KK) in the swept block, S_UK inv(S_KK) between the
// blocks and the Schur complement S_UU - S_UK inv(S_KK) S_KU in the unswept one (numpy).
TEST(PackedSweepTest, PartialSweepGivesInverseAndSchurComplement) {
  const std::vector<double> expected = {0.3125, -0.125, 0.25,   -0.125, 0.25,
                                        2.75,   0.3125, -0.125, 1.125,  5.6875};
  for (const std::vector<int>& order : {std::vector<int>{0, 1}, {1, 0}}) {
    std::vector<double> a = kS;
    std::string state = "0000";
    sweepAll(a, state, order);
    EXPECT_EQ(state, "1100");
    expectNear(a, expected, 1e-15);
  }
}

// A swept pivot swept again is restored: the same routine undoes it, in any order.
TEST(PackedSweepTest, SweepingBackRestores) {
  std::vector<double> a = kS;
  std::string state = "0000";
  sweepAll(a, state, {2, 0, 3});
  sweepAll(a, state, {0});
  std::vector<double> only23 = kS;
  std::string state23 = "0000";
  sweepAll(only23, state23, {3, 2});
  EXPECT_EQ(state, state23);
  expectNear(a, only23, 1e-14);
  sweepAll(a, state, {3, 2});
  EXPECT_EQ(state, "0000");
  expectNear(a, kS, 1e-14);
}

TEST(PackedSweepTest, ToleranceRules) {
  std::vector<double> work(2);
  // 1 by 1: the pivot becomes its reciprocal and the state toggles.
  double one[1] = {4.0};
  char state1[] = "0";
  ssnPackedSweep(one, 0, 1, state1, work.data(), 0.0);
  EXPECT_EQ(one[0], 0.25);
  EXPECT_EQ(state1[0], '1');
  // A zero pivot with tol 0 is skipped: nothing changes, not even the state.
  double zero[3] = {0.0, 1.0, 2.0};
  char state2[] = "00";
  ssnPackedSweep(zero, 0, 2, state2, work.data(), 0.0);
  EXPECT_EQ(zero[0], 0.0);
  EXPECT_EQ(zero[1], 1.0);
  EXPECT_EQ(zero[2], 2.0);
  EXPECT_EQ(std::string(state2), "00");
  // A negative pivot is refused by a non-negative tolerance and taken by a negative one that
  // tests its magnitude.
  double negative[1] = {-4.0};
  char state3[] = "0";
  ssnPackedSweep(negative, 0, 1, state3, work.data(), 1e-12);
  EXPECT_EQ(negative[0], -4.0);
  EXPECT_EQ(state3[0], '0');
  ssnPackedSweep(negative, 0, 1, state3, work.data(), -1e-12);
  EXPECT_EQ(negative[0], -0.25);
  EXPECT_EQ(state3[0], '1');
  // Pivot at the tolerance is skipped, just above it is swept.
  double small[1] = {1e-6};
  char state4[] = "0";
  ssnPackedSweep(small, 0, 1, state4, work.data(), 1e-6);
  EXPECT_EQ(state4[0], '0');
  ssnPackedSweep(small, 0, 1, state4, work.data(), -1e-6);
  EXPECT_EQ(state4[0], '0');
  ssnPackedSweep(small, 0, 1, state4, work.data(), 0.9e-6);
  EXPECT_EQ(state4[0], '1');
  // A pivot index outside the matrix changes nothing.
  double two[3] = {1.0, 0.5, 2.0};
  char state5[] = "00";
  ssnPackedSweep(two, 2, 2, state5, work.data(), 0.0);
  ssnPackedSweep(two, -1, 2, state5, work.data(), 0.0);
  EXPECT_EQ(std::string(state5), "00");
  EXPECT_EQ(two[2], 2.0);
}

}  // namespace
