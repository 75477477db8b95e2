// SCAN identification: the m = 0 cell against its closed form (the squared lag-(j+1)
// correlation of the sums), every cell of a 4 x 4 table against a direct numpy computation
// (scan_reference.py), the ARMA(1,1) corner over seeded series, the rectangle indicators, the
// corner search and the failures.
#include "diagnose/scan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "runtime/missing.h"
#include "support/example_data.h"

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

// Every cell of the AR and MA orders 0..3 on the log airline series differenced at lags 1 and
// 12 (by the routine) and centred, against scan_reference.py: the smallest canonical
// correlation of (x_t, .., x_{t-m}) and (x_{t-j-1}, .., x_{t-j-1-m}) over t = m+j+1 .. N-1 by
// numpy's eigen decomposition, the variance factor d / (N - m - j) with d = 1 + 2 (r_1^2 + .. +
// r_j^2) from the residuals of the canonical AR polynomial, the statistic and its chi-square
// tail. A sum over the wrong time points, lagged and current blocks swapped, the AR
// coefficients from the wrong end of the canonical vector, a missing factor 2 in d or an
// effective count off by one each move some of these cells far beyond the tolerance.
TEST(DiagnoseScan, CellsAgreeWithCanonicalCorrelationsOfNumpy) {
  const auto y = test_support::exampleSeries("airline.csv", true);
  int32_t lags[2] = {1, 12};
  const DifferenceList list{0, 2, lags};
  ScanRecord record;
  ASSERT_EQ(dgsScanRecordInit(0, 3, 0, 3, 0.05, 4, &record), 0);
  ASSERT_EQ(dgsScanStatistics(y.data(), static_cast<int64_t>(y.size()), &list, 1, &record), 0);
  const double correlations[4][4] = {
      {0.117057549456, 0.0112045320711, 0.0417078310719, 0.000466221189405},
      {0.000209595275637, 0.0371169174187, 0.0423802116026, 0.0038617394088},
      {0.0374641442484, 0.0179329999491, 0.0255763271279, 0.00221843506706},
      {0.0158915466776, 0.00938403329985, 0.00205120344286, 0.000987300513659},
  };
  const double variances[4][4] = {
      {0.00763358778626, 0.0095031070534, 0.00975957706429, 0.0104872347002},
      {0.00769230769231, 0.00783135544921, 0.0160063477342, 0.00942386411924},
      {0.0077519379845, 0.0109933642662, 0.00942992129113, 0.0126844151185},
      {0.0078125, 0.010384948892, 0.0145223485253, 0.0139342300122},
  };
  const double statistics[4][4] = {
      {16.3088784606, 1.18441802704, 4.345918798, 0.0444637870544},
      {0.0272502416935, 4.82878604115, 2.67548068929, 0.410445546697},
      {4.92573094128, 1.64174046799, 2.74163337927, 0.175016043242},
      {2.05045391516, 0.90684863301, 0.141323835288, 0.0708744176492},
  };
  const double pValues[4][4] = {
      {5.38112363838e-05, 0.276458404938, 0.037097745203, 0.832993099239},
      {0.868883791354, 0.0279883311754, 0.101904552995, 0.521743450058},
      {0.0264596066431, 0.200086836182, 0.0977647906766, 0.675691831199},
      {0.152160818337, 0.340951954066, 0.706968471746, 0.790067858299},
  };
  for (int m = 0; m < 4; ++m) {
    for (int j = 0; j < 4; ++j) {
      SCOPED_TRACE(testing::Message() << "m " << m << " j " << j);
      const size_t cell = static_cast<size_t>(m * 4 + j);
      EXPECT_NEAR(record.correlations[cell], correlations[m][j], 1e-8 * correlations[m][j]);
      EXPECT_NEAR(record.variances[cell], variances[m][j], 1e-9 * variances[m][j]);
      EXPECT_NEAR(record.statistics[cell], statistics[m][j], 1e-8 * statistics[m][j]);
      EXPECT_NEAR(record.pValues[cell], pValues[m][j], 1e-8 * pValues[m][j] + 1e-13);
    }
  }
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
  // One column (AR orders 1..4, MA order 2) or one row (AR order 1, MA orders 1..4): the first
  // positive cell, at position 2, is the one order.
  const double line[4] = {-1, 0, 2, 1};
  ASSERT_EQ(dgsScanTentativeOrders(line, 1, 4, 2, 2, 3, ar, ma), 1);
  EXPECT_EQ(ar[0], 3);
  EXPECT_EQ(ma[0], 2);
  ASSERT_EQ(dgsScanTentativeOrders(line, 1, 1, 1, 4, 3, ar, ma), 1);
  EXPECT_EQ(ar[0], 1);
  EXPECT_EQ(ma[0], 3);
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
