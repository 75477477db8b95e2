// MULTSEASONAL and Winters forecast passes: the variance factor against hand sums, against exact
// sums and the closed form at leads up to a million, and a WINTERS pass over the airline series
// against the python3 run of the smoothing equations (the same run as the Winters objective
// test), with the pass variance, the first forecasts, their standard errors and limits, and the
// in-sample rows without a caller variance.
#include "engines/esm/seasonal_forecasts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engines/esm/esm_conventions.h"
#include "engines/esm/esm_state.h"

namespace {

TEST(EsmSeasonalVarianceFactor, HandSums) {
  const double equal[4] = {1.0, 1.0, 1.0, 1.0};
  struct Case {
    int32_t h, additive;
    double alpha, gamma, delta, expected;
  };
  const Case cases[] = {
      {1, 0, 0.2, kRtMissing, 0.5, 1.0},   // one period ahead: always 1
      {1, 1, 0.5, 0.2, 0.5, 1.0},          //
      {3, 0, 0.2, kRtMissing, 0.5, 1.08},  // no trend: 1 + 0.2^2 + 0.2^2
      // h = 6: + 0.2^2 + (0.2 + 0.8*0.5)^2 + 0.2^2 = 1.08 + 0.04 + 0.36 + 0.04
      {6, 0, 0.2, kRtMissing, 0.5, 1.52},
      {3, 1, 0.5, 0.2, 0.5, 1.85},  // ADDWINTERS: 1 + 0.6^2 + 0.7^2
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(esmSeasonalVarianceFactor(c.h, 4, c.additive, c.alpha, c.gamma, c.delta, equal, 0),
                c.expected, 1e-14)
        << c.h;
  }
  // Unequal factors, R = 2, t = 0: the j = 1 term is (S0 / S1 * 0.2)^2 = (0.5 * 0.2)^2.
  const double factors[2] = {1.0, 2.0};
  EXPECT_NEAR(esmSeasonalVarianceFactor(2, 2, 0, 0.2, kRtMissing, 0.5, factors, 0), 1.01, 1e-15);
  // A factor of 0 behind a positive one overflows the ratio: .I.
  const double zeroBehind[2] = {1.0, 0.0};
  EXPECT_EQ(std::bit_cast<uint64_t>(
                esmSeasonalVarianceFactor(2, 2, 0, 0.2, kRtMissing, 0.5, zeroBehind, 0)),
            std::bit_cast<uint64_t>(kEsmPlusInfinity));
}

// The additive Winters variance factor in closed form (Hyndman, Koehler, Ord and Snyder, 2008,
// the additive error, trend and season model) with trend weight b = a g and season weight
// s = (1 - a) d: 1 + (h-1)[a^2 + a b h + b^2 h(2h-1)/6] + k s[2a + s + b R(k+1)], k = (h-1) div R.
double additiveWintersFactor(int64_t h, int64_t R, double a, double g, double d) {
  const double b = a * g, s = (1.0 - a) * d, k = static_cast<double>((h - 1) / R);
  const double x = static_cast<double>(h);
  return 1.0 + (x - 1.0) * (a * a + a * b * x + b * b * x * (2.0 * x - 1.0) / 6.0) +
         k * s * (2.0 * a + s + b * static_cast<double>(R) * (k + 1.0));
}

TEST(EsmSeasonalVarianceFactor, LongLeadsMatchExactSums) {
  // Multiplicative: winters_variance_reference.py sums the definition term by term in exact
  // rational arithmetic (R = 4, a = 0.3, g = 0.1, d = 0.4, factors 0.9, 1.2, 1.1, 0.8, t = 2).
  const double seasons[4] = {0.9, 1.2, 1.1, 0.8};
  const struct {
    int32_t h;
    double expected;
  } exact[] = {{2, 1.09150625},
               {5, 2.0626703125},
               {9, 3.741155902777778},
               {1000, 405663.8094767361},
               {100000, 391991181718.8971}};
  for (const auto& c : exact) {
    EXPECT_NEAR(esmSeasonalVarianceFactor(c.h, 4, 0, 0.3, 0.1, 0.4, seasons, 2), c.expected,
                1e-13 * c.expected)
        << c.h;
  }
  // Additive: the closed form, for several season lengths and weights.
  const struct {
    int32_t h, R;
    double a, g, d;
  } additive[] = {{12, 12, 0.4, 0.2, 0.3},     {13, 12, 0.4, 0.2, 0.3},
                  {25, 12, 0.4, 0.2, 0.3},     {9999, 7, 0.15, 0.05, 0.6},
                  {100000, 12, 0.3, 0.1, 0.4}, {1000000, 52, 0.9, 0.9, 0.9}};
  for (const auto& c : additive) {
    const double expected = additiveWintersFactor(c.h, c.R, c.a, c.g, c.d);
    EXPECT_NEAR(esmSeasonalVarianceFactor(c.h, c.R, 1, c.a, c.g, c.d, seasons, 0), expected,
                1e-13 * expected)
        << c.h << " " << c.R;
  }
}

TEST(EsmSeasonalVarianceFactor, MultSeasonalErrorsMoveOnlyTheLevelAndSeason) {
  // MULTSEASONAL has no trend, so an error moves the forecast of every later lead by the same
  // alpha (times the season ratio), plus (1 - alpha) delta a whole number of cycles on:
  // mult_seasonal_variance_reference.py sums that in exact rational arithmetic and, with
  // --simulate, checks it against the model's own runs (R = 4, a = 0.3, d = 0.4, factors 0.9,
  // 1.2, 1.1, 0.8, t = 2). A c_j growing as (j + 1) a gave 2.69 for 1.16 at h = 4 there.
  const double seasons[4] = {0.9, 1.2, 1.1, 0.8};
  const struct {
    int32_t h;
    double expected;
  } exact[] = {{2, 1.075625},
               {4, 1.3802256944444444},
               {5, 1.7166256944444445},
               {9, 2.433251388888889},
               {1000, 179.8200236111111},
               {100000, 17916.30596111111}};
  for (const auto& c : exact) {
    const double noTrend = esmSeasonalVarianceFactor(c.h, 4, 0, 0.3, kRtMissing, 0.4, seasons, 2);
    EXPECT_NEAR(noTrend, c.expected, 1e-13 * c.expected) << c.h;
    // The same as Winters with a trend weight of 0: a trend that never moves adds nothing.
    EXPECT_NEAR(esmSeasonalVarianceFactor(c.h, 4, 0, 0.3, 0.0, 0.4, seasons, 2), noTrend,
                1e-13 * noTrend)
        << c.h;
  }
}

TEST(EsmForecastWinters, LongLeadStandardErrorsFollowTheClosedForm) {
  // ADDWINTERS with a caller variance of 4 and a lead of 100,000: the standard error of lead h
  // is 2 sqrt(D(h)), D the closed form above (additive seasons: no state enters D).
  const double y[8] = {10, 14, 9, 7, 11, 15, 10, 8};
  const int32_t k[8] = {0, 1, 2, 3, 0, 1, 2, 3};
  double level = 10.0, trend = 0.1, seasons[4] = {0.0, 4.0, -1.0, -3.0}, pass = 0.0;
  const int32_t lead = 100000;
  std::vector<double> rows((8 + lead) * 9);
  const EsmSeasonalPassRequest request{.series = y,
                                       .scale = 15.0,
                                       .count = 8,
                                       .seasonLength = 4,
                                       .additive = 1,
                                       .alpha = 0.3,
                                       .gamma = 0.1,
                                       .delta = 0.4,
                                       .level = &level,
                                       .trend = &trend,
                                       .seasons = seasons,
                                       .seasonIndex = k,
                                       .firstRow = 0,
                                       .lastFiltered = 7,
                                       .lead = lead,
                                       .variance = 4.0,
                                       .significance = 0.05,
                                       .statesReady = 1,
                                       .passVariance = &pass,
                                       .rows = rows.data()};
  ASSERT_EQ(esmForecastWinters(request), kEsmOk);
  for (int64_t h : {1, 4, 5, 777, 100000}) {
    const double expected = 2.0 * std::sqrt(additiveWintersFactor(h, 4, 0.3, 0.1, 0.4));
    EXPECT_NEAR(rows[(7 + h) * 9 + kEsmColStdError], expected, 1e-13 * expected) << h;
  }
}

TEST(EsmForecastSeasonal, StandardErrorsStepUpAWholeCycleOn) {
  // SEASONAL (level and additive seasons, R = 4, a = 0.3, d = 0.4) is linear: an error at
  // t + j moves the forecast of t + h by a, plus c = (1 - a) d when R divides j, so the h-step
  // variance over sigma^2 is 1 + (h - 1) a^2 + k c (2a + c), k = (h - 1) div R, the whole cycles
  // within the lead (term by term: 1 + sum_{j=1}^{h-1} (a + [R | j] c)^2). It steps up at
  // h = 5, 9, ... and stays level between: lead 6 keeps lead 5's season term (a real quotient
  // (h - 1)/R would already add 5/4 of it). seasonal_variance_reference.py gets the same factors
  // from statsmodels' ETS model. Caller variance 4: standard error 2 sqrt(factor).
  const double y[8] = {10, 14, 9, 7, 11, 15, 10, 8};
  const int32_t k[8] = {0, 1, 2, 3, 0, 1, 2, 3};
  double level = 10.0, seasons[4] = {0.0, 4.0, -1.0, -3.0}, pass = 0.0;
  const int32_t lead = 100000;
  std::vector<double> rows((8 + lead) * 8);
  const EsmSeasonalPassRequest request{.series = y,
                                       .scale = 15.0,
                                       .count = 8,
                                       .seasonLength = 4,
                                       .additive = 0,  // not read: SEASONAL is additive
                                       .alpha = 0.3,
                                       .delta = 0.4,
                                       .level = &level,
                                       .seasons = seasons,
                                       .seasonIndex = k,
                                       .firstRow = 0,
                                       .lastFiltered = 7,
                                       .lead = lead,
                                       .variance = 4.0,
                                       .significance = 0.05,
                                       .statesReady = 1,
                                       .passVariance = &pass,
                                       .rows = rows.data()};
  ASSERT_EQ(esmForecastSeasonal(request), kEsmOk);
  const double a = 0.3, c = 0.7 * 0.4;
  // {h, whole cycles (h - 1) div 4}
  const struct {
    int64_t h, cycles;
  } cases[] = {{1, 0}, {4, 0}, {5, 1}, {6, 1}, {8, 1}, {9, 2}, {777, 194}, {100000, 24999}};
  for (const auto& q : cases) {
    const double factor = 1.0 + static_cast<double>(q.h - 1) * a * a +
                          static_cast<double>(q.cycles) * c * (2.0 * a + c);
    const double expected = 2.0 * std::sqrt(factor);
    EXPECT_NEAR(rows[(7 + q.h) * 8 + kEsmColStdError], expected, 1e-13 * expected) << q.h;
  }
}

TEST(EsmForecastWinters, AirlinePassAndFirstForecasts) {
  // The python3 run of the Winters objective test (multiplicative, a = 0.3, g = 0.1, d = 0.4,
  // start L = 194, T = -2, factors 1) ends with L 206.31704905631034, T 2.254032186080655,
  // S[0] 0.9453407886525461 and mse 54.06891796250648 over 48 errors, so the pass variance is
  // 54.06891796250648 * 48 / 45 and the first forecast (L + T) * S[0] (month 47 is season 11).
  // z = 1.959963984540054 (normal 0.975 quantile).
  const std::vector<double> y = {112, 118, 132, 129, 121, 135, 148, 148, 136, 119, 104, 118,
                                 115, 126, 141, 135, 125, 149, 170, 170, 158, 133, 114, 140,
                                 145, 150, 178, 163, 172, 178, 199, 199, 184, 162, 146, 166,
                                 171, 180, 193, 181, 183, 218, 230, 242, 209, 191, 172, 194};
  std::vector<int32_t> k(48);
  for (int i = 0; i < 48; ++i) k[i] = i % 12;
  double level = 194.0, trend = -2.0, pass = 0.0;
  std::vector<double> seasons(12, 1.0), rows((48 + 3) * 9, 0.0);
  EsmSeasonalPassRequest request{.series = y.data(),
                                 .scale = 242.0,
                                 .count = 48,
                                 .seasonLength = 12,
                                 .additive = 0,
                                 .alpha = 0.3,
                                 .gamma = 0.1,
                                 .delta = 0.4,
                                 .level = &level,
                                 .trend = &trend,
                                 .seasons = seasons.data(),
                                 .seasonIndex = k.data(),
                                 .firstRow = 0,
                                 .lastFiltered = 47,
                                 .lead = 3,
                                 .variance = kRtMissing,
                                 .significance = 0.05,
                                 .statesReady = 0,
                                 .passVariance = &pass,
                                 .rows = rows.data()};
  ASSERT_EQ(esmForecastWinters(request), kEsmOk);
  const double sigma2 = 54.06891796250648 * 48.0 / 45.0;
  EXPECT_NEAR(pass, sigma2, 1e-9 * sigma2);
  const double* f1 = &rows[48 * 9];
  const double expected = (206.31704905631034 + 2.254032186080655) * 0.9453407886525461;
  EXPECT_NEAR(f1[kEsmColPredicted], expected, 1e-9 * expected);
  EXPECT_NEAR(f1[kEsmColStdError], std::sqrt(sigma2), 1e-9);
  EXPECT_NEAR(f1[kEsmColUpper] - f1[kEsmColPredicted], 1.959963984540054 * std::sqrt(sigma2), 1e-8);
  EXPECT_NEAR(f1[kEsmColLevel], 206.31704905631034 + 2.254032186080655, 1e-9);
  EXPECT_TRUE(rtIsMissing(f1[kEsmColActual]) && rtIsMissing(f1[kEsmColError]));
  // The last in-sample row holds the final states; a missing caller variance gives missing
  // in-sample limits and a standard error of 0.
  const double* last = &rows[47 * 9];
  EXPECT_NEAR(last[kEsmColLevel], 206.31704905631034, 1e-9);
  EXPECT_NEAR(last[kEsmColTrend], 2.254032186080655, 1e-9);
  EXPECT_EQ(last[kEsmColStdError], 0.0);
  EXPECT_TRUE(rtIsMissing(last[kEsmColUpper]) && rtIsMissing(last[kEsmColLower]));
  EXPECT_DOUBLE_EQ(last[kEsmColError], last[kEsmColPredicted] - 194.0);

  // Lead 0: no future rows, same pass variance.
  level = 194.0;
  trend = -2.0;
  seasons.assign(12, 1.0);
  std::vector<double> inSample(48 * 9 + 9, -7.0);
  request.lead = 0;
  request.rows = inSample.data();
  ASSERT_EQ(esmForecastWinters(request), kEsmOk);
  EXPECT_NEAR(pass, sigma2, 1e-9 * sigma2);
  EXPECT_EQ(inSample[48 * 9], -7.0);
  request.lastFiltered = 48;
  request.rows = nullptr;
  EXPECT_EQ(esmForecastWinters(request), kEsmNoData);  // last filtered position outside the series
}

TEST(EsmForecastMultSeasonal, MissingObservationKeepsStatesAndFutureUsesPassVariance) {
  // Ready states L = 10, S = {1, 2}; y = {10, -, 20}, a = 0.5, d = 0.5 (hand):
  //   i = 0, S0: p = 10, e = 0, L = 10, S0 = 1.
  //   i = 1 missing, S1: p = 20, states unchanged.
  //   i = 2, S0: p = 10, e = -10, L = 0.5*10 + 0.5*20 = 15, S0 = 0.5 + 0.5*20/15 = 7/6.
  // SSE = 100 over m = 2 valid (m < 3): pass variance 100. Forecast h = 1 is season 1:
  // 15 * 2 = 30 with se 10 (factor 1).
  const double y[3] = {10.0, kRtMissing, 20.0};
  const uint8_t flags[3] = {0, 1, 0};
  const int32_t k[3] = {0, 1, 0};
  double level = 10.0, seasons[2] = {1.0, 2.0}, pass = 0.0, rows[4 * 8];
  ASSERT_EQ(esmForecastMultSeasonal({.series = y,
                                     .missing = flags,
                                     .scale = 20.0,
                                     .count = 3,
                                     .seasonLength = 2,
                                     .alpha = 0.5,
                                     .delta = 0.5,
                                     .level = &level,
                                     .seasons = seasons,
                                     .seasonIndex = k,
                                     .lastFiltered = 2,
                                     .lead = 1,
                                     .variance = kRtMissing,
                                     .statesReady = 1,
                                     .passVariance = &pass,
                                     .rows = rows}),
            kEsmOk);
  EXPECT_EQ(rows[1 * 8 + kEsmColPredicted], 20.0);
  EXPECT_TRUE(rtIsMissing(rows[1 * 8 + kEsmColError]));
  EXPECT_EQ(rows[1 * 8 + kEsmColLevel], 10.0);
  EXPECT_DOUBLE_EQ(pass, 100.0);
  EXPECT_DOUBLE_EQ(rows[3 * 8 + kEsmColPredicted], 30.0);
  EXPECT_DOUBLE_EQ(rows[3 * 8 + kEsmColStdError], 10.0);
  EXPECT_NEAR(rows[2 * 8 + 7], 7.0 / 6.0, 1e-15);
  EXPECT_EQ(esmForecastMultSeasonal({.series = y,
                                     .missing = flags,
                                     .scale = 20.0,
                                     .count = 3,
                                     .seasonLength = 2,
                                     .alpha = 2e152,
                                     .delta = 0.5,
                                     .level = &level,
                                     .seasons = seasons,
                                     .seasonIndex = k,
                                     .lastFiltered = 2,
                                     .lead = 1,
                                     .variance = kRtMissing,
                                     .statesReady = 1,
                                     .passVariance = &pass,
                                     .rows = rows}),
            kEsmDiverged);
}

}  // namespace
