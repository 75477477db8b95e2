// SEASONAL and MULTSEASONAL recursions: the backcast objective on the airline series against a
// plain python3 run of the smoothing equations, hand-checked steps and failure guards, the
// derivative recursion against central differences, centring, start values and weight tests.
#include "engines/esm/seasonal_smoothing.h"

#include <gtest/gtest.h>

#include <vector>

#include "engines/esm/esm_conventions.h"
#include "engines/esm/esm_state.h"
#include "support/tracking_pool.h"

namespace {

// Airline passengers, 1949-1952 (examples/data/airline.csv, first 48 months).
const std::vector<double> kAirline48 = {112, 118, 132, 129, 121, 135, 148, 148, 136, 119, 104, 118,
                                        115, 126, 141, 135, 125, 149, 170, 170, 158, 133, 114, 140,
                                        145, 150, 178, 163, 172, 178, 199, 199, 184, 162, 146, 166,
                                        171, 180, 193, 181, 183, 218, 230, 242, 209, 191, 172, 194};

std::vector<int32_t> monthIndexes(size_t n, int32_t first = 0) {
  std::vector<int32_t> k(n);
  for (size_t i = 0; i < n; ++i) k[i] = static_cast<int32_t>((first + i) % 12);
  return k;
}

TEST(EsmSeasonalObjective, AirlineBackcastMatchesDirectRecursion) {
  // python3: start L = y[47], S = 0 (additive) or 1 (multiplicative); for i = 47..0 then
  // 0..47 with k = i % 12: p = L+S or L*S, L' = (1-a)L + a(y-S or y/S),
  // S' = (1-d)S + d(y-L' or y/L'); mse = sum of (p-y)^2 over the forward pass / 48,
  // a = 0.3, d = 0.4. Additive: 87.13718214764357, final L 202.7028182858515,
  // S[0] -10.426929097736203. Multiplicative: 80.80503648663984, 204.66235132719368,
  // 0.9292754517914452.
  const auto k = monthIndexes(48);
  struct Case {
    int32_t additive;
    double mse, level, season0;
  };
  for (const Case c : {Case{1, 87.13718214764357, 202.7028182858515, -10.426929097736203},
                       Case{0, 80.80503648663984, 204.66235132719368, 0.9292754517914452}}) {
    double level = kAirline48.back(), mse = 0.0;
    std::vector<double> seasons(12, c.additive != 0 ? 0.0 : 1.0);
    ASSERT_EQ(esmMultSeasonalObjective(kAirline48.data(), nullptr, 242.0, 48, 12, c.additive, 0.3,
                                       0.4, &level, seasons.data(), k.data(), &mse),
              kEsmOk);
    EXPECT_NEAR(mse, c.mse, 1e-9 * c.mse) << c.additive;
    EXPECT_NEAR(level, c.level, 1e-10 * c.level);
    EXPECT_NEAR(seasons[0], c.season0, 1e-10);
  }
  // The SEASONAL entry point is the additive branch.
  double level = kAirline48.back(), mse = 0.0;
  std::vector<double> seasons(12, 0.0);
  ASSERT_EQ(esmSeasonalObjective(kAirline48.data(), nullptr, 242.0, 48, 12, 0.3, 0.4, &level,
                                 seasons.data(), k.data(), &mse),
            kEsmOk);
  EXPECT_NEAR(mse, 87.13718214764357, 1e-9 * 87.0);
}

TEST(EsmSeasonalObjective, MissingObservationsAndRefusals) {
  // Flagged observations are skipped in both passes: flagging positions 5 and 30 must give the
  // objective of the series with the two steps removed, over 46 errors.
  const auto k = monthIndexes(48);
  std::vector<uint8_t> flags(48, 0);
  flags[5] = flags[30] = 1;
  std::vector<double> y = kAirline48;
  y[5] = y[30] = kRtMissing;
  double level = 194.0, mse = 0.0;
  std::vector<double> seasons(12, 1.0);
  ASSERT_EQ(esmMultSeasonalObjective(y.data(), flags.data(), 242.0, 48, 12, 0, 0.3, 0.4, &level,
                                     seasons.data(), k.data(), &mse),
            kEsmOk);
  // python3: the run of the first test (multiplicative, a = 0.3, d = 0.4, start L = 194,
  // S = 1) over the positions other than 5 and 30 only, both passes: SSE / 46.
  EXPECT_NEAR(mse, 86.97290793970762, 1e-9 * mse);

  std::vector<uint8_t> all(48, 1);
  EXPECT_EQ(esmMultSeasonalObjective(y.data(), all.data(), 242.0, 48, 12, 0, 0.3, 0.4, &level,
                                     seasons.data(), k.data(), &mse),
            kEsmNoData);
  EXPECT_EQ(esmMultSeasonalObjective(y.data(), nullptr, 242.0, 0, 12, 0, 0.3, 0.4, &level,
                                     seasons.data(), k.data(), &mse),
            kEsmNoData);
  EXPECT_EQ(esmMultSeasonalObjective(y.data(), flags.data(), 242.0, 48, 12, 0, 2e152, 0.4, &level,
                                     seasons.data(), k.data(), &mse),
            kEsmDiverged);
  auto badIndex = k;
  badIndex[3] = 12;  // outside 0..R-1: refused, never read out of bounds
  EXPECT_EQ(esmMultSeasonalObjective(y.data(), flags.data(), 242.0, 48, 12, 0, 0.3, 0.4, &level,
                                     seasons.data(), badIndex.data(), &mse),
            kEsmNoData);
}

TEST(EsmSeasonalStep, HandCheckedStepsAndGuards) {
  // Additive, L = 100, S = 5, y = 110, a = 0.2, d = 0.5: p = 105, e = -5,
  // L' = 0.8*100 + 0.2*105 = 101, S' = 0.5*5 + 0.5*(110 - 101) = 7.
  double level = 100.0, p = 0.0, e = 0.0;
  double seasons[2] = {0.0, 5.0};
  ASSERT_EQ(esmSeasonalStep(110.0, 110.0, 0.2, 0.5, &level, seasons, 1, &p, &e), kEsmOk);
  EXPECT_DOUBLE_EQ(p, 105.0);
  EXPECT_DOUBLE_EQ(e, -5.0);
  EXPECT_DOUBLE_EQ(level, 101.0);
  EXPECT_DOUBLE_EQ(seasons[1], 7.0);

  // Multiplicative, L = 100, S = 1.2, y = 126: p = 120, e = -6, L' = 0.8*100 + 0.2*105 = 101,
  // S' = 0.5*1.2 + 0.5*126/101 = 1.2237623762376238.
  level = 100.0;
  double factors[1] = {1.2};
  ASSERT_EQ(esmMultSeasonalStep(126.0, 126.0, 0, 0.2, 0.5, &level, factors, 0, &p, &e), kEsmOk);
  EXPECT_DOUBLE_EQ(p, 120.0);
  EXPECT_DOUBLE_EQ(e, -6.0);
  EXPECT_DOUBLE_EQ(level, 101.0);
  EXPECT_DOUBLE_EQ(factors[0], 0.5 * 1.2 + 0.5 * 126.0 / 101.0);

  // A zero observation shrinks the level by 1 - a and the factor by 1 - d; a run of zeros
  // ends with -7 once the prediction falls below 1e-12 * scale: before the k-th zero it is
  // 100 * 0.8^(k-1) * 0.5^(k-1) = 100 * 0.4^(k-1), and 100 * 0.4^36 = 4.7e-13 < 1e-12 <
  // 100 * 0.4^35 = 1.2e-12 while level and factor stay above 1e-12, so the 37th zero stops
  // the run with both states missing.
  level = 100.0;
  factors[0] = 1.0;
  ASSERT_EQ(esmMultSeasonalStep(0.0, 1.0, 0, 0.2, 0.5, &level, factors, 0, &p, &e), kEsmOk);
  EXPECT_DOUBLE_EQ(level, 80.0);
  EXPECT_DOUBLE_EQ(factors[0], 0.5);
  int steps = 1, status = kEsmOk;
  while (status == kEsmOk && steps < 100) {
    status = esmMultSeasonalStep(0.0, 1.0, 0, 0.2, 0.5, &level, factors, 0, &p, &e);
    ++steps;
  }
  EXPECT_EQ(status, kEsmBelowScale);
  EXPECT_EQ(steps, 37);
  EXPECT_TRUE(rtIsMissing(level) && rtIsMissing(factors[0]));

  // A prediction above 1e4 * scale stops with -9 and leaves level and season missing.
  level = 2e5;
  factors[0] = 1.0;
  EXPECT_EQ(esmMultSeasonalStep(10.0, 10.0, 0, 0.2, 0.5, &level, factors, 0, &p, &e), kEsmDiverged);
  EXPECT_TRUE(rtIsMissing(level));
  EXPECT_TRUE(rtIsMissing(factors[0]));
  // A state beyond STATE LIMIT does the same before anything is computed.
  level = 1.0;
  seasons[0] = 2e152;
  EXPECT_EQ(esmSeasonalStep(1.0, 1.0, 0.2, 0.5, &level, seasons, 0, &p, &e), kEsmDiverged);
  EXPECT_TRUE(rtIsMissing(level));
  EXPECT_TRUE(rtIsMissing(seasons[0]));
}

// Forward pass from fixed states with the derivative recursion; returns the predictions and
// fills dPred with the prediction derivatives (weights order a, d).
std::vector<double> forwardWithDerivatives(int32_t additive, double a, double d,
                                           std::vector<double>* dPred) {
  const auto k = monthIndexes(24);
  double level = 120.0;
  std::vector<double> s(12, additive != 0 ? 2.0 : 1.05), sa(12, 0.0), sd(12, 0.0);
  double dl[2] = {0.0, 0.0};
  std::vector<double> predictions;
  if (dPred != nullptr) dPred->clear();
  for (int i = 0; i < 24; ++i) {
    const double before = level, sBefore = s[k[i]];
    double p = 0.0, e = 0.0, dp[2] = {0.0, 0.0};
    EXPECT_EQ(
        esmMultSeasonalStep(kAirline48[i], 242.0, additive, a, d, &level, s.data(), k[i], &p, &e),
        kEsmOk);
    EXPECT_EQ(esmMultSeasonalDerivStep(kAirline48[i], a, d, before, level, sBefore, additive, dl,
                                       &sa[k[i]], &sd[k[i]], dp),
              kEsmOk);
    predictions.push_back(p);
    if (dPred != nullptr) {
      dPred->push_back(dp[0]);
      dPred->push_back(dp[1]);
    }
  }
  return predictions;
}

TEST(EsmSeasonalDerivStep, MatchesCentralDifferences) {
  // The derivative recursion must agree with (p(w + h) - p(w - h)) / 2h of the plain
  // recursion, for both weights and both forms, at every one of 24 steps.
  const double a = 0.3, d = 0.4, h = 1e-6;
  for (int32_t additive : {1, 0}) {
    std::vector<double> dPred;
    forwardWithDerivatives(additive, a, d, &dPred);
    const auto pa1 = forwardWithDerivatives(additive, a + h, d, nullptr);
    const auto pa0 = forwardWithDerivatives(additive, a - h, d, nullptr);
    const auto pd1 = forwardWithDerivatives(additive, a, d + h, nullptr);
    const auto pd0 = forwardWithDerivatives(additive, a, d - h, nullptr);
    for (int i = 0; i < 24; ++i) {
      const double na = (pa1[i] - pa0[i]) / (2 * h), nd = (pd1[i] - pd0[i]) / (2 * h);
      EXPECT_NEAR(dPred[2 * i], na, 1e-5 * (1.0 + std::fabs(na))) << additive << " " << i;
      EXPECT_NEAR(dPred[2 * i + 1], nd, 1e-5 * (1.0 + std::fabs(nd))) << additive << " " << i;
    }
  }
  // Derivatives beyond HUGE end the step with every derivative missing.
  double dl[2] = {2e154, 0.0}, sa = 0.0, sd = 0.0, dp[2];
  EXPECT_EQ(esmSeasonalDerivStep(1.0, 0.3, 0.4, 1.0, 1.0, 0.0, dl, &sa, &sd, dp), kEsmDiverged);
  EXPECT_TRUE(rtIsMissing(dl[0]) && rtIsMissing(dl[1]) && rtIsMissing(sa) && rtIsMissing(sd));
}

TEST(EsmCenterSeasons, PredictionsAndTheirDerivativesAreUnchanged) {
  // Additive: seasons {1, 3, 5, 7} have mean 4; derivatives {0.1, 0.2, 0.3, 0.6} mean 0.3.
  {
    double level = 10.0, s[4] = {1, 3, 5, 7}, sa[4] = {0.1, 0.2, 0.3, 0.6}, sd[4] = {1, 1, 1, 1};
    double dl[2] = {0.5, -0.5};
    esmCenterSeasons(4, 1, &level, s, dl, sa, sd);
    EXPECT_DOUBLE_EQ(level, 14.0);
    EXPECT_DOUBLE_EQ(s[0], -3.0);
    EXPECT_DOUBLE_EQ(s[3], 3.0);
    EXPECT_DOUBLE_EQ(dl[0], 0.8);
    EXPECT_DOUBLE_EQ(dl[1], 0.5);
    EXPECT_NEAR(sa[0] + dl[0], 0.1 + 0.5, 1e-15);  // d(L + S_0)/da unchanged
    EXPECT_NEAR(sd[2] + dl[1], 1.0 - 0.5, 1e-15);
  }
  // Multiplicative: factors {0.8, 1.0, 1.4, 1.2} have mean 1.1; L*S_i and the derivative of
  // L*S_i (dL*S_i + L*dS_i) stay as they were.
  double level = 50.0, s[4] = {0.8, 1.0, 1.4, 1.2}, sa[4] = {0.1, -0.2, 0.3, 0.2};
  double sd[4] = {0.05, 0.0, -0.05, 0.4}, dl[2] = {2.0, -3.0};
  const double s0[4] = {0.8, 1.0, 1.4, 1.2}, sa0[4] = {0.1, -0.2, 0.3, 0.2};
  const double sd0[4] = {0.05, 0.0, -0.05, 0.4};
  esmCenterSeasons(4, 0, &level, s, dl, sa, sd);
  EXPECT_NEAR(level, 55.0, 1e-12);
  EXPECT_NEAR((s[0] + s[1] + s[2] + s[3]) / 4.0, 1.0, 1e-15);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(level * s[i], 50.0 * s0[i], 1e-12);
    EXPECT_NEAR(dl[0] * s[i] + level * sa[i], 2.0 * s0[i] + 50.0 * sa0[i], 1e-12);
    EXPECT_NEAR(dl[1] * s[i] + level * sd[i], -3.0 * s0[i] + 50.0 * sd0[i], 1e-12);
  }
  // Already centred: nothing changes.
  double l1 = 7.0, c[2] = {0.5, 1.5};
  esmCenterSeasons(2, 0, &l1, c, nullptr, nullptr, nullptr);
  EXPECT_EQ(l1, 7.0);
  EXPECT_EQ(c[0], 0.5);
}

TEST(EsmStartSeasonal, LastValueNeutralSeasonsAndRegressionTerms) {
  // y on t = 1..8, positions j and j+4 (by hand). Additive (level and season terms): the mean
  // 11 and the position means 11, 15.5, 9.5, 8 less it: 0, 4.5, -1.5, -3. Multiplicative
  // (level and factors): each position's line through its two values at t = 1 is 10, 13.25,
  // 8.5, 5.5 (slopes 0.5, 0.75, 0.25, 0.5); over the level (the mean of the position means,
  // 11) and normalised to mean 1 they are 40/37.25, 53/37.25, 34/37.25, 22/37.25. The first
  // observation is in season 1, so term j goes to season j+1.
  const double y[8] = {10, 14, 9, 7, 12, 17, 10, 9};
  test_support::TrackingPool pool;
  double level = 0.0, s[4];
  ASSERT_EQ(esmStartSeasonal(pool.pool(), y, nullptr, 8, 4, 1, 1, &level, s), kEsmOk);
  EXPECT_EQ(level, 9.0);
  EXPECT_NEAR(s[1], 0.0, 1e-13);
  EXPECT_NEAR(s[2], 4.5, 1e-13);
  EXPECT_NEAR(s[3], -1.5, 1e-13);
  EXPECT_NEAR(s[0], -3.0, 1e-13);
  EXPECT_EQ(pool.live(), 0);  // the work array went back to the pool

  ASSERT_EQ(esmStartMultSeasonal(pool.pool(), y, nullptr, 8, 4, 1, 0, 1, &level, s), kEsmOk);
  EXPECT_NEAR(s[1], 40.0 / 37.25, 1e-13);
  EXPECT_NEAR(s[2], 53.0 / 37.25, 1e-13);
  EXPECT_NEAR(s[3], 34.0 / 37.25, 1e-13);
  EXPECT_NEAR(s[0], 22.0 / 37.25, 1e-13);

  // Without the regression: last valid value and neutral seasons, no pool needed.
  const uint8_t lastMissing[8] = {0, 0, 0, 0, 0, 0, 0, 1};
  ASSERT_EQ(esmStartMultSeasonal(nullptr, y, lastMissing, 8, 4, 0, 0, 0, &level, s), kEsmOk);
  EXPECT_EQ(level, 10.0);
  for (double f : s) EXPECT_EQ(f, 1.0);

  // Only the first observation valid: -2. No room for the work array: -100.
  const uint8_t onlyFirst[8] = {0, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(esmStartSeasonal(pool.pool(), y, onlyFirst, 8, 4, 0, 1, &level, s), kEsmNoData);
  test_support::TrackingPool full(nullptr, 0);
  EXPECT_EQ(esmStartSeasonal(full.pool(), y, nullptr, 8, 4, 0, 1, &level, s), kEsmNoMemory);
  EXPECT_EQ(esmStartSeasonal(pool.pool(), y, nullptr, 8, 4, 4, 1, &level, s), kEsmNoData);
}

TEST(EsmStartSeasonal, RegressionStatusesDecideWhatIsStored) {
  const double terms[3] = {0.9, kRtMissing, 1.2};
  struct Case {
    int32_t g, additive;
    double level, s0, s1, s2;  // seasons after storing from firstSeason 2
  };
  // g = 1 multiplicative: f = 120 / 100 = 1.2; term j goes to season (2 + j) % 3.
  const Case cases[] = {
      {0, 0, 100.0, 1.0, 1.2, 0.9},              // missing term: neutral 1
      {0, 1, 100.0, 0.0, 1.2, 0.9},              // missing term: neutral 0
      {1, 1, 120.0, 0.0, 1.2, 0.9},              // additive takes the regression level
      {1, 0, 100.0, 1.2, 1.2 * 1.2, 0.9 * 1.2},  // missing term: f
      {2, 0, 100.0, 1.0, 1.0, 1.0},              // other statuses: neutral seasons
  };
  for (const Case& c : cases) {
    double level = 0.0, s[3];
    esmStoreSeasonStart(c.g, c.additive, 100.0, 120.0, terms, 3, 2, &level, s);
    EXPECT_DOUBLE_EQ(level, c.level) << c.g << c.additive;
    EXPECT_DOUBLE_EQ(s[0], c.s0) << c.g << c.additive;
    EXPECT_DOUBLE_EQ(s[1], c.s1) << c.g << c.additive;
    EXPECT_DOUBLE_EQ(s[2], c.s2) << c.g << c.additive;
  }
}

TEST(EsmSeasonalAdmissible, Region) {
  struct Case {
    int32_t r;
    double a, d;
    int32_t expected;
  };
  const Case cases[] = {
      {4, 0.1, 0.5, 1},   // m = 0.45: inside for any R >= 1
      {1, 0.1, 0.5, 1},   //
      {12, 0.1, 0.5, 1},  //
      {4, 1.0, 0.5, 0},   // m = 0
      {4, 0.5, 0.0, 0},   // m = 0
      {4, -0.5, 0.2, 0},  // m = 0.3, R a + m = -1.7
      {4, 1.5, -2.0, 0},  // m = 1, 2 - a - m = -0.5
      {4, 1.9, -0.5, 0},  // m = 0.45, 2 - a - m = -0.35
      {4, 1.2, -0.5, 1},  // m = 0.1, 2 - a - m = 0.7
  };
  for (const Case& c : cases) {
    EXPECT_EQ(esmSeasonalAdmissible(c.r, c.a, c.d), c.expected) << c.a << " " << c.d;
  }
}

TEST(EsmWeightTests2, StandardErrorsAndGuardedTValues) {
  // se = sqrt(|h| s2): sqrt(0.04 * 4) = 0.4 and sqrt(0.25 * 4) = 1; t = 0.2 / 0.4, 0.5 / 1.
  const double h[2] = {-0.04, 0.25}, w[2] = {0.2, 0.5};
  double se[2], t[2];
  esmWeightTests2(h, 4.0, 10, w, se, t);
  EXPECT_DOUBLE_EQ(se[0], 0.4);
  EXPECT_DOUBLE_EQ(t[0], 0.5);
  EXPECT_DOUBLE_EQ(se[1], 1.0);
  EXPECT_DOUBLE_EQ(t[1], 0.5);
  esmWeightTests2(h, 4.0, 2, w, se, t);
  EXPECT_TRUE(rtIsMissing(se[0]) && rtIsMissing(se[1]) && rtIsMissing(t[0]) && rtIsMissing(t[1]));
  // A zero standard error: .I for a positive weight, .M for a negative one, missing for 0.
  const double zero[2] = {0.0, 0.0}, signs[2] = {0.3, -0.3}, nil[2] = {0.0, 0.0};
  esmWeightTests2(zero, 4.0, 10, signs, se, t);
  EXPECT_EQ(se[0], 0.0);
  EXPECT_EQ(std::bit_cast<uint64_t>(t[0]), std::bit_cast<uint64_t>(kEsmPlusInfinity));
  EXPECT_EQ(std::bit_cast<uint64_t>(t[1]), std::bit_cast<uint64_t>(kEsmMinusInfinity));
  esmWeightTests2(zero, 4.0, 10, nil, se, t);
  EXPECT_EQ(std::bit_cast<uint64_t>(t[0]), std::bit_cast<uint64_t>(kRtMissing));
}

}  // namespace
