// SCAN identification: the m = 0 cell against its closed form (the squared lag-(j+1)
// correlation of the sums), the ARMA(1,1) corner over seeded series, the rectangle indicators,
// the corner search and the failures.
#include "diagnose/scan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "runtime/missing.h"

namespace {

std::vector<double> arma11(unsigned seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> normal;
  std::vector<double> y;
  double previous = 0.0;
  double shock = 0.0;
  for (int t = 0; t < 600; ++t) {
    const double e = normal(rng);
    previous = 0.6 * previous + e + 0.5 * shock;
    shock = e;
    if (t >= 100) y.push_back(previous);
  }
  return y;
}

TEST(DiagnoseScan, ZeroOrderCellIsASquaredCorrelation) {
  // m = 0, j = 0: lambda = (sum x_t x_{t-1})^2 / (sum x_t^2 sum x_{t-1}^2) over t = 1..N-1,
  // and with d = 1 the statistic is -(n - 0 - 0) ln(1 - lambda).
  const std::vector<double> y = arma11(3);
  ScanRecord record;
  ASSERT_EQ(dgsScanRecordInit(0, 1, 0, 1, 0.05, 2, &record), 0);
  ASSERT_EQ(dgsScanStatistics(y.data(), 500, nullptr, 1, &record), 0);
  double mean = 0.0;
  for (double v : y) mean += v / 500.0;
  double a = 0.0, b = 0.0, c = 0.0;
  for (int t = 1; t < 500; ++t) {
    a += (y[t] - mean) * (y[t] - mean);
    b += (y[t - 1] - mean) * (y[t - 1] - mean);
    c += (y[t] - mean) * (y[t - 1] - mean);
  }
  const double lambda = c * c / (a * b);
  EXPECT_NEAR(record.correlations[0], lambda, 1e-12);
  EXPECT_NEAR(record.statistics[0], -500.0 * std::log(1.0 - lambda), 1e-8);
  EXPECT_NEAR(record.variances[0], 1.0 / 500.0, 1e-15);
}

TEST(DiagnoseScan, SimulatedArmaOneOneHasACornerAtOneOne) {
  int32_t hits = 0;
  for (unsigned seed = 1; seed <= 20; ++seed) {
    const std::vector<double> y = arma11(seed);
    ScanRecord record;
    dgsScanRecordInit(0, 4, 0, 4, 0.05, 5, &record);
    ASSERT_EQ(dgsScanStatistics(y.data(), 500, nullptr, 1, &record), 0);
    dgsScanIndicators(record.pValues.data(), 5, 5, 0.05, record.indicators.data());
    const int32_t found = dgsScanTentativeOrders(record.indicators.data(), 0, 4, 0, 4, 5,
                                                 record.arOrders.data(), record.maOrders.data());
    hits += found >= 1 && record.arOrders[0] == 1 && record.maOrders[0] == 1 ? 1 : 0;
  }
  EXPECT_GE(hits, 16);
}

TEST(DiagnoseScan, IndicatorsAndCorners) {
  // 3 by 3: (0, 0), (0, 1) and (1, 0) significant: rectangles of the rest.
  const double s = 0.01;
  const double q = 0.5;
  const double pValues[9] = {s, s, q, s, q, q, q, q, q};
  double indicators[9];
  dgsScanIndicators(pValues, 3, 3, 0.05, indicators);
  const double expected[9] = {-1, -1, 3, -1, 4, 2, 3, 2, 1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(indicators[i], expected[i]) << i;
  int32_t ar[3], ma[3];
  // Corners: (1, 1) value 4, (0, 2) value 3, (2, 0) value 3; equal values by column - row.
  ASSERT_EQ(dgsScanTentativeOrders(indicators, 0, 2, 0, 2, 3, ar, ma), 3);
  EXPECT_EQ((std::vector<int32_t>{ar[0], ma[0], ar[1], ma[1], ar[2], ma[2]}),
            (std::vector<int32_t>{1, 1, 2, 0, 0, 2}));
  // Everything insignificant: the one corner (pmin, qmin).
  const double quiet[4] = {q, q, q, q};
  dgsScanIndicators(quiet, 2, 2, 0.05, indicators);
  ASSERT_EQ(dgsScanTentativeOrders(indicators, 1, 2, 0, 1, 3, ar, ma), 1);
  EXPECT_EQ(ar[0], 1);
  EXPECT_EQ(ma[0], 0);
  // No positive cell; a 1 x 1 positive table; a bad capacity.
  const double none[4] = {-1, -1, -1, -1};
  EXPECT_EQ(dgsScanTentativeOrders(none, 0, 1, 0, 1, 3, ar, ma), 0);
  const double one[1] = {1};
  EXPECT_EQ(dgsScanTentativeOrders(one, 2, 2, 1, 1, 1, ar, ma), 1);
  EXPECT_EQ(ar[0], 2);
  EXPECT_EQ(ma[0], 1);
  EXPECT_EQ(dgsScanTentativeOrders(one, 2, 2, 1, 1, 0, ar, ma), -1);
}

TEST(DiagnoseScan, Failures) {
  ScanRecord record;
  dgsScanRecordInit(0, 2, 0, 2, 0.05, 2, &record);
  std::vector<double> y(11, 0.0);
  for (int t = 0; t < 11; ++t) y[t] = std::sin(t);
  // pmax + qmax = n' - 7 passes the check; one value less does not.
  EXPECT_GE(dgsScanStatistics(y.data(), 11, nullptr, 1, &record), 0);
  EXPECT_EQ(dgsScanStatistics(y.data(), 10, nullptr, 1, &record), kDgsScanTooFew);
  // A constant series, centred: no pivot of A can be swept, every cell is missing.
  const std::vector<double> flat(40, 5.0);
  EXPECT_EQ(dgsScanStatistics(flat.data(), 40, nullptr, 1, &record), 9);
  for (double v : record.pValues) EXPECT_TRUE(rtIsMissing(v));
  ScanRecord bad;
  dgsScanRecordInit(3, 2, 0, 1, 0.05, 1, &bad);
  EXPECT_EQ(dgsScanStatistics(flat.data(), 40, nullptr, 1, &bad), kDgsScanBadArRange);
  // Interior missing values can leave an effective count n_av - m - j of zero or less: such a
  // cell is missing, and every cell with a value has a positive variance factor.
  std::vector<double> sparse(40, kRtMissing);
  for (int t = 0; t < 40; t += 3) sparse[t] = std::cos(1.7 * t);
  sparse[39] = 0.3;
  int64_t available = 0;
  for (double v : sparse) available += rtIsMissing(v) ? 0 : 1;
  ScanRecord wide;
  dgsScanRecordInit(0, 12, 0, 12, 0.05, 1, &wide);
  ASSERT_GE(dgsScanStatistics(sparse.data(), 40, nullptr, 0, &wide), 0);
  for (int32_t m = 0; m <= 12; ++m) {
    for (int32_t j = 0; j <= 12; ++j) {
      const double variance = wide.variances[static_cast<size_t>(m * 13 + j)];
      if (m + j >= available) {
        EXPECT_TRUE(rtIsMissing(variance)) << m << " " << j;
      }
      if (!rtIsMissing(variance)) {
        EXPECT_GT(variance, 0.0) << m << " " << j;
      }
    }
  }
}

}  // namespace
