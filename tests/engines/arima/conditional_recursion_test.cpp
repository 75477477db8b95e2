// The conditional ARMA recursion: residuals, forecasts and variance ratios without a mask (hand
// values and a power-series computation), and with a mask (filled predictions, the ratios after
// a missing run inside and at the end of the series, agreement with the unmasked run).
#include "engines/arima/conditional_recursion.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "runtime/missing.h"

namespace {

constexpr double M = kRtMissing;

bool isOrdinaryMissing(double v) {
  return std::bit_cast<uint64_t>(v) == std::bit_cast<uint64_t>(kRtMissing);
}

// theta(B) = 1 - sum theta_l B^l and phi(B) = 1 - sum phi_l B^l as lag lists.
struct Arma {
  std::vector<int32_t> maLags;
  std::vector<double> ma;
  std::vector<int32_t> arLags;
  std::vector<double> ar;
  LagFactor maView() { return {static_cast<int32_t>(ma.size()), maLags.data(), ma.data()}; }
  LagFactor arView() { return {static_cast<int32_t>(ar.size()), arLags.data(), ar.data()}; }
};

struct Result {
  std::vector<double> out;
  std::vector<double> ratio;
};

// Runs the recursion over w with n = w.size() and the lead h into outputs of `room` values
// (n + h unless given), pre-filled so that a skipped write shows.
Result run(Arma m, std::vector<double>& w, int32_t h, const std::vector<uint8_t>* mask = nullptr,
           size_t room = 0) {
  const auto n = static_cast<int32_t>(w.size());
  if (room == 0) room = n + h;
  Result r{std::vector<double>(room, -99.0), std::vector<double>(room, -99.0)};
  const ArmaRecursionStatus status =
      armConditionalRecursion({.series = w.data(),
                               .mask = mask != nullptr ? mask->data() : nullptr,
                               .length = n,
                               .ma = m.maView(),
                               .ar = m.arView(),
                               .lead = h,
                               .residualOut = r.out.data(),
                               .predictionVarianceRatio = r.ratio.data()});
  EXPECT_EQ(status, ArmaRecursionStatus::kOk);
  return r;
}

void expectNear(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << i;
}

TEST(ConditionalRecursion, HandValuesWithoutMask) {
  struct Case {
    const char* name;
    Arma model;
    std::vector<double> w;
    int32_t h;
    std::vector<double> out;
    std::vector<double> ratio;
  };
  const std::vector<Case> cases = {
      // No terms: residuals are w, forecasts 0, every ratio 1.
      {"white noise", {}, {1, 2, 3}, 2, {1, 2, 3, 0, 0}, {1, 1, 1, 1, 1}},
      // e = (2, 2 - 0.5*2); forecasts 0.5*2, 0.5*1; psi_1 = 0.5 gives 1 + 0.25 at lead 2.
      {"AR(1)", {{}, {}, {1}, {0.5}}, {2, 2}, 2, {2, 1, 1, 0.5}, {1, 1, 1, 1.25}},
      // e = (1, 1 + 0.5*1); forecasts -0.5*1.5, 0; psi_1 = -0.5.
      {"MA(1)", {{1}, {0.5}, {}, {}}, {1, 1}, 2, {1, 1.5, -0.75, 0}, {1, 1, 1, 1.25}},
      // phi(B) = 1 - 0.5B + 0.3B^2, theta(B) = 1 - 0.4B. Computed in python3 independently of
      // the recursion, from power series with zero pre-sample values: e = pi * w with pi the
      // coefficients of phi(B)/theta(B); forecast of lead j+1 = sum_(i>j) psi_i e_(N+j-i) over
      // the residuals inside the series, psi the coefficients of theta(B)/phi(B)
      // (psi = 1, 0.1, -0.25, -0.155); ratios 1 + psi_1^2 + ... .
      {"ARMA(2,1)",
       {{1}, {0.4}, {1, 2}, {0.5, -0.3}},
       {1, -2, 0.5, 3, -1},
       4,
       {1.0, -2.1, 0.96, 2.534, -1.3364, -0.86544, -0.13272, 0.193272, 0.136452},
       {1, 1, 1, 1, 1, 1.0, 1.01, 1.0725, 1.096525}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> w = c.w;
    Result r = run(c.model, w, c.h);
    expectNear(r.out, c.out);
    expectNear(r.ratio, c.ratio);
    EXPECT_EQ(w, c.w);
  }
}

TEST(ConditionalRecursion, MaskedPredictionsAndRatiosAcrossAMissingRun) {
  // AR(1), phi = 0.5, w = (2, ., 4, 1): predictions 0, 0.5*2 = 1 (filled), 0.5*1, 0.5*4; the
  // residuals 2, 4 - 0.5, 1 - 2; forecasts 0.5*1, 0.25. The prediction at 2 crosses one missing
  // value: ratio 1 + 0.5^2.
  {
    Arma ar1{{}, {}, {1}, {0.5}};
    std::vector<double> w = {2, M, 4, 1};
    std::vector<uint8_t> mask = {1, 0, 1, 1};
    Result r = run(ar1, w, 2, &mask);
    expectNear(r.out, {2, 1, 3.5, -1, 0.5, 0.25});
    expectNear(r.ratio, {1, 1, 1.25, 1, 1, 1.25});
    EXPECT_TRUE(isOrdinaryMissing(w[1]));
    EXPECT_EQ(w[2], 4.0);
  }
  // MA(1), theta = 0.5, w = (1, ., 2): predictions 0, -0.5*(1 - 0) = -0.5 (filled, error 0),
  // -0.5*0 = 0; residuals 1, 2; forecast -0.5*2. A mask byte other than 1 is missing too.
  {
    Arma ma1{{1}, {0.5}, {}, {}};
    std::vector<double> w = {1, 7.0, 2};
    std::vector<uint8_t> mask = {1, 3, 1};
    Result r = run(ma1, w, 1, &mask);
    expectNear(r.out, {1, -0.5, 2, -1});
    expectNear(r.ratio, {1, 1, 1.25, 1});
    EXPECT_TRUE(isOrdinaryMissing(w[1]));
  }
}

TEST(ConditionalRecursion, SeriesEndingInMissingValuesForecastsAsLongerHorizons) {
  // AR(1), phi = 0.5, w = (2, ., .): the last value seen is w_0, so the forecast of lead j is a
  // (2 + j)-step prediction 2 * 0.5^(2+j) with ratio 1 + 0.25 + ... + 0.25^(1+j) (the AR(1)
  // prediction variance sum of 0.25^i).
  Arma ar1{{}, {}, {1}, {0.5}};
  std::vector<double> w = {2, M, M};
  std::vector<uint8_t> mask = {1, 0, 0};
  Result r = run(ar1, w, 2, &mask);
  expectNear(r.out, {2, 1, 0.5, 0.25, 0.125});
  expectNear(r.ratio, {1, 1, 1.25, 1.3125, 1.328125});
  EXPECT_TRUE(isOrdinaryMissing(w[1]));
  EXPECT_TRUE(isOrdinaryMissing(w[2]));
}

TEST(ConditionalRecursion, FullMaskAgreesWithUnmaskedRunWithSeasonalLags) {
  // Multiplicative seasonal model (1 - 0.6B)(1 - 0.3B^4) w = (1 - 0.5B - 0.2B^4) e written out:
  // AR lags 1, 4, 5 with 0.6, 0.3, -0.18.
  Arma model{{1, 4}, {0.5, 0.2}, {1, 4, 5}, {0.6, 0.3, -0.18}};
  std::vector<double> w(18);
  for (size_t i = 0; i < w.size(); ++i) w[i] = std::sin(0.9 * i) + 0.2 * i;
  std::vector<double> copy = w;
  std::vector<uint8_t> mask(w.size(), 1);
  Result plain = run(model, w, 7);
  Result masked = run(model, copy, 7, &mask);
  for (size_t i = 0; i < plain.out.size(); ++i) {
    EXPECT_NEAR(masked.out[i], plain.out[i], 1e-12) << i;
    EXPECT_NEAR(masked.ratio[i], plain.ratio[i], 1e-12) << i;
  }
  EXPECT_EQ(copy, w);
}

TEST(ConditionalRecursion, WritesOnlyTheGivenLength) {
  // Lead 0: ratio and out hold n values; the slot after them stays untouched.
  Arma ar1{{}, {}, {1}, {0.5}};
  for (bool masked : {false, true}) {
    SCOPED_TRACE(masked);
    std::vector<double> w = {2, 2};
    std::vector<uint8_t> mask = {1, 1};
    Result r = run(ar1, w, 0, masked ? &mask : nullptr, 3);
    expectNear(r.out, {2, 1, -99.0});
    expectNear(r.ratio, {1, 1, -99.0});
  }
}

}  // namespace
