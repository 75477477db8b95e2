// The AR fits behind the ESACF statistics: the shared cross products of the lag windows (against
// sums over the complete windows formed here), their overflow guard, and exactly collinear
// lagged regressors: a regressor that is linear in the earlier ones is dropped (coefficient 0)
// and the row stays usable; only a fit whose first regressor (the highest lag) has nothing to
// sweep makes its row missing, with every cell that needs the row. Values of the collinear case
// from esacf_collinear_reference.py (numpy).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "diagnose/esacf.h"
#include "runtime/missing.h"

namespace {

// Packed cross products of every complete window of length values, summed directly.
std::vector<double> windowProducts(const std::vector<double>& y, int32_t length, int64_t* count) {
  std::vector<double> m(static_cast<size_t>(length * (length + 1) / 2), 0.0);
  *count = 0;
  for (size_t t = 0; t + length <= y.size(); ++t) {
    bool complete = true;
    for (int32_t a = 0; a < length; ++a) complete = complete && !rtIsMissing(y[t + a]);
    if (!complete) continue;
    ++*count;
    for (int32_t a = 0; a < length; ++a)
      for (int32_t b = 0; b <= a; ++b)
        m[static_cast<size_t>(a * (a + 1) / 2 + b)] += y[t + a] * y[t + b];
  }
  return m;
}

TEST(DiagnoseEsacfArFits, CrossProductsGrowToEveryCompleteWindow) {
  // Windows of 4 values: only t = 3 is complete. Shrinking to 3 adds t = 4 (its 4-window ended
  // in the missing y_7); shrinking to 2 adds t = 0 and t = 5 (their 3-windows ended in a missing
  // value) and the last window t = 8.
  const double M = kRtMissing;
  const std::vector<double> y = {1, 2, M, 4, 5, 6, 7, M, 9, 10};
  std::vector<double> matrix(10, -1.0);
  int64_t expected = 0;
  std::vector<double> direct = windowProducts(y, 4, &expected);
  EXPECT_EQ(dgsLagCrossProducts(y.data(), 10, 3, true, matrix.data()), expected);
  EXPECT_EQ(expected, 1);
  for (size_t i = 0; i < direct.size(); ++i) EXPECT_DOUBLE_EQ(matrix[i], direct[i]) << i;
  for (int32_t k = 3; k >= 2; --k) {
    SCOPED_TRACE(k);
    direct = windowProducts(y, k, &expected);
    EXPECT_EQ(dgsLagCrossProductsGrow(y.data(), 10, k, true, matrix.data()), expected);
    for (size_t i = 0; i < direct.size(); ++i) EXPECT_DOUBLE_EQ(matrix[i], direct[i]) << i;
  }
  EXPECT_EQ(expected, 5);
  // Without missing values every window counts; the last k-window is the one added.
  const std::vector<double> full = {3, 1, 4, 1, 5, 9, 2, 6};
  EXPECT_EQ(dgsLagCrossProducts(full.data(), 8, 2, false, matrix.data()), 6);
  EXPECT_EQ(dgsLagCrossProductsGrow(full.data(), 8, 2, false, matrix.data()), 7);
  direct = windowProducts(full, 2, &expected);
  for (size_t i = 0; i < direct.size(); ++i) EXPECT_DOUBLE_EQ(matrix[i], direct[i]) << i;
}

TEST(DiagnoseEsacfArFits, OverflowingCrossProductsMakeTheRowsMissing) {
  // Values near 1e78 square beyond 1.34e154: the products report -1 and every AR row is
  // missing, while row 0 (the autocorrelations of the series itself) is still computed.
  std::vector<double> y(40);
  for (int t = 0; t < 40; ++t) y[t] = 1e78 * (1.0 + 0.3 * std::sin(1.3 * t) + 0.01 * t);
  std::vector<double> matrix(6);
  EXPECT_EQ(dgsLagCrossProducts(y.data(), 40, 2, false, matrix.data()), -1);
  EsacfRecord esacf;
  ASSERT_EQ(dgsEsacfRecordInit(0, 1, 0, 0, 0.05, 2, &esacf), 0);
  EXPECT_EQ(dgsEsacfStatistics(y.data(), 40, nullptr, 0, &esacf), 1);
  EXPECT_FALSE(rtIsMissing(esacf.values[0]));
  EXPECT_TRUE(rtIsMissing(esacf.values[1]));
}

TEST(DiagnoseEsacfArFits, CollinearLaterRegressorsAreDroppedAndTheRowKept) {
  // cos(0.7 t + 0.3), t = 0..29, last value raised by 1: every AR(k) regressor window lies on
  // the sinusoid (rank 2), so the fits of orders 3, 4 and 5 keep only their two highest lags.
  std::vector<double> y(30);
  for (int t = 0; t < 30; ++t) y[t] = std::cos(0.7 * t + 0.3);
  y[29] += 1.0;
  EsacfRecord esacf;
  ASSERT_EQ(dgsEsacfRecordInit(3, 3, 0, 1, 0.05, 1, &esacf), 0);
  ASSERT_EQ(dgsEsacfStatistics(y.data(), 30, nullptr, 0, &esacf), 0);
  // esacf_collinear_reference.py: lstsq on the kept columns, Tsay-Tiao recursion, Bartlett.
  EXPECT_NEAR(esacf.values[0], -0.0251888050106613, 1e-9);
  EXPECT_NEAR(esacf.standardErrors[0], 0.192450089729875, 1e-12);
  EXPECT_NEAR(esacf.values[1], -0.00626656481510724, 1e-9);
  EXPECT_NEAR(esacf.standardErrors[1], 0.192455254359479, 1e-9);
  EXPECT_EQ(esacf.missingCells, 0);
}

TEST(DiagnoseEsacfArFits, AnUnsweepableHighestLagMakesTheRowMissing) {
  // Zero but for the last three values (no mean correction): the highest-lag regressor of an
  // AR(k) fit covers y_0 .. y_{19-k}, all zero for k >= 3, so rows 3 .. 6 are missing. Row 2's
  // first iterate needs row 3 and row 1's second iterate needs row 2: with AR orders 0..3 and
  // MA orders 0..2 the missing cells are (1, 1), (1, 2), rows 2 and 3: eight cells.
  std::vector<double> y(20, 0.0);
  y[17] = 1.0;
  y[18] = -2.0;
  y[19] = 3.0;
  EsacfRecord esacf;
  ASSERT_EQ(dgsEsacfRecordInit(0, 3, 0, 2, 0.05, 4, &esacf), 0);
  EXPECT_EQ(dgsEsacfStatistics(y.data(), 20, nullptr, 0, &esacf), 8);
  EXPECT_EQ(esacf.missingCells, 8);
  const bool missing[4][3] = {
      {false, false, false}, {false, true, true}, {true, true, true}, {true, true, true}};
  for (int m = 0; m < 4; ++m) {
    for (int j = 0; j < 3; ++j) {
      SCOPED_TRACE(testing::Message() << "cell (" << m << ", " << j << ")");
      const size_t cell = static_cast<size_t>(m * 3 + j);
      EXPECT_EQ(rtIsMissing(esacf.values[cell]), missing[m][j]);
      EXPECT_EQ(rtIsMissing(esacf.pValues[cell]), missing[m][j]);
    }
  }
}

}  // namespace
