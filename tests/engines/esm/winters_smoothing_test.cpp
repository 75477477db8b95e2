// ADDWINTERS and WINTERS recursions: the backcast objective (with the turn and runs of missing
// observations) on the airline series against plain python3 runs of the smoothing equations,
// a hand-checked step, the derivative recursion against central differences, start values,
// centring, admissibility and weight tests.
#include "engines/esm/winters_smoothing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engines/esm/esm_conventions.h"
#include "engines/esm/esm_state.h"
#include "engines/esm/seasonal_smoothing.h"
#include "support/tracking_pool.h"

namespace {

// Airline passengers, 1949-1952 (examples/data/airline.csv, first 48 months).
const std::vector<double> kAirline48 = {112, 118, 132, 129, 121, 135, 148, 148, 136, 119, 104, 118,
                                        115, 126, 141, 135, 125, 149, 170, 170, 158, 133, 114, 140,
                                        145, 150, 178, 163, 172, 178, 199, 199, 184, 162, 146, 166,
                                        171, 180, 193, 181, 183, 218, 230, 242, 209, 191, 172, 194};

std::vector<int32_t> monthIndexes(size_t n) {
  std::vector<int32_t> k(n);
  for (size_t i = 0; i < n; ++i) k[i] = static_cast<int32_t>(i % 12);
  return k;
}

TEST(EsmWintersObjective, AirlineBackcastTurnAndMissingRuns) {
  // python3 run of the equations, a = 0.3, g = 0.1, d = 0.4, k = i % 12, neutral seasons:
  // backward pass i = 47..0 (a flagged i: L += T), turn L += T then T = -T, forward pass
  // 0..47 (a flagged i: L += T) summing (p - y)^2 over the valid steps, mse = SSE / valid.
  //   additive, L = 194, T = -2: 64.78287115839667, L 205.78357977818345,
  //     T 2.037060456560527, S[0] -7.92988987839548
  //   multiplicative, same start: 54.06891796250648, 206.31704905631034, 2.254032186080655,
  //     0.9453407886525461
  //   multiplicative, L = 191, T = -2, positions 20, 46, 47 flagged (a run at the end):
  //     55.17248315244842, 207.45979801747217, 2.374185170245642, 0.9456794734020355
  const auto k = monthIndexes(48);
  std::vector<uint8_t> flags(48, 0);
  flags[20] = flags[46] = flags[47] = 1;
  struct Case {
    int32_t additive;
    double startLevel;
    const uint8_t* missing;
    double mse, level, trend, season0;
  };
  const Case cases[] = {
      {1, 194.0, nullptr, 64.78287115839667, 205.78357977818345, 2.037060456560527,
       -7.92988987839548},
      {0, 194.0, nullptr, 54.06891796250648, 206.31704905631034, 2.254032186080655,
       0.9453407886525461},
      {0, 191.0, flags.data(), 55.17248315244842, 207.45979801747217, 2.374185170245642,
       0.9456794734020355},
  };
  for (const Case& c : cases) {
    double level = c.startLevel, trend = -2.0, mse = 0.0;
    std::vector<double> seasons(12, c.additive != 0 ? 0.0 : 1.0);
    ASSERT_EQ(esmWintersObjective(kAirline48.data(), c.missing, 242.0, 48, 12, c.additive, 0.3, 0.1,
                                  0.4, &level, &trend, seasons.data(), k.data(), &mse),
              kEsmOk);
    EXPECT_NEAR(mse, c.mse, 1e-9 * c.mse);
    EXPECT_NEAR(level, c.level, 1e-10 * c.level);
    EXPECT_NEAR(trend, c.trend, 1e-9);
    EXPECT_NEAR(seasons[0], c.season0, 1e-10);
  }
  double level = 194.0, trend = 0.0, mse = 0.0;
  std::vector<double> seasons(12, 1.0);
  EXPECT_EQ(esmWintersObjective(kAirline48.data(), nullptr, 242.0, 48, 12, 0, 0.3, -3e152, 0.4,
                                &level, &trend, seasons.data(), k.data(), &mse),
            kEsmDiverged);
  std::vector<uint8_t> all(48, 1);
  EXPECT_EQ(esmWintersObjective(kAirline48.data(), all.data(), 242.0, 48, 12, 0, 0.3, 0.1, 0.4,
                                &level, &trend, seasons.data(), k.data(), &mse),
            kEsmNoData);
}

TEST(EsmWintersStep, HandCheckedStepAndGuards) {
  // Multiplicative: L = 100, T = 2, S = 1.1, y = 120, a = 0.2, g = 0.1, d = 0.5:
  // p = 102 * 1.1 = 112.2, e = -7.8, L' = 0.8*102 + 0.2*120/1.1 = 103.41818181818182,
  // S' = 0.55 + 0.5*120/L', T' = 0.9*2 + 0.1*(L' - 100).
  double level = 100.0, trend = 2.0, s[1] = {1.1}, p = 0.0, e = 0.0;
  ASSERT_EQ(esmWintersStep(120.0, 120.0, 0, 0.2, 0.1, 0.5, &level, &trend, s, 0, &p, &e), kEsmOk);
  const double l1 = 0.8 * 102.0 + 0.2 * 120.0 / 1.1;
  EXPECT_DOUBLE_EQ(p, 112.2);
  EXPECT_DOUBLE_EQ(e, 112.2 - 120.0);
  EXPECT_DOUBLE_EQ(level, l1);
  EXPECT_DOUBLE_EQ(s[0], 0.55 + 0.5 * 120.0 / l1);
  EXPECT_DOUBLE_EQ(trend, 1.8 + 0.1 * (l1 - 100.0));

  // Additive: L = 10, T = 1, S = -2, y = 12: p = 9, L' = 0.8*11 + 0.2*14 = 11.6,
  // S' = -1 + 0.5*0.4 = -0.8, T' = 0.9 + 0.1*1.6 = 1.06.
  level = 10.0;
  trend = 1.0;
  s[0] = -2.0;
  ASSERT_EQ(esmWintersStep(12.0, 12.0, 1, 0.2, 0.1, 0.5, &level, &trend, s, 0, &p, &e), kEsmOk);
  EXPECT_DOUBLE_EQ(p, 9.0);
  EXPECT_NEAR(level, 11.6, 1e-13);
  EXPECT_NEAR(s[0], -0.8, 1e-13);
  EXPECT_NEAR(trend, 1.06, 1e-13);

  // Divergence and a multiplicative prediction below 1e-12 * scale mark every state missing.
  level = 5e4;
  trend = 0.0;
  s[0] = 1.0;
  EXPECT_EQ(esmWintersStep(1.0, 1.0, 0, 0.2, 0.1, 0.5, &level, &trend, s, 0, &p, &e), kEsmDiverged);
  EXPECT_TRUE(rtIsMissing(level) && rtIsMissing(trend) && rtIsMissing(s[0]));
  level = 1.0;
  trend = -1.0;
  s[0] = 1.0;
  EXPECT_EQ(esmWintersStep(1.0, 1.0, 0, 0.2, 0.1, 0.5, &level, &trend, s, 0, &p, &e),
            kEsmBelowScale);
  EXPECT_TRUE(rtIsMissing(level) && rtIsMissing(trend) && rtIsMissing(s[0]));
}

// Forward pass from fixed states with the derivative recursion over 24 airline months.
std::vector<double> forward(int32_t additive, const double w[3], std::vector<double>* dPred) {
  const auto k = monthIndexes(24);
  double level = 118.0, trend = 1.5;
  std::vector<double> s(12, additive != 0 ? -1.0 : 0.98);
  std::vector<double> ds[3] = {std::vector<double>(12, 0.0), std::vector<double>(12, 0.0),
                               std::vector<double>(12, 0.0)};
  double dl[3] = {0, 0, 0}, dt[3] = {0, 0, 0};
  std::vector<double> predictions;
  for (int i = 0; i < 24; ++i) {
    const double lb = level, tb = trend, sb = s[k[i]];
    double p = 0.0, e = 0.0, dp[3];
    EXPECT_EQ(esmWintersStep(kAirline48[i], 242.0, additive, w[0], w[1], w[2], &level, &trend,
                             s.data(), k[i], &p, &e),
              kEsmOk);
    double* dsk[3] = {&ds[0][k[i]], &ds[1][k[i]], &ds[2][k[i]]};
    EXPECT_EQ(esmWintersDerivStep(kAirline48[i], w[0], w[1], w[2], lb, level, tb, sb, additive, dl,
                                  dt, dsk, dp),
              kEsmOk);
    predictions.push_back(p);
    if (dPred != nullptr) dPred->insert(dPred->end(), dp, dp + 3);
  }
  return predictions;
}

TEST(EsmWintersDerivStep, MatchesCentralDifferences) {
  const double w[3] = {0.3, 0.1, 0.4}, h = 1e-6;
  for (int32_t additive : {1, 0}) {
    std::vector<double> dPred;
    forward(additive, w, &dPred);
    for (int j = 0; j < 3; ++j) {
      double up[3] = {w[0], w[1], w[2]}, down[3] = {w[0], w[1], w[2]};
      up[j] += h;
      down[j] -= h;
      const auto p1 = forward(additive, up, nullptr), p0 = forward(additive, down, nullptr);
      for (int i = 0; i < 24; ++i) {
        const double numeric = (p1[i] - p0[i]) / (2 * h);
        EXPECT_NEAR(dPred[3 * i + j], numeric, 1e-5 * (1.0 + std::fabs(numeric)))
            << additive << " weight " << j << " step " << i;
      }
    }
  }
}

TEST(EsmStartWinters, TrendIsMinusTheSlopeAndSeasonsAsForSeasonal) {
  // Same toy series as the seasonal start values, with a common slope and one intercept per
  // position (by hand): every position holds t and t + 4, so the slope is the mean rise over 4
  // steps, (2 + 3 + 1 + 2) / 16 = 0.5, and the start trend -0.5; the intercepts at t = 0 are
  // 9.5, 13.5, 7, 5, whose mean 8.75 leaves the terms 0.75, 4.75, -1.75, -3.75 (term j goes to
  // season j + 1).
  const double y[8] = {10, 14, 9, 7, 12, 17, 10, 9};
  test_support::TrackingPool pool;
  double level = 0.0, trend = 0.0, s[4];
  ASSERT_EQ(esmStartWinters(pool.pool(), y, nullptr, 8, 4, 1, 1, 1, &level, &trend, s), kEsmOk);
  EXPECT_EQ(level, 9.0);
  EXPECT_NEAR(trend, -0.5, 1e-14);
  const double terms[4] = {-3.75, 0.75, 4.75, -1.75};
  for (int j = 0; j < 4; ++j) EXPECT_NEAR(s[j], terms[j], 1e-13);
  EXPECT_EQ(pool.live(), 0);

  ASSERT_EQ(esmStartWinters(nullptr, y, nullptr, 8, 4, 0, 0, 0, &level, &trend, s), kEsmOk);
  EXPECT_EQ(trend, 0.0);
  for (double f : s) EXPECT_EQ(f, 1.0);
  const uint8_t onlyFirst[8] = {0, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(esmStartWinters(pool.pool(), y, onlyFirst, 8, 4, 0, 0, 1, &level, &trend, s),
            kEsmNoData);
}

TEST(EsmCenterWintersSeasons, TrendUntouchedPredictionsUnchanged) {
  // Factors {0.9, 1.3} have mean 1.1: (L + T) S_i changes only through L, so the centred
  // level is 40 * 1.1 = 44 and the trend stays 3; L * S_i is unchanged and so are the level
  // and season parts of the derivatives.
  double level = 40.0, trend = 3.0, s[2] = {0.9, 1.3};
  double da[2] = {0.1, 0.3}, dg[2] = {0.0, 0.2}, dd[2] = {-0.1, 0.1}, dl[3] = {1.0, 2.0, 3.0};
  esmCenterWintersSeasons(2, 0, &level, &trend, s, dl, da, dg, dd);
  EXPECT_NEAR(level, 44.0, 1e-12);
  EXPECT_EQ(trend, 3.0);
  EXPECT_NEAR(level * s[0], 36.0, 1e-12);
  EXPECT_NEAR(dl[1] * s[1] + level * dg[1], 2.0 * 1.3 + 40.0 * 0.2, 1e-12);
  EXPECT_NEAR(dl[2] * s[0] + level * dd[0], 3.0 * 0.9 + 40.0 * -0.1, 1e-12);
}

TEST(EsmWintersAdmissible, Region) {
  struct Case {
    double a, g, d;
    int32_t expected;
  };
  const Case cases[] = {
      {0.3, 0.1, 0.4, 1},  // m = 0.28, a g = 0.03 < 2 - 0.3 - 0.28 = 1.42
      {0.3, 0.0, 0.4, 0},  // a g = 0
      {1.0, 0.5, 0.4, 0},  // m = 0
      {0.9, 1.2, 0.4, 0},  // m = 0.04, a g = 1.08 >= 2 - 0.9 - 0.04 = 1.06
      {0.9, 1.1, 0.4, 1},  // a g = 0.99 < 1.06
  };
  for (const Case& c : cases) {
    EXPECT_EQ(esmWintersAdmissible(12, c.a, c.g, c.d), c.expected) << c.a << " " << c.g;
  }
}

TEST(EsmWeightTests3, ThreeObservationsGiveMissing) {
  // se = sqrt(|h| s2): sqrt(0.01 * 9) = 0.3, sqrt(0.04 * 9) = 0.6, sqrt(0.25 * 9) = 1.5.
  const double h[3] = {0.01, -0.04, 0.25}, w[3] = {0.3, 0.06, -0.3};
  double se[3], t[3];
  esmWeightTests3(h, 9.0, 4, w, se, t);
  EXPECT_DOUBLE_EQ(se[0], 0.3);
  EXPECT_DOUBLE_EQ(se[1], 0.6);
  EXPECT_DOUBLE_EQ(se[2], 1.5);
  EXPECT_DOUBLE_EQ(t[0], 1.0);
  EXPECT_DOUBLE_EQ(t[1], 0.1);
  EXPECT_DOUBLE_EQ(t[2], -0.2);
  esmWeightTests3(h, 9.0, 3, w, se, t);
  for (int j = 0; j < 3; ++j) EXPECT_TRUE(rtIsMissing(se[j]) && rtIsMissing(t[j]));
}

}  // namespace
