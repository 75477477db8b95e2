// The cross-correlation workspace: correlations against R's ccf, the span and divisors with
// missing values, the tests on request, and its statuses.
#include "diagnose/cross_correlation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "interval/probability.h"
#include "runtime/missing.h"

namespace {

const std::vector<double> kX = {1.2, -0.4, 0.8, 2.1, -1.3, 0.5, 0.9, -0.7, 1.6, 0.2,
                                -1.1, 0.4, 1.8, -0.6, 0.3, 1.1, -0.9, 0.7, 0.0, 1.4};
const std::vector<double> kY = {0.3, 1.0, -0.5, 0.6, 1.9, -1.2, 0.1, 1.0, -0.4, 1.3,
                                0.6, -0.8, 0.2, 1.5, -0.3, 0.2, 0.9, -1.0, 0.5, 0.8};

TEST(DiagnoseCrossCorrelation, AgreesWithRsCcf) {
  // R: x <- c(1.2, -0.4, ...); y <- c(0.3, 1.0, ...)   (kX and kY above)
  //    r <- ccf(x, y, lag.max = 4, plot = FALSE); sprintf("%d %.15g", r$lag, r$acf)
  // ccf's lag k estimates cor(x[t + k], y[t]): our positive lag k, and its lag -k our negative.
  const double positive[5] = {-0.483334047191555, -0.213545769940996, 0.456970371890197,
                              -0.353775414282026, -0.013589846911295};
  const double negative[5] = {-0.483334047191555, 0.927436434708471, -0.307513441193692,
                              -0.45562080279739, 0.579749774007948};
  CrossCorrelationWorkspace w;
  ASSERT_EQ(dgsCcfCreate(5, 2, nullptr, &w), 0);  // grows on demand
  ASSERT_EQ(dgsCcfCompute(&w, kX.data(), kY.data(), 20, 4), 0);
  EXPECT_EQ(w.lagsComputed, 4);
  for (int32_t k = 0; k <= 4; ++k) {
    EXPECT_NEAR(w.positive.correlations[k], positive[k], 1e-13) << k;
    EXPECT_NEAR(w.negative.correlations[k], negative[k], 1e-13) << k;
    EXPECT_EQ(w.positive.pairCounts[k], 20 - k);
    EXPECT_DOUBLE_EQ(w.positive.standardErrors[k], 1.0 / std::sqrt(20.0));
    EXPECT_EQ(w.negative.lags[k], -k);
  }
  // The caller's arrays are not centred in place.
  EXPECT_EQ(kX[0], 1.2);
}

TEST(DiagnoseCrossCorrelation, SpanAndDivisorsWithMissingValues) {
  // Leading positions missing in both series are skipped; without interior gaps every lag is
  // divided by the lag-0 pair count (sum over 17 - k pairs / 17); a gap inside one series makes
  // each lag its own divisor.
  std::vector<double> x = kX;
  std::vector<double> y = kY;
  for (int32_t t = 0; t < 3; ++t) x[t] = y[t] = kRtMissing;
  CcfOptions options;
  options.correlations = false;
  CrossCorrelationWorkspace w;
  ASSERT_EQ(dgsCcfCreate(20, 5, &options, &w), 0);
  ASSERT_EQ(dgsCcfCompute(&w, x.data(), y.data(), 20, 5), 0);
  EXPECT_EQ(w.span, 17);
  EXPECT_EQ(w.spanStart, 3);
  auto centred = [](const std::vector<double>& v, int32_t from, int32_t to) {
    double mean = 0.0;
    int32_t count = 0;
    for (int32_t t = from; t < to; ++t)
      if (!rtIsMissing(v[t])) {
        mean += v[t];
        ++count;
      }
    mean /= count;
    std::vector<double> c(v.begin() + from, v.begin() + to);
    for (double& value : c)
      if (!rtIsMissing(value)) value -= mean;
    return c;
  };
  std::vector<double> cx = centred(x, 3, 20);
  std::vector<double> cy = centred(y, 3, 20);
  double sum = 0.0;
  for (int32_t t = 0; t + 5 < 17; ++t) sum += cx[t + 5] * cy[t];
  EXPECT_NEAR(w.positive.covariances[5], sum / 17.0, 1e-14);
  // A gap inside y: lag 5 has one pair fewer and is divided by its own count.
  y[10] = kRtMissing;
  ASSERT_EQ(dgsCcfCompute(&w, x.data(), y.data(), 20, 5), 0);
  cy = centred(y, 3, 20);
  sum = 0.0;
  int32_t pairs = 0;
  for (int32_t t = 0; t + 5 < 17; ++t)
    if (!rtIsMissing(cy[t])) {
      sum += cx[t + 5] * cy[t];
      ++pairs;
    }
  EXPECT_EQ(w.positive.pairCounts[5], pairs);
  EXPECT_NEAR(w.positive.covariances[5], sum / pairs, 1e-14);
}

TEST(DiagnoseCrossCorrelation, TestsOnRequestAndStatuses) {
  CcfOptions options;
  options.indicators = options.tRatios = options.pValues = true;
  CrossCorrelationWorkspace w;
  ASSERT_EQ(dgsCcfCreate(20, 4, &options, &w), 0);
  ASSERT_EQ(dgsCcfCompute(&w, kX.data(), kY.data(), 20, 4), 0);
  // Lag -1: r = 0.927, s = 1/sqrt(20): indicator 1, t = r / s, p = P(|Z| > t) = erfc(t / sqrt 2).
  const double r = w.negative.correlations[1];
  const double s = 1.0 / std::sqrt(20.0);
  EXPECT_EQ(w.negative.indicators[1], 1.0);
  EXPECT_NEAR(w.negative.tRatios[1], r / s, 1e-12);
  EXPECT_NEAR(w.negative.pValues[1], std::erfc(r / s / std::sqrt(2.0)), 1e-12);
  EXPECT_NEAR(w.negative.minusLog10P[1], -std::log10(w.negative.pValues[1]), 1e-9);
  EXPECT_EQ(w.positive.indicators[4], 0.0);  // |r| = 0.014 inside 2 s

  // Far in the tail, where 2 (1 - Phi(t)) is 0 (from t = 8.3 on) and -log10 p would be lost: a
  // series against itself at lag 0 has r = 1 and, with 100 values, s = 0.1 and t = 10.
  // mpmath at 40 digits: erfc(10 / sqrt 2) = 1.5239706048321052e-23, -log10 of it 22.817023409822.
  {
    std::vector<double> z(100);
    for (int32_t i = 0; i < 100; ++i) z[i] = std::sin(0.37 * i) + 0.01 * i;
    CrossCorrelationWorkspace far;
    ASSERT_EQ(dgsCcfCreate(100, 1, &options, &far), 0);
    ASSERT_EQ(dgsCcfCompute(&far, z.data(), z.data(), 100, 1), 0);
    EXPECT_NEAR(far.positive.tRatios[0], 10.0, 1e-12);
    EXPECT_NEAR(far.positive.pValues[0], 1.5239706048321052e-23, 1e-11 * 1.5239706048321052e-23);
    EXPECT_NEAR(far.positive.minusLog10P[0], 22.817023409822095, 1e-11);
  }

  // A lag of 10 on a span of 6: lag 6 has no pairs, so lags 0..5 are computed and the result
  // is 1. A constant series has no correlation; two empty series have no span.
  const std::vector<double> six(kX.begin(), kX.begin() + 6);
  const std::vector<double> sixY(kY.begin(), kY.begin() + 6);
  EXPECT_EQ(dgsCcfCompute(&w, six.data(), sixY.data(), 6, 10), 1);
  EXPECT_EQ(w.lagsComputed, 5);
  EXPECT_EQ(w.warning, 1);
  const std::vector<double> constant(20, 3.0);
  EXPECT_EQ(dgsCcfCompute(&w, constant.data(), kY.data(), 20, 4), kCcfNoCorrelation);
  EXPECT_TRUE(rtIsMissing(w.positive.correlations[0]));
  const std::vector<double> empty(20, kRtMissing);
  EXPECT_EQ(dgsCcfCompute(&w, empty.data(), empty.data(), 20, 4), kCcfNoValues);
  EXPECT_EQ(dgsCcfCompute(&w, nullptr, kY.data(), 20, 4), kCcfBadArguments);
  EXPECT_EQ(dgsCcfCreate(20, -1, nullptr, &w), kCcfBadLag);
  EXPECT_EQ(dgsCcfCreate(20, 715827883, nullptr, &w), kCcfBadLag);
}

}  // namespace
