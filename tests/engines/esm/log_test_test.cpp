// The log-versus-levels test: its decisions on series whose scale behaviour is known, its
// failures, and the discounted residual variance against a hand computation.
#include "engines/esm/log_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "runtime/missing.h"
#include "support/example_data.h"
#include "support/tracking_pool.h"

namespace {

int32_t logTest(const std::vector<double>& y, int32_t s) {
  test_support::TrackingPool pool;
  std::vector<double> logs(y.size());
  const int32_t result = rtLogTest(pool.pool(), y.data(), static_cast<int64_t>(y.size()), s, 0.0, 2,
                                   kRtMissing, logs.data());
  EXPECT_EQ(pool.live(), 0);
  return result;
}

TEST(EsmLogTest, MultiplicativeAndAdditiveSeries) {
  // Seasonal swings that grow with the level favour logs: the airline passengers, and a
  // simulated series exp(trend + season + noise); additive noise around a line does not.
  EXPECT_EQ(logTest(test_support::exampleSeries("airline.csv"), 12), 1);
  std::mt19937_64 rng(42);
  std::normal_distribution<double> normal(0.0, 0.03);
  std::vector<double> multiplicative(120);
  std::vector<double> additive(120);
  for (int t = 0; t < 120; ++t) {
    multiplicative[t] = std::exp(3.0 + 0.02 * t + 0.3 * std::sin(2 * M_PI * t / 12) + normal(rng));
    additive[t] = 100.0 + 0.5 * t + 30.0 * normal(rng);
  }
  EXPECT_EQ(logTest(multiplicative, 12), 1);
  EXPECT_LE(logTest(additive, 0), 0);
}

TEST(EsmLogTest, VerdictsDoNotDependOnTheUnits) {
  // The comparison is of percent errors, which do not change when a series is multiplied by a
  // constant, and an exact fit is exact in any units: the verdicts are those of the series in
  // its own units. Exact fits: a straight line (levels), an exponential curve (logs).
  std::mt19937_64 rng(42);
  std::normal_distribution<double> normal(0.0, 0.03);
  std::vector<double> multiplicative(120), additive(120), line(30), curve(30);
  for (int t = 0; t < 120; ++t) {
    multiplicative[t] = std::exp(3.0 + 0.02 * t + 0.3 * std::sin(2 * M_PI * t / 12) + normal(rng));
    additive[t] = 100.0 + 0.5 * t + 30.0 * normal(rng);
  }
  for (int t = 0; t < 30; ++t) {
    line[t] = 5.0 + 2.0 * t;
    curve[t] = std::exp(1.0 + 0.1 * t + 0.002 * t * t);
  }
  const int32_t verdicts[4] = {1, logTest(additive, 0), -1, 1};
  ASSERT_LE(verdicts[1], 0);
  for (const double scale : {1.0, 1e-7, 1e7}) {
    auto times = [&](std::vector<double> y) {
      for (double& v : y) v *= scale;
      return y;
    };
    EXPECT_EQ(logTest(times(multiplicative), 12), verdicts[0]) << scale;
    EXPECT_EQ(logTest(times(additive), 0), verdicts[1]) << scale;
    EXPECT_EQ(logTest(times(line), 0), verdicts[2]) << scale;
    EXPECT_EQ(logTest(times(curve), 0), verdicts[3]) << scale;
  }
}

TEST(EsmLogTest, Failures) {
  EXPECT_EQ(logTest({1, 2, 3, 4, 5}, 0), kRtLogTestTooFew);
  EXPECT_EQ(logTest({3, 4, 0, 6, 7, 8, 9, 10}, 0), kRtLogTestNotPositive);
  // Leading missing values are dropped before the count.
  EXPECT_EQ(logTest({kRtMissing, kRtMissing, 1, 2, 3, 4, 5}, 0), kRtLogTestTooFew);
  test_support::TrackingPool refusing(nullptr, 0);
  const auto airline = test_support::exampleSeries("airline.csv");
  std::vector<double> logs(airline.size());
  EXPECT_EQ(rtLogTest(refusing.pool(), airline.data(), 144, 12, 0.0, 2, kRtMissing, logs.data()),
            kRtLogTestNoMemory);
}

TEST(EsmLogTest, ResidualVarianceByHand) {
  // a = (2, 4, 5, 8), b = (3, 4, missing, 6), no discount, k = 1: residuals 1, 0, -2 over three
  // used positions: variance 5 / (3 - 1), percent error 100 (1/2 + 0 + 2/8) / 3.
  const double a[4] = {2, 4, 5, 8};
  const double b[4] = {3, 4, kRtMissing, 6};
  const uint8_t flags[4] = {0, 0, 0, 0};
  double variance = 0.0;
  double percent = 0.0;
  rtResidualVariance(a, b, flags, 4, 1, 0.0, &variance, &percent);
  EXPECT_DOUBLE_EQ(variance, 2.5);
  EXPECT_DOUBLE_EQ(percent, 25.0);
  // Discount w = 0.5 over n = 4: weights e (1 - w^(i+1)) with e = 1 / (1 - 1/16).
  rtResidualVariance(a, b, flags, 4, 1, 0.5, &variance, &percent);
  const double e = 16.0 / 15.0;
  const double r0 = e * 0.5 * 1.0;
  const double r3 = e * (1.0 - 1.0 / 16.0) * -2.0;
  EXPECT_NEAR(variance, (r0 * r0 + r3 * r3) / 2.0, 1e-15);
  EXPECT_NEAR(percent, 100.0 * (r0 / 2.0 + -r3 / 8.0) / 3.0, 1e-13);
}

}  // namespace
