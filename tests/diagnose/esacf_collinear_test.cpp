// ESACF statistics when the lagged regressors of an AR fit are exactly collinear: a regressor
// that is linear in the earlier ones is dropped (coefficient 0) and the row stays usable; only
// a fit whose first regressor (the highest lag) has nothing to sweep makes its row missing,
// with every cell that needs the row. Values from esacf_collinear_reference.py (numpy).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "diagnose/esacf.h"
#include "runtime/missing.h"

namespace {

TEST(DiagnoseEsacfCollinear, CollinearLaterRegressorsAreDroppedAndTheRowKept) {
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

TEST(DiagnoseEsacfCollinear, AnUnsweepableHighestLagMakesTheRowMissing) {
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
