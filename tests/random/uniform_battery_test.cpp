// A quick statistical battery on every generator's default uniform at a fixed seed: a
// chi-square test of equidistribution over 1,000 bins, the lag-1 serial correlation, and a gap
// test. Each must pass at the 1e-6 level (a sound generator fails one in a million runs).
// The subtract-key methods are left out: their words are an arithmetic sequence by design.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "random/services.h"
#include "random_fixture.h"
#include "statistics_helpers.h"

namespace {

class UniformBatteryTest : public RandomHostTest,
                           public ::testing::WithParamInterface<const char*> {};

constexpr int kDraws = 200000;
constexpr double kLevel = 1e-6;

TEST_P(UniformBatteryTest, PassesChiSquareSerialCorrelationAndGapTests) {
  if (std::string(GetParam()) == "RDRAND" && rngCpuHasRdrand() == 0) GTEST_SKIP();
  auto s = makeStream(GetParam(), GetParam() == std::string("RDRAND") ? 0 : 20240917);
  rngInitVariateStream(s.get());
  ASSERT_STREQ(s->method->shortName, GetParam());
  std::vector<double> u(kDraws);
  for (double& x : u) x = s->draw(s->state);

  std::vector<double> counts(1000, 0.0);
  for (double x : u) counts[static_cast<size_t>(x * 1000)] += 1;
  double chi = 0;
  for (double c : counts) chi += (c - kDraws / 1000.0) * (c - kDraws / 1000.0) / (kDraws / 1000.0);
  EXPECT_GT(chiSquareTail(chi, 999), kLevel) << "chi-square " << chi;

  double mean = 0;
  for (double x : u) mean += x;
  mean /= kDraws;
  double lagged = 0;
  double variance = 0;
  for (int i = 0; i < kDraws; ++i) {
    variance += (u[i] - mean) * (u[i] - mean);
    if (i > 0) lagged += (u[i] - mean) * (u[i - 1] - mean);
  }
  const double correlation = lagged / variance;
  // Under independence the correlation is about N(0, 1/n); 4.9 standard errors is p = 1e-6.
  EXPECT_LT(std::fabs(correlation) * std::sqrt(kDraws), 4.9) << "correlation " << correlation;

  // Gap test on [0, 0.3): gap lengths are geometric, P(gap = k) = 0.3 * 0.7^k.
  std::vector<double> gaps(16, 0.0);
  int run = 0;
  double total = 0;
  for (double x : u) {
    if (x < 0.3) {
      gaps[std::min(run, 15)] += 1;
      total += 1;
      run = 0;
    } else {
      ++run;
    }
  }
  std::vector<double> expected(16);
  for (int k = 0; k < 16; ++k)
    expected[k] = total * (k < 15 ? 0.3 * std::pow(0.7, k) : std::pow(0.7, 15));
  EXPECT_GT(goodnessOfFit(gaps, expected), kLevel);
}

INSTANTIATE_TEST_SUITE_P(EveryMethod, UniformBatteryTest,
                         ::testing::Values("XOR64", "XOR128", "XOR1024", "XOR4096", "XORGENS",
                                           "FRY2X64", "FRY2X32", "FRY4X64", "RDRAND", "RANUNI",
                                           "PCG64I", "PCG32I", "MH3", "MT64", "MT1998", "MT32",
                                           "MTHYBRID"));

}  // namespace
