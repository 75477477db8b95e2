// Tests of the regression design: plain inputs and groups, spline regressor rows against
// scipy's B-spline basis (spline_design_reference.py), knot placement, spline seasons whose
// columns sum to zero inside the span of scipy's basis, and the assembled design matrices.
#include "engines/ucm/regression_design.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engines/ucm/input_placement.h"
#include "engines/ucm/spline_season_design.h"
#include "engines/ucm/ucm_status.h"
#include "runtime/missing.h"
#include "statespace/dense_algebra.h"
#include "ucm_test_support.h"

namespace {

constexpr double kDelta = 1.053671212772351e-8;

class RegressionDesignTest : public ucmtest::PoolTest {
 protected:
  uv_ucm withInputs(int32_t count) {
    uv_ucm u{};
    u.nindep = count;
    u.nx = count;
    u.inputInfo = static_cast<UvInputInfo*>(
        pool_->allocate(pool_, int64_t(sizeof(UvInputInfo)) * count, kPoolZeroFill));
    return u;
  }
  UvInputInfo& spline(uv_ucm& u, int32_t i, int32_t degree, std::vector<double> interior,
                      bool quantiles) {
    UvInputInfo& input = u.inputInfo[i];
    input.splineType = 1;
    input.nknotsGiven = quantiles ? 1 : 0;
    input.degree = degree;
    input.nKnots = int32_t(interior.size());
    input.knots = static_cast<double*>(
        pool_->allocate(pool_, int64_t(8 * (interior.size() + 2 * degree) + 8), kPoolZeroFill));
    for (size_t k = 0; k < interior.size(); ++k) input.knots[degree + k] = interior[k];
    input.minInput = kRtMissing;
    input.maxInput = kRtMissing;
    return input;
  }
};

void expectRow(const double* row, const std::vector<double>& expected, const char* what) {
  for (size_t j = 0; j < expected.size(); ++j)
    EXPECT_NEAR(row[j], expected[j], 1e-14) << what << " column " << j;
}

TEST_F(RegressionDesignTest, PlainInputsAndGroups) {
  uv_ucm u = withInputs(5);
  for (int32_t i : {3, 4}) {
    u.inputInfo[i].Random = 1;
    u.inputInfo[i].variance = 0.5 + i;
  }
  u.inputInfo[4].noest = 1;
  // Rows of the 5 inputs and 2 further values: two transfer-function items of one column each.
  UcmInputItem items[2] = {};
  for (int32_t i = 0; i < 2; ++i) {
    items[i].inputCount = 1;
    items[i].firstInput = 5 + i;
    items[i].seasonLength = 1;
  }
  u.transferInputCount = 2;
  u.transferInputs = items;
  std::vector<double> values;
  for (int32_t t = 0; t < 4; ++t)
    for (int32_t c = 0; c < 7; ++c) values.push_back(10.0 * t + c);
  UcmRegressionDesign d{};
  ASSERT_EQ(ucmBuildDesign(u, values.data(), 3, 1, pool_, d), 0);
  ASSERT_EQ(d.fixedInputCount, 3);
  ASSERT_EQ(d.randomInputCount, 2);
  for (int32_t t = 0; t < 4; ++t) {
    for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(d.fixedInputValues[t * 3 + c], 10.0 * t + c);
    for (int32_t c = 0; c < 2; ++c) EXPECT_EQ(d.randomInputValues[t * 2 + c], 10.0 * t + 3 + c);
    for (int32_t c = 0; c < 2; ++c) EXPECT_EQ(d.transferValues[t * 2 + c], 10.0 * t + 5 + c);
  }
  EXPECT_EQ(d.transferColumnCount, 2);
  EXPECT_EQ(d.randomInputIndex[0], 3);
  EXPECT_EQ(d.randomInputIndex[1], 4);
  EXPECT_EQ(d.randomInputEstimate[0], 1);
  EXPECT_EQ(d.randomInputEstimate[1], 0);
  // Without groups each random input has a variance group of its own.
  ASSERT_EQ(d.randomGroupCount, 2);
  EXPECT_EQ(d.randomGroupSizes[0], 1);

  // Groups walked from nx: a group whose first input is fixed adds nothing.
  uv_ucm grouped = withInputs(5);
  for (int32_t i : {2, 3, 4}) grouped.inputInfo[i].Random = 1;
  grouped.nx = 1;
  grouped.nrandGroupSize = 2;
  grouped.randGroupSize = ints({1, 3});
  UcmRegressionDesign g{};
  ASSERT_EQ(ucmBuildDesign(grouped, values.data(), 4, 0, pool_, g), 0);
  ASSERT_EQ(g.randomGroupCount, 1);
  EXPECT_EQ(g.randomGroupSizes[0], 3);
}

// Rows of a degree-3 regressor with the given knots 6 and 2.5 (sorted first) over x = 1..8,
// and lead rows beyond the padded range.
TEST_F(RegressionDesignTest, SplineRowsWithGivenKnotsMatchScipy) {
  uv_ucm u = withInputs(1);
  UvInputInfo& input = spline(u, 0, 3, {6.0, 2.5}, false);
  std::vector<double> x = {1, 2, 3, 4, 5, 6, 7, 8, 20.0, -5.0, 8.0 + 2 * kDelta};
  UcmRegressionDesign d{};
  ASSERT_EQ(ucmBuildDesign(u, x.data(), 8, 3, pool_, d), 0);
  ASSERT_EQ(d.splineInputCount, 1);
  ASSERT_EQ(d.splineInputColumns[0], 6);
  EXPECT_DOUBLE_EQ(input.knots[0], 1.0 - kDelta);
  EXPECT_EQ(input.knots[3], 2.5);
  EXPECT_EQ(input.knots[4], 6.0);
  EXPECT_DOUBLE_EQ(input.knots[7], 8.0 + kDelta);
  const double* block = d.splineInputBlocks[0];
  expectRow(block + 0 * 6,
            {0.99999997892657611, 2.1073423998411538e-08, 4.4408920773655415e-17, 0, 0, 0},
            "row 0");
  expectRow(
      block + 2 * 6,
      {0, 0.30857142727089726, 0.54337662408031717, 0.14687131110903526, 0.0011806375397502575, 0},
      "row 2");
  expectRow(block + 7 * 6,
            {0, 0, 0, 3.027881352550258e-17, 1.5805069056548383e-08, 0.99999998419493097}, "row 7");
  expectRow(block + 8 * 6, {0, 0, 0, 0, 0, 1}, "lead above");
  expectRow(block + 9 * 6, {1, 0, 0, 0, 0, 0}, "lead below");
  expectRow(block + 10 * 6, {0, 0, 0, 0, 0, 1}, "lead at the upper pad");
}

// Quantile knots: 100 distinct values 0 .. 9.9 give the sorted values at 25, 50 and 75.
TEST_F(RegressionDesignTest, QuantileKnotsMatchScipyRows) {
  uv_ucm u = withInputs(1);
  UvInputInfo& input = spline(u, 0, 2, {0, 0, 0}, true);
  std::vector<double> x;
  for (int32_t t = 0; t < 100; ++t) x.push_back(double((t * 37) % 100) / 10.0);
  x.push_back(0.35);
  x.push_back(9.12);
  UcmRegressionDesign d{};
  ASSERT_EQ(ucmBuildDesign(u, x.data(), 100, 2, pool_, d), 0);
  EXPECT_EQ(input.knots[2], 2.5);
  EXPECT_EQ(input.knots[3], 5.0);
  EXPECT_EQ(input.knots[4], 7.5);
  const double* block = d.splineInputBlocks[0];
  expectRow(block + 100 * 6,
            {0.73959999376563823, 0.25060000570626179, 0.0098000005281000165, 0, 0, 0}, "0.35");
  expectRow(block + 101 * 6,
            {0, 0, 0, 0.051734694936900021, 0.49264030906375866, 0.45562499599934125}, "9.12");
}

TEST_F(RegressionDesignTest, KnotPlacementEdgeCases) {
  // Every observation equal, no bounds: margin 0, all knots at the value, rows at it load the
  // last column.
  uv_ucm same = withInputs(1);
  UvInputInfo& flat = spline(same, 0, 1, {0, 0}, true);
  std::vector<double> x(5, 3.0);
  UcmRegressionDesign d{};
  ASSERT_EQ(ucmBuildDesign(same, x.data(), 5, 0, pool_, d), 0);
  for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(flat.knots[k], 3.0);
  expectRow(d.splineInputBlocks[0], {0, 0, 0, 1}, "equal values");

  // Given knots at or beyond the observed range move inside it by m2; a minInput below the
  // data widens the lower pad (margin from the widened range 9 - (-1) >= 1: delta).
  uv_ucm given = withInputs(1);
  UvInputInfo& inside = spline(given, 0, 1, {9.5, 0.5}, false);
  inside.minInput = -1.0;
  std::vector<double> y = {1, 5, 9};
  UcmRegressionDesign g{};
  ASSERT_EQ(ucmBuildDesign(given, y.data(), 3, 0, pool_, g), 0);
  EXPECT_EQ(inside.knots[0], -1.0 - kDelta);
  EXPECT_EQ(inside.knots[1], 1.0 + kDelta);
  EXPECT_EQ(inside.knots[2], 9.0 - kDelta);

  // Quantile knots without observation rows cannot be placed.
  uv_ucm none = withInputs(1);
  spline(none, 0, 2, {0}, true);
  UcmRegressionDesign n{};
  EXPECT_EQ(ucmBuildDesign(none, y.data(), 0, 3, pool_, n), kUcmSplineWithoutData);
}

// The reference basis of the season positions (scipy, spline_design_reference.py).
const double kSeasonBasis[12][6] = {
    {0.9999999894632885, 1.0536712079564772e-08, 1.5860328937634134e-17, 5.0641127557937866e-27, 0,
     0},
    {0.29629629317430761, 0.58352229917331344, 0.11585240321654852, 0.0043290044358306875, 0, 0},
    {0.037037036646788452, 0.57294028589141954, 0.35539064252250813, 0.034632034939283809, 0, 0},
    {0, 0.3265306112618811, 0.55658627143381789, 0.116883117304301, 0, 0},
    {0, 0.1377551016261061, 0.59560528766543119, 0.26273336071875242, 0.0039062499897102414, 0},
    {0, 0.040816326407735137, 0.50139146572836024, 0.42654220794622255, 0.031249999917681931, 0},
    {0, 0.0051020408009668922, 0.34108302433263193, 0.54834618514422462, 0.10546874972217653, 0},
    {0, 0, 0.18181818218827298, 0.5681818184702716, 0.24999999934145545, 0},
    {0, 0, 0.07670454581273109, 0.45063920539117064, 0.45703124891957536, 0.015624999876522896},
    {0, 0, 0.022727272953137184, 0.25852272861090619, 0.5937499994237736, 0.12499999901218317},
    {0, 0, 0.0028409091640429129, 0.079190342142756442, 0.4960937520270825, 0.42187499666611827},
    {0, 0, 3.3233246298374359e-27, 1.0408342196155436e-17, 7.9025345746386245e-09,
     0.99999999209746537},
};

// The residual of the least-squares fit of `column` (12 values) by the reference basis: zero
// when the column lies in the span of the B-splines.
double residualOutsideBasis(const std::vector<double>& column) {
  double BtB[36];
  double Bty[6];
  double basis[72];
  for (int32_t p = 0; p < 12; ++p)
    for (int32_t k = 0; k < 6; ++k) basis[p * 6 + k] = kSeasonBasis[p][k];
  ssnMatMulAtB(BtB, basis, basis, 6, 12, 6);
  ssnMatMulAtB(Bty, basis, column.data(), 6, 12, 1);
  std::vector<unsigned char> work(ssnSolveLinearWorkBytes(6) + 8);
  EXPECT_EQ(ssnSolveLinear(BtB, Bty, 6, 1, work.data(), 0), 0);
  double worst = 0.0;
  for (int32_t p = 0; p < 12; ++p) {
    double fit = 0.0;
    for (int32_t k = 0; k < 6; ++k) fit += kSeasonBasis[p][k] * Bty[k];
    worst = std::max(worst, std::fabs(fit - column[p]));
  }
  return worst;
}

TEST_F(RegressionDesignTest, SplineSeasonColumnsSumToZeroInsideTheBasis) {
  uv_ucm u{};
  UvSplineSeason& season = splineSeason(u);
  season.offset = 12;
  season.variance = 0.3;  // estimated: a random spline season
  UcmRegressionDesign d{};
  ASSERT_EQ(ucmBuildDesign(u, nullptr, 20, 4, pool_, d), 0);
  ASSERT_EQ(d.randomSplineSeasonCount, 1);
  const int32_t r = d.randomSplineSeasonColumns[0];
  ASSERT_EQ(r, 5);
  const double* block = d.randomSplineSeasonBlocks[0];
  // Offset 12: row 0 is position 12, row 1 position 1; the lead rows continue the cycle.
  auto at = [&](int32_t position, int32_t column) {
    const int32_t row = position == 12 ? 0 : position;
    return block[row * r + column];
  };
  for (int32_t c = 0; c < r; ++c) {
    std::vector<double> column(12);
    double sum = 0.0;
    for (int32_t p = 1; p <= 12; ++p) sum += column[p - 1] = at(p, c);
    EXPECT_NEAR(sum, 0.0, 1e-12) << c;
    EXPECT_LT(residualOutsideBasis(column), 1e-12) << c;
    for (int32_t t = 12; t < 24; ++t) EXPECT_EQ(block[t * r + c], block[(t - 12) * r + c]);
  }
  // Five independent columns: R'R is of full rank.
  double RtR[25];
  double R[60];
  for (int32_t p = 0; p < 12; ++p)
    for (int32_t c = 0; c < r; ++c) R[p * r + c] = block[p * r + c];
  ssnMatMulAtB(RtR, R, R, 5, 12, 5);
  std::vector<unsigned char> work(ssnSolveLinearWorkBytes(5) + 8);
  EXPECT_EQ(ssnSolveLinear(RtR, nullptr, 5, 0, work.data(), 0), 0);
}

TEST_F(RegressionDesignTest, TiedPositionsTakeOneValue) {
  uv_ucm u{};
  UvSplineSeason& season = splineSeason(u);
  season.knotGroups = knotLists({{12, 3}});
  season.nGroups = 1;
  season.noest = 1;  // fixed at 0: a fixed spline season
  UcmRegressionDesign d{};
  ASSERT_EQ(ucmBuildDesign(u, nullptr, 12, 0, pool_, d), 0);
  ASSERT_EQ(d.splineSeasonCount, 1);
  ASSERT_EQ(d.splineSeasonColumns[0], 4);
  EXPECT_EQ(season.knotGroups[0].knots[0], 3);  // sorted in place
  const double* block = d.splineSeasonBlocks[0];
  for (int32_t c = 0; c < 4; ++c) EXPECT_NEAR(block[2 * 4 + c], block[11 * 4 + c], 1e-12);
}

TEST_F(RegressionDesignTest, SplineSeasonKnotsMustLieInside) {
  for (int32_t knot : {1, 12, 15}) {
    uv_ucm u{};
    UvSplineSeason& season = splineSeason(u);
    season.knotSpace = knotLists({{8, knot}});
    UcmRegressionDesign d{};
    EXPECT_EQ(ucmBuildDesign(u, nullptr, 12, 0, pool_, d), kUcmSplineSeasonKnots) << knot;
  }
  uv_ucm u{};
  UvSplineSeason& season = splineSeason(u);
  season.knotSpace = knotLists({{8, 4}});  // out of order: sorted first
  UcmRegressionDesign d{};
  EXPECT_EQ(ucmBuildDesign(u, nullptr, 12, 0, pool_, d), 0);
}

// The assembled designs: a spline regressor gives all but its last basis column; the fixed
// columns come first in input order, then the spline seasons; the variance groups list the
// random inputs' groups, the random splines (columns - 1) and the random seasons.
TEST_F(RegressionDesignTest, AssemblyDropsEachSplineRegressorsLastColumn) {
  uv_ucm u = withInputs(3);
  spline(u, 1, 1, {2.0, 3.0, 4.0}, false);   // 5 basis columns
  spline(u, 2, 1, {3.0}, false).Random = 1;  // 3 basis columns, random
  u.inputInfo[2].variance = 0.25;
  std::vector<double> values;
  for (int32_t t = 0; t < 6; ++t)
    for (double v : {100.0 + t, 1.0 + t, 1.0 + t}) values.push_back(v);
  UcmRegressionDesign d{};
  ASSERT_EQ(ucmBuildDesign(u, values.data(), 6, 0, pool_, d), 0);
  ASSERT_EQ(ucmStateDimensions(u, 6, pool_, d), 0);
  EXPECT_EQ(d.fixedColumns, 1 + 4);
  EXPECT_EQ(d.randomColumns, 2);
  EXPECT_EQ(d.regressionColumns, 7);
  ASSERT_EQ(d.varianceGroupCount, 1);
  EXPECT_EQ(d.varianceGroupSizes[0], 2);
  EXPECT_EQ(d.varianceGroupStart[0], 0.25);
  EXPECT_EQ(d.varianceGroupKind[0], 17);
  for (int32_t t = 0; t < 6; ++t) {
    EXPECT_EQ(d.fixedDesign[t * 5], 100.0 + t);
    for (int32_t c = 0; c < 4; ++c)
      EXPECT_EQ(d.fixedDesign[t * 5 + 1 + c], d.splineInputBlocks[0][t * 5 + c]);
  }
  uv_ucm empty{};
  UcmRegressionDesign e{};
  ASSERT_EQ(ucmStateDimensions(empty, 6, pool_, e), 0);
  EXPECT_EQ(e.regressionColumns, 0);
  EXPECT_EQ(e.varianceGroupSizes, nullptr);
}

}  // namespace
