// Series and cross-product routines of the diagnosis: differencing by lag lists with missing
// values, the smoothing fill, span statistics and the rank of swept cross products.
#include "diagnose/series_routines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/fit_statistics.h"
#include "interval/packed_index.h"
#include "runtime/missing.h"

namespace {

TEST(DiagnoseSeriesRoutines, DifferencingByOneAndTwelveDropsThirteenValues) {
  std::vector<double> y(30);
  for (int t = 0; t < 30; ++t) y[t] = t * t + 0.5 * (t % 12);
  y[15] = kRtMissing;
  int32_t lags[2] = {1, 12};
  const DifferenceList list{0, 2, lags};
  std::vector<double> out(30);
  int64_t length = 30;
  dgsDifferenceSeries(y.data(), 30, out.data(), &length, list);
  EXPECT_EQ(length, 17);
  // (1 - B)(1 - B^12) y at t: the second difference of t^2 over lag 1 and lag 12 is 24.
  for (int t = 13; t < 30; ++t) {
    const bool touched = t == 15 || t == 16 || t == 27 || t == 28;
    if (touched) {
      EXPECT_TRUE(rtIsMissing(out[t])) << t;
    } else {
      EXPECT_DOUBLE_EQ(out[t], 24.0) << t;
    }
  }
  EXPECT_EQ(dgsHasMissing(out.data() + 13, 17), 1);
  EXPECT_EQ(dgsHasMissing(out.data() + 17, 10), 0);
}

TEST(DiagnoseSeriesRoutines, FillMissingBySmoothing) {
  // Start level (1 + 3) / 2 over the first 1 + 2 observations; at the gap 2 + 0.9 (1 - 2).
  const double y[3] = {1.0, kRtMissing, 3.0};
  double out[3] = {0, 0, 0};
  EXPECT_EQ(dgsFillMissing(y, 3, 0.9, out), 0);
  EXPECT_DOUBLE_EQ(out[0], 1.0);
  EXPECT_DOUBLE_EQ(out[1], 1.1);
  EXPECT_DOUBLE_EQ(out[2], 3.0);
  // A gap of two keeps the level; nothing valid leaves the target untouched.
  const double z[5] = {2.0, kRtMissing, kRtMissing, 4.0, 6.0};
  double filled[5];
  dgsFillMissing(z, 5, 0.9, filled);
  // Start: mean of the valid values among the first 2 + 2 = 4, (2 + 4) / 2 = 3; then 3 - 0.9.
  EXPECT_DOUBLE_EQ(filled[1], 2.1);
  EXPECT_DOUBLE_EQ(filled[2], 2.1);
  const double none[2] = {kRtMissing, kRtMissing};
  double untouched[2] = {7.0, 8.0};
  dgsFillMissing(none, 2, 0.9, untouched);
  EXPECT_EQ(untouched[0], 7.0);
}

TEST(DiagnoseSeriesRoutines, SpanStatisticMasksOrCuts) {
  const std::vector<double> actual = {1, 3, 2, 5, 4, 6, 8, 7, 9, 10};
  const std::vector<double> predicted = {1.5, 2, 2.5, 4, 4.5, 5.5, 7, 8, 8.5, 9};
  std::vector<double> work(40);
  double span = 0.0;
  double whole = 0.0;
  // MASE (85) of the span equals the whole-series MASE with the first five predictions missing.
  ASSERT_EQ(dgsSpanStatistic(5, 10, actual.data(), predicted.data(), 0, 85, work.data(), &span), 0);
  std::vector<double> masked = predicted;
  for (int i = 0; i < 5; ++i) masked[i] = kRtMissing;
  ASSERT_EQ(moFitStatistic(kRtMissing, actual.data(), masked.data(), 10, 0,
                           static_cast<FitStatisticCode>(85), work.data(), &whole),
            0);
  EXPECT_DOUBLE_EQ(span, whole);
  // RMSE (3) counts the span only: errors 0.5, 1, -1, 0.5, 1 -> sqrt(3.5 / 5).
  ASSERT_EQ(dgsSpanStatistic(5, 10, actual.data(), predicted.data(), 0, 3, work.data(), &span), 0);
  EXPECT_NEAR(span, std::sqrt(3.5 / 5.0), 1e-12);
}

TEST(DiagnoseSeriesRoutines, SweepRankSeesIdenticalColumns) {
  // Cross products of (x1, x2, x1 again, y): the leading block of order 3 has rank 2.
  const double x1[5] = {1, 2, 3, 4, 6};
  const double x2[5] = {2, 1, 0, 3, 1};
  std::vector<double> packed(10, 0.0);
  for (int t = 0; t < 5; ++t) {
    const double v[4] = {x1[t], x2[t], x1[t], x1[t] + x2[t]};
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j <= i; ++j) packed[ivlPackedIndex(i, j)] += v[i] * v[j];
    }
  }
  char flags[4];
  std::vector<double> work(8);
  EXPECT_EQ(dgsSweepRank(packed.data(), 3, 4, flags, 1e-12, work.data()), 2);
  // y = x1 + x2 exactly: the residual sum of squares is 0 and the coefficients are 1 and 1.
  EXPECT_NEAR(packed[ivlPackedIndex(3, 3)], 0.0, 1e-9);
  EXPECT_NEAR(packed[ivlPackedIndex(3, 0)], 1.0, 1e-12);
  EXPECT_NEAR(packed[ivlPackedIndex(3, 1)], 1.0, 1e-12);
}

TEST(DiagnoseSeriesRoutines, CrossProductSweepSkipsIncompleteRows) {
  // Two regressors; with every row missing a value the matrix stays zero and no flag turns.
  const double incomplete[8] = {1, kRtMissing, 3, kRtMissing, kRtMissing, 2, kRtMissing, 4};
  std::vector<double> work(2 * 3 + 6);
  char flags[3];
  dgsCrossProductSweep(incomplete, 4, 2, work.data(), flags);
  for (int i = 6; i < 12; ++i) EXPECT_EQ(work[i], 0.0);
  EXPECT_EQ(std::string(flags, 3), "100");
  // Complete rows: both regressors are swept; the reference sums of squares lead the work
  // array: the row count, then each column's sum of squares about its mean (30 - 10^2/4 = 5).
  const double complete[8] = {1, 2, 3, 4, 2, 1, 4, 3};
  dgsCrossProductSweep(complete, 4, 2, work.data(), flags);
  EXPECT_EQ(std::string(flags, 3), "111");
  EXPECT_DOUBLE_EQ(work[0], 4.0);
  EXPECT_DOUBLE_EQ(work[1], 5.0);
  EXPECT_DOUBLE_EQ(work[2], 5.0);
}

TEST(DiagnoseSeriesRoutines, CrossProductSweepJudgesColumnsAgainstTheConstant) {
  // A column that is a combination of the constant and the columns before it keeps its '0';
  // the expected flags are the column ranks of (1, x1, .., xk) taken left to right.
  const std::vector<double> d = {1, 0, 0, 1, 1, 0};
  const std::vector<double> x = {0.3, 1.7, -0.4, 2.2, 0.9, -1.1};
  std::vector<double> complement(6), shifted(6), mixed(6);
  for (size_t t = 0; t < 6; ++t) {
    complement[t] = 1.0 - d[t];
    shifted[t] = x[t] + 5.0;
    mixed[t] = 2.0 * x[t] - 3.0 * d[t] + 7.0;
  }
  // A large level with a small spread is not collinear with the constant: 1000 (1 + 1e-4 x)
  // has a sum of squares about its mean of 1e-2 sum (x - mean)^2 > 0, 1e-8 of its raw one (a
  // tolerance from the raw sum would drop it); a copy of it shifted by 5 is collinear with it
  // and the constant, and so is a column whose spread is 1e-9 of its level, (1000 + 1e-6 x).
  std::vector<double> level(6), levelShifted(6), flat(6), constant(6, 1000.0);
  for (size_t t = 0; t < 6; ++t) {
    level[t] = 1000.0 * (1.0 + 1e-4 * x[t]);
    levelShifted[t] = level[t] + 5.0;
    flat[t] = 1000.0 + 1e-6 * x[t];
  }
  struct Case {
    std::vector<std::vector<double>> columns;
    std::string flags;
  };
  const Case cases[] = {
      {{d, complement}, "110"}, {{x, shifted}, "110"},
      {{d, x, mixed}, "1110"},  {{d, complement, x}, "1101"},
      {{d, x}, "111"},          {{level}, "11"},
      {{d, level, x}, "1110"},  {{level, levelShifted}, "110"},
      {{constant, x}, "101"},   {{flat, d}, "101"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    const int32_t k = static_cast<int32_t>(c.columns.size());
    std::vector<double> columns;
    for (const auto& column : c.columns)
      columns.insert(columns.end(), column.begin(), column.end());
    std::vector<double> work(2 * (k + 1) + (k + 1) * (k + 2) / 2);
    std::string flags(static_cast<size_t>(k) + 1, '?');
    dgsCrossProductSweep(columns.data(), 6, k, work.data(), flags.data());
    EXPECT_EQ(flags, c.flags);
  }
}

}  // namespace
