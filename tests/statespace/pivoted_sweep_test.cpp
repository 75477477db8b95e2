// Tests of the pivoted sweep under the options its callers use: a regression's inverse
// cross-product, coefficients and residual sum of squares; a column that is a combination of
// others, dropped in order and by size, with its row cleared or kept; the given references and
// the stop on a refused pivot; an indefinite matrix by magnitude; and the reverse sweep.
//
// The expected values are numpy's (numpy 1.x, float64):
//   x1 = [1,2,4,3,5,7]; x2 = [2,1,0,3,1,2]; y = [3,4,6,8,9,13]; x3 = x1 + 2 x2
//   A = [1, x1, x2, y];  S = A'A;  inv(S[:3,:3]); beta = lstsq(A[:, :3], y); rss
//   A2 = [1, x1, x2, x3, y];  S2 = A2'A2 (rank of [1, x1, x2, x3] is 3)
//   swept on K = {0, 2} (U = {1, 3}): inv(S_KK) on K, S_UK inv(S_KK) in the rows of U and the
//   columns of K, -inv(S_KK) S_KU in the rows of K and the columns of U (the sweep's sign there),
//   the Schur complement S_UU - S_UK inv(S_KK) S_KU on U
//   indefinite: inv([[2,1,0],[1,-3,1],[0,1,1]])
// The g2-inverse of S2 is inv(S[:3,:3]) with zeros in row and column 3, and beta and rss in row 4.
// By size, numpy's greedy choice of the largest Schur complement share (S_ii - S_iK inv(S_KK)
// S_Ki) / S_ii takes the pivots 0, 2, 1 and then finds no share above 1e-10 for pivot 3.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/missing.h"
#include "statespace/packed_sweep.h"
#include "statespace/vector_kernels.h"

namespace {

// clang-format off
const std::vector<double> kS = {6, 22, 104, 9, 32, 19, 43, 195, 69, 375};
const std::vector<double> kS2 = {6, 22, 104, 9, 32, 19, 40, 168, 70, 308, 43, 195, 69, 333, 375};
// inv(X'X) in rows 0..2, beta in row 3, rss on its diagonal.
const std::vector<double> kRegression = {
    1.2460732984293206, -0.17015706806282735, 0.043193717277486936, -0.30366492146596885,
    0.007853403141361296, 0.18324607329842937, -0.5523560209424014, 1.6479057591623025,
    1.1178010471204192, 0.28141361256544545};
const std::vector<double> kG2 = {
    1.2460732984293206, -0.17015706806282735, 0.043193717277486936, -0.30366492146596885,
    0.007853403141361296, 0.18324607329842937, 0.0, 0.0, 0.0, 0.0,
    -0.5523560209424014, 1.6479057591623025, 1.1178010471204192, 0.0, 0.28141361256544545};
const std::vector<double> kSweptZeroTwo = {
    0.5757575757575758, 3.9393939393939394, 23.15151515151514, -0.27272727272727276,
    0.18181818181818166, 0.18181818181818182, 5.939393939393937, 38.151515151515184,
    0.8181818181818192, 63.151515151515184};
const std::vector<double> kIndefinite = {2, 1, -3, 0, 1, 1};
const std::vector<double> kIndefiniteInverse = {
    0.4444444444444444, 0.1111111111111111, -0.2222222222222222, -0.11111111111111112,
    0.22222222222222224, 0.7777777777777779};
// clang-format on

SsnSweepOptions inOrder(SsnSweepDropped dropped) {
  SsnSweepOptions o;
  o.order = SsnSweepOrder::kInOrder;
  o.tolerance = 1e-12;
  o.references = SsnSweepReferences::kSave;
  o.referenceFloor = 1e-300;
  o.dropped = dropped;
  o.resetFlags = true;
  return o;
}

SsnSweepOptions bySize(SsnSweepDropped dropped) {
  SsnSweepOptions o;
  o.tolerance = 1e-10;
  o.references = SsnSweepReferences::kSave;
  o.dropped = dropped;
  o.resetFlags = true;
  return o;
}

struct Case {
  const char* name;
  std::vector<double> matrix;
  int32_t last;  // pivots 0..last
  SsnSweepOptions options;
  int32_t rank;
  std::string flags;
  std::vector<double> expected;  // elements (i, j) of rows and columns kept, packed
  double tolerance;
};

TEST(PivotedSweepTest, CasesAgainstNumpy) {
  const std::vector<Case> cases = {
      {"regression in order", kS, 2, inOrder(SsnSweepDropped::kClear), 3, "1110", kRegression,
       1e-13},
      {"regression by size", kS, 2, bySize(SsnSweepDropped::kClear), 3, "1110", kRegression,
       1e-13},
      {"singular column in order, cleared", kS2, 3, inOrder(SsnSweepDropped::kClear), 3, "11100",
       kG2, 1e-12},
      {"singular column by size, cleared", kS2, 3, bySize(SsnSweepDropped::kClear), 3, "11100",
       kG2, 1e-12},
      {"indefinite by magnitude", kIndefinite, 2,
       [] {
         SsnSweepOptions o;
         o.tolerance = -1e-10;
         o.resetFlags = true;
         return o;
       }(),
       3, "111", kIndefiniteInverse, 1e-15},
  };
  for (const Case& c : cases) {
    std::vector<double> a = c.matrix;
    const auto n = static_cast<int32_t>(c.flags.size());
    std::string flags(c.flags.size(), 'x');
    std::vector<double> references(c.flags.size()), work(c.flags.size());
    SsnSweepOptions options = c.options;
    options.referenceDiagonals = references.data();
    double logDet = 0;
    EXPECT_EQ(ssnSweepPivots(a.data(), n, 0, c.last, flags.data(), work.data(), options, &logDet),
              c.rank)
        << c.name;
    EXPECT_EQ(flags, c.flags) << c.name;
    ASSERT_EQ(a.size(), c.expected.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], c.expected[i], c.tolerance) << c.name;
    if (options.tolerance < 0) {
      EXPECT_TRUE(rtIsMissing(logDet)) << c.name;
    }
  }
}

// Kept instead of cleared, the dropped column's row holds what the sweeps left: its residual
// (zero up to rounding, as x3 is x1 + 2 x2) and the coefficients of x3 on the swept columns,
// (0, 1, 2) exactly; the rest is as with clearing.
TEST(PivotedSweepTest, DroppedColumnKeptHoldsItsCoefficients) {
  for (const SsnSweepOptions& options :
       {inOrder(SsnSweepDropped::kKeep), bySize(SsnSweepDropped::kKeep)}) {
    std::vector<double> a = kS2, references(5), work(5);
    std::string flags(5, '0');
    SsnSweepOptions o = options;
    o.referenceDiagonals = references.data();
    EXPECT_EQ(ssnSweepPivots(a.data(), 5, 0, 3, flags.data(), work.data(), o), 3);
    EXPECT_EQ(flags, "11100");
    EXPECT_NEAR(a[6], 0.0, 1e-11);
    EXPECT_NEAR(a[7], 1.0, 1e-11);
    EXPECT_NEAR(a[8], 2.0, 1e-11);
    EXPECT_NEAR(a[9], 0.0, 1e-9);
    for (int i : {0, 1, 2, 3, 4, 5, 10, 11, 12, 14}) EXPECT_NEAR(a[i], kG2[i], 1e-11) << i;
  }
}

// Given references: a zero reference is never swept; the pivots the shares allow are.
// A refused pivot (below the absolute floor) stops the sweep or is skipped.
TEST(PivotedSweepTest, GivenReferencesAndRefusedPivots) {
  {
    std::vector<double> a = kS, work(4);
    std::vector<double> references = {6, 0, 19, 375};  // pivot 1 left out
    std::string flags(4, '0');
    SsnSweepOptions o = bySize(SsnSweepDropped::kKeep);
    o.references = SsnSweepReferences::kGiven;
    o.referenceDiagonals = references.data();
    EXPECT_EQ(ssnSweepPivots(a.data(), 4, 0, 2, flags.data(), work.data(), o), 2);
    EXPECT_EQ(flags, "1010");
    // Pivots {0, 2} swept: numpy's Schur complement of S on them (the reverse-sweep reference).
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], kSweptZeroTwo[i], 1e-12) << i;
  }
  // diag(1e-320, 4, 1e-300) with references (1e-320, 1, 1e-300): the shares are 1, 4, 1, so
  // pivot 1 goes first, then pivot 0 (the tie goes to the lower index), which the one-pivot
  // sweep refuses (at most its floor): the sweep stops there, or goes on to pivot 2.
  for (const auto& [refused, swept, after] :
       std::vector<std::tuple<SsnSweepRefused, int32_t, std::string>>{
           {SsnSweepRefused::kStop, 1, "010"}, {SsnSweepRefused::kSkip, 2, "011"}}) {
    std::vector<double> a = {1e-320, 0, 4, 0, 0, 1e-300}, work(3);
    std::vector<double> references = {1e-320, 1, 1e-300};
    std::string flags(3, '0');
    SsnSweepOptions o;
    o.tolerance = 1e-10;
    o.references = SsnSweepReferences::kGiven;
    o.referenceDiagonals = references.data();
    o.refused = refused;
    EXPECT_EQ(ssnSweepPivots(a.data(), 3, 0, 2, flags.data(), work.data(), o), swept);
    EXPECT_EQ(flags, after);
    EXPECT_EQ(a[0], 1e-320);
    EXPECT_EQ(a[2], 0.25);
  }
}

// The reverse sweep: sweeping a swept pivot again takes it back out, so sweeping 0..2 and then
// back 1 and 3's pivots leaves the matrix swept on {0, 2}; sweeping the rest back restores S.
TEST(PivotedSweepTest, ReverseSweepTakesPivotsBack) {
  std::vector<double> a = kS, references(4), work(4);
  std::string flags(4, '0');
  SsnSweepOptions o = inOrder(SsnSweepDropped::kKeep);
  o.referenceDiagonals = references.data();
  ASSERT_EQ(ssnSweepPivots(a.data(), 4, 0, 2, flags.data(), work.data(), o), 3);
  ssnPackedSweep(a.data(), 1, 4, flags.data(), work.data(), 0.0);
  EXPECT_EQ(flags, "1010");
  for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], kSweptZeroTwo[i], 1e-12) << i;
  ssnPackedSweep(a.data(), 0, 4, flags.data(), work.data(), 0.0);
  ssnPackedSweep(a.data(), 2, 4, flags.data(), work.data(), 0.0);
  EXPECT_EQ(flags, "0000");
  for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], kS[i], 1e-11) << i;
}

// An invalid range or a NaN tolerance changes nothing, the flags included.
TEST(PivotedSweepTest, InvalidRequestsChangeNothing) {
  std::vector<double> work(4);
  for (const auto& [first, last, tolerance] :
       std::vector<std::tuple<int32_t, int32_t, double>>{
           {1, 0, 1e-10}, {-1, 2, 1e-10}, {0, 4, 1e-10}, {0, 3, std::nan("")}}) {
    std::vector<double> a = kS;
    std::string flags = "x0x0";
    SsnSweepOptions o;
    o.tolerance = tolerance;
    o.resetFlags = true;
    EXPECT_EQ(ssnSweepPivots(a.data(), 4, first, last, flags.data(), work.data(), o), 0);
    EXPECT_EQ(flags, "x0x0");
    EXPECT_EQ(a, kS);
  }
}

}  // namespace
