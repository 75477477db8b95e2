// Input identification on a series generated from an input with a delay of 2 through the filter
// 3 / (1 - 0.6 B) plus ARMA(1,1) noise: the delay, the transfer-function orders and the
// cross-correlations of the prewhitened series (against the textbook sample cross-correlation
// computed here), and the refusals of unusable inputs.
#include "diagnose/input_identification.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "host/platform/host_impl.h"
#include "runtime/missing.h"

namespace {

struct Generated {
  std::vector<double> x;
  std::vector<double> y;
};

Generated generate(int32_t n, uint32_t seed) {
  std::mt19937 generator(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  Generated g;
  g.x.assign(static_cast<size_t>(n), 0.0);
  g.y.assign(static_cast<size_t>(n), 0.0);
  double x = 0.0;
  double v = 0.0;
  double noise = 0.0;
  double previous = 0.0;
  for (int32_t burn = 0; burn < 50; ++burn) x = 0.5 * x + normal(generator);
  std::vector<double> xs;
  for (int32_t t = 0; t < n; ++t) {
    x = 0.5 * x + normal(generator);
    g.x[t] = 10.0 + x;
    const double e = normal(generator);
    noise = 0.5 * noise + e + 0.3 * previous;
    previous = e;
    v = 0.6 * v + (t >= 2 ? g.x[t - 2] - 10.0 : 0.0);
    g.y[t] = 50.0 + 3.0 * v + noise;
  }
  return g;
}

InputIdentificationSettings settings(int64_t n) {
  InputIdentificationSettings s;
  s.n = n;
  s.p = 1;
  s.q = 1;
  s.numeratorMax = 2;
  s.denominatorMax = 2;
  s.inputSearch.longArMin = 1;
  s.inputSearch.longArMax = 8;
  s.inputSearch.pmax = 3;
  s.inputSearch.qmax = 3;
  return s;
}

// Sample cross-correlation at lag k of b[t + k] with a[t] over the pairs present, each series
// centred on its own mean and scaled by its own root mean square (R's ccf on complete series).
double sampleCcf(const std::vector<double>& b, const std::vector<double>& a, int32_t k) {
  std::vector<size_t> both;
  for (size_t t = 0; t < a.size(); ++t)
    if (!rtIsMissing(a[t]) || !rtIsMissing(b[t])) both.push_back(t);
  const size_t first = both.front();
  const size_t end = both.back() + 1;
  auto moments = [&](const std::vector<double>& s, double* mean, double* rms) {
    double sum = 0.0;
    int32_t count = 0;
    for (size_t t = first; t < end; ++t)
      if (!rtIsMissing(s[t])) {
        sum += s[t];
        ++count;
      }
    *mean = sum / count;
    double squares = 0.0;
    for (size_t t = first; t < end; ++t)
      if (!rtIsMissing(s[t])) squares += (s[t] - *mean) * (s[t] - *mean);
    *rms = std::sqrt(squares / count);
  };
  double mb = 0.0, sb = 0.0, ma = 0.0, sa = 0.0;
  moments(b, &mb, &sb);
  moments(a, &ma, &sa);
  double sum = 0.0;
  int32_t lag0 = 0;
  for (size_t t = first; t < end; ++t)
    if (!rtIsMissing(a[t]) && !rtIsMissing(b[t])) ++lag0;
  for (size_t t = first; t + k < end; ++t)
    if (!rtIsMissing(a[t]) && !rtIsMissing(b[t + k])) sum += (b[t + k] - mb) * (a[t] - ma);
  return sum / lag0 / (sb * sa);
}

TEST(DiagnoseInputIdentification, FindsTheDelayAndOrdersOfTheGeneratingFilter) {
  for (uint32_t seed : {17u, 5u, 23u}) {
    SCOPED_TRACE(seed);
    const Generated g = generate(300, seed);
    // At 1% a lag of the 300 independent pairs counts when |r| > 2.58 / sqrt(300 - k).
    InputIdentificationSettings s = settings(300);
    s.delaySignificance = 0.01;
    HostPool* scratch = host::createPool("input identification");
    CrossCorrelationWorkspace workspace;
    ASSERT_EQ(dgsCcfCreate(300, s.delayMaxLag, nullptr, &workspace), 0);
    InputEntry entry;
    Prewhitened prewhitened;
    ASSERT_EQ(
        dgsIdentifyInputDelay(scratch, s, g.y.data(), g.x.data(), &entry, &workspace, &prewhitened),
        0);
    EXPECT_EQ(entry.delay, 2);
    // The workspace's correlations are the sample cross-correlations of the prewhitened series.
    for (int32_t k = 0; k < 6; ++k)
      EXPECT_NEAR(workspace.positive.correlations[k],
                  sampleCcf(prewhitened.dependent, prewhitened.input, k), 1e-12)
          << k;
    ASSERT_EQ(dgsIdentifyTransferOrders(scratch, s, g.y.data(), g.x.data(), &entry), 0);
    EXPECT_EQ(entry.denominator, 1);
    EXPECT_EQ(entry.numerator, 0);
    EXPECT_FALSE(rtIsMissing(entry.criterion));
    scratch->release(scratch);
  }
}

TEST(DiagnoseInputIdentification, PresetDelayAndUnusableInputs) {
  const Generated g = generate(120, 3);
  HostPool* scratch = host::createPool("input identification");
  CrossCorrelationWorkspace workspace;
  ASSERT_EQ(dgsCcfCreate(120, 10, nullptr, &workspace), 0);
  InputEntry entry;
  InputIdentificationSettings s = settings(120);
  s.presetDelay = 2;
  EXPECT_EQ(dgsIdentifyInputDelay(scratch, s, g.y.data(), g.x.data(), &entry, &workspace, nullptr),
            0);
  EXPECT_EQ(entry.delay, 2);
  s.presetDelay = -1;
  // A constant input, and an input that exists only where the series does not.
  const std::vector<double> constant(120, 4.0);
  EXPECT_EQ(
      dgsIdentifyInputDelay(scratch, s, g.y.data(), constant.data(), &entry, &workspace, nullptr),
      kDgsInputConstant);
  std::vector<double> y = g.y;
  std::vector<double> x = g.x;
  for (int32_t t = 0; t < 120; ++t) (t < 60 ? x : y)[t] = kRtMissing;
  EXPECT_EQ(dgsIdentifyInputDelay(scratch, s, y.data(), x.data(), &entry, &workspace, nullptr),
            kDgsInputNoOverlap);
  // Orders the series cannot carry are refused before any fit.
  entry.delay = 2;
  s.numeratorMax = 40;
  s.denominatorMax = 30;
  EXPECT_EQ(dgsIdentifyTransferOrders(scratch, s, g.y.data(), g.x.data(), &entry),
            kDgsInputBadArguments);
  s.numeratorMax = 1;
  s.numeratorMin = 2;
  EXPECT_EQ(dgsIdentifyTransferOrders(scratch, s, g.y.data(), g.x.data(), &entry),
            kDgsInputBadArguments);
  scratch->release(scratch);
}

TEST(DiagnoseInputIdentification, TransferOrdersAboveTwoLagsAreFitted) {
  // The lag lists of a transfer function are sized from its orders: a grid fixed at numerator
  // order 3 fits all three lags (no list is cut at two), and the pair is taken.
  const Generated g = generate(300, 17);
  InputIdentificationSettings s = settings(300);
  s.numeratorMin = s.numeratorMax = 3;
  s.denominatorMin = s.denominatorMax = 0;
  HostPool* scratch = host::createPool("input identification");
  InputEntry entry;
  entry.delay = 2;
  ASSERT_EQ(dgsIdentifyTransferOrders(scratch, s, g.y.data(), g.x.data(), &entry), 0);
  scratch->release(scratch);
  EXPECT_EQ(entry.numerator, 3);
  EXPECT_EQ(entry.denominator, 0);
  EXPECT_FALSE(rtIsMissing(entry.criterion));
}

}  // namespace

// The grid's fits carry the family's noise model: under strongly autocorrelated noise
// (AR(1), 0.9) the free-form weights and their covariance, against which each rational fit's
// impulse weights are measured, are those of the generalised fit. Over twenty series from the
// filter 3 / (1 - 0.6 B) at delay 2 the orders (1, 0) are found in at least 18 (19 with the
// noise model; fitted without it the search finds them in 16 and loses three final fits).
TEST(DiagnoseInputIdentification, OrdersUnderAutocorrelatedNoise) {
  int32_t found = 0;
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    std::mt19937 generator(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    const int32_t n = 300;
    std::vector<double> xs(n), ys(n);
    double x = 0.0, v = 0.0, noise = 0.0;
    for (int32_t t = 0; t < n; ++t) {
      x = 0.5 * x + normal(generator);
      xs[t] = 10.0 + x;
      noise = 0.9 * noise + normal(generator);
      v = 0.6 * v + (t >= 2 ? xs[t - 2] - 10.0 : 0.0);
      ys[t] = 50.0 + 3.0 * v + noise;
    }
    InputIdentificationSettings s = settings(n);
    s.q = 0;
    HostPool* scratch = host::createPool("input identification");
    InputEntry entry;
    entry.delay = 2;
    const int32_t status = dgsIdentifyTransferOrders(scratch, s, ys.data(), xs.data(), &entry);
    scratch->release(scratch);
    found += status == 0 && entry.denominator == 1 && entry.numerator == 0 ? 1 : 0;
  }
  EXPECT_GE(found, 18);
}
