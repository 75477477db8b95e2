// SIMPLE and DOUBLE recursions: objectives (backcast, turn, forward pass) against a plain
// python3 transcription of the smoothing equations, the missing-like steps, the derivative
// recursions against central finite differences, the divergence guards, and the equivalence of
// the level-and-trend form of DOUBLE with Brown's doubly smoothed form.
#include <gtest/gtest.h>

#include <vector>

#include "engines/esm/double_smoothing.h"
#include "engines/esm/esm_state.h"
#include "engines/esm/simple_smoothing.h"
#include "runtime/missing.h"

namespace {

const double kY[] = {3.0, 5.0, 4.0, 6.0, 5.5};

// Reference values: plain python3 floats running the recursions as written in the comments:
//   SIMPLE backcast L = w y + (1-w) L over i = n-1..0 (valid only), forward p = L, same update.
//   DOUBLE backcast S' = w y + (1-w) S, T' = (1-w) T + w (S' - S), missing S = S + T; turn
//   S = S + T, T = -T; forward p = S + T/w.
TEST(EsmSimple, ObjectiveMatchesTheSmoothingEquations) {
  double level = 5.5, mse = 0.0;
  std::vector<double> pred(5);
  ASSERT_EQ(esmSimpleObjective(kY, nullptr, 6.0, 5, 0.3, &level, &mse, pred.data(), nullptr),
            kEsmOk);
  EXPECT_NEAR(mse, 1.3827718768765167, 1e-13);
  EXPECT_NEAR(level, 4.980862916499999, 1e-13);
  const double expected[] = {4.475949999999999, 4.033164999999999, 4.323215499999999,
                             4.226250849999999, 4.758375594999999};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(pred[i], expected[i], 1e-13) << i;

  // Position 2 missing: skipped in the backcast, level kept in the forward pass.
  const uint8_t gap[] = {0, 0, 1, 0, 0};
  std::vector<double> rec(5 * kEsmSimpleRecordWidth);
  level = 5.5;
  ASSERT_EQ(esmSimpleObjective(kY, gap, 6.0, 5, 0.3, &level, &mse, nullptr, rec.data()), kEsmOk);
  EXPECT_NEAR(mse, 1.5911117585488121, 1e-13);
  EXPECT_NEAR(level, 5.086611849999999, 1e-13);
  const double* r2 = &rec[2 * kEsmSimpleRecordWidth];
  EXPECT_EQ(r2[0], 4.0);
  EXPECT_NEAR(r2[1], 4.4420649999999995, 1e-13);
  EXPECT_TRUE(rtIsMissing(r2[2]));
  EXPECT_EQ(r2[3], r2[1]);
  EXPECT_NEAR(rec[3 * kEsmSimpleRecordWidth + 2], 4.4420649999999995 - 6.0, 1e-13);
}

TEST(EsmSimple, ConstantSeriesAndZeroWeight) {
  const double flat[] = {2.5, 2.5, 2.5, 2.5};
  double level = 2.5, mse = -1.0;
  ASSERT_EQ(esmSimpleObjective(flat, nullptr, 2.5, 4, 0.6, &level, &mse, nullptr, nullptr), kEsmOk);
  EXPECT_EQ(mse, 0.0);
  EXPECT_EQ(level, 2.5);

  // w = 0 is accepted and leaves the level at its start value: every error is 9 - y.
  level = 9.0;
  ASSERT_EQ(esmSimpleObjective(kY, nullptr, 6.0, 5, 0.0, &level, &mse, nullptr, nullptr), kEsmOk);
  EXPECT_EQ(level, 9.0);
  EXPECT_NEAR(mse, (36.0 + 16.0 + 25.0 + 9.0 + 12.25) / 5.0, 1e-13);
}

TEST(EsmSimple, StatusesOfUnusableInput) {
  double level = 1.0, mse = 0.0;
  EXPECT_EQ(esmSimpleObjective(kY, nullptr, 6.0, 5, 2e152, &level, &mse, nullptr, nullptr),
            kEsmDiverged);
  EXPECT_EQ(esmSimpleObjective(kY, nullptr, 6.0, 0, 0.3, &level, &mse, nullptr, nullptr),
            kEsmNoData);
  const uint8_t all[] = {1, 1, 1, 1, 1};
  mse = -1.0;
  EXPECT_EQ(esmSimpleObjective(kY, all, 6.0, 5, 0.3, &level, &mse, nullptr, nullptr), kEsmNoData);
  EXPECT_EQ(mse, -1.0);  // not written
  // A missing start level ends the pass instead of spreading through it.
  level = kRtMissing;
  EXPECT_EQ(esmSimpleObjective(kY, nullptr, 6.0, 5, 0.3, &level, &mse, nullptr, nullptr),
            kEsmDiverged);
}

TEST(EsmSimple, DivergenceGuardIsSigned) {
  double level = -1e20, p = 0.0, e = 0.0;
  EXPECT_EQ(esmSimpleStep(0.5, 1.0, 0.5, &level, &p, &e), kEsmOk);  // large negative passes
  EXPECT_EQ(p, -1e20);
  level = 10001.0;  // above 10000 A with A = 1
  EXPECT_EQ(esmSimpleStep(0.5, 1.0, 0.5, &level, &p, &e), kEsmDiverged);
  EXPECT_EQ(p, 10001.0);  // the prediction is delivered before the test
  EXPECT_TRUE(rtIsMissing(level));
  level = -2e152;  // beyond STATE LIMIT
  EXPECT_EQ(esmSimpleStep(0.5, 1.0, 0.5, &level, &p, &e), kEsmDiverged);
  EXPECT_TRUE(rtIsMissing(level));
}

// Central differences (h = 1e-6, python3) of each forward prediction with respect to the
// weight, from start states that do not depend on it: SIMPLE L0 = 4, w = 0.3; DOUBLE S0 = 4,
// T0 = 0.5, w = 0.4.
TEST(EsmSimpleDouble, DerivativeRecursionsMatchFiniteDifferences) {
  const double simpleFd[] = {0.0, -1.0, 0.6, 0.33, 2.168};
  double level = 4.0, dLevel = 0.0, p = 0.0, e = 0.0, dp = 0.0;
  for (int i = 0; i < 5; ++i) {
    const double before = level;
    ASSERT_EQ(esmSimpleStep(kY[i], 6.0, 0.3, &level, &p, &e), kEsmOk);
    ASSERT_EQ(esmSimpleDerivStep(kY[i], 0.3, before, &dLevel, &dp), kEsmOk);
    EXPECT_NEAR(dp, simpleFd[i], 1e-7) << i;
  }

  const double doubleFd[] = {-3.125, -5.125000001, -0.225, -1.545000001, 2.354999998};
  double s = 4.0, t = 0.5, dS = 0.0, dT = 0.0;
  for (int i = 0; i < 5; ++i) {
    const double sBefore = s, tBefore = t;
    ASSERT_EQ(esmDoubleStep(kY[i], 6.0, 0.4, &s, &t, &p, &e), kEsmOk);
    ASSERT_EQ(esmDoubleDerivStep(kY[i], 0.4, sBefore, s, tBefore, &dS, &dT, &dp), kEsmOk);
    EXPECT_NEAR(dp, doubleFd[i], 1e-7) << i;
  }

  dLevel = 2e154;  // beyond HUGE after the step
  EXPECT_EQ(esmSimpleDerivStep(1.0, 0.0, 0.0, &dLevel, &dp), kEsmDiverged);
  EXPECT_TRUE(rtIsMissing(dLevel));
  dS = 4e154;  // half of it is still beyond HUGE
  dT = 0.0;
  EXPECT_EQ(esmDoubleDerivStep(1.0, 0.5, 0.0, 0.5, 0.0, &dS, &dT, &dp), kEsmDiverged);
  EXPECT_TRUE(rtIsMissing(dS));
  EXPECT_TRUE(rtIsMissing(dT));
}

TEST(EsmDouble, ObjectiveMatchesTheSmoothingEquations) {
  double s = 5.5, t = 0.0, mse = 0.0;
  std::vector<double> pred(5);
  ASSERT_EQ(esmDoubleObjective(kY, nullptr, 6.0, 5, 0.4, &s, &t, &mse, pred.data(), nullptr),
            kEsmOk);
  EXPECT_NEAR(mse, 1.5989274607733968, 1e-13);
  EXPECT_NEAR(s, 5.099219507200001, 1e-13);
  EXPECT_NEAR(t, 0.35590635520000014, 1e-13);
  const double expected[] = {4.8139199999999995, 3.767264, 4.867705600000001, 4.48503168, 5.869664};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(pred[i], expected[i], 1e-13) << i;

  // Position 1 missing: its prediction is S + T/w, then S advances by T with T kept.
  const uint8_t gap[] = {0, 1, 0, 0, 0};
  std::vector<double> rec(5 * kEsmDoubleRecordWidth);
  s = 5.5;
  t = 0.0;
  ASSERT_EQ(esmDoubleObjective(kY, gap, 6.0, 5, 0.4, &s, &t, &mse, nullptr, rec.data()), kEsmOk);
  EXPECT_NEAR(mse, 1.6277011401319872, 1e-13);
  EXPECT_NEAR(s, 4.9809911296000005, 1e-13);
  EXPECT_NEAR(t, 0.41520136192, 1e-13);
  const double* r0 = &rec[0];
  const double* r1 = &rec[kEsmDoubleRecordWidth];
  EXPECT_NEAR(r1[1], 3.763808, 1e-13);
  EXPECT_EQ(r1[1], r0[3] + r0[4] / 0.4);
  EXPECT_EQ(r1[3], r0[3] + r0[4]);
  EXPECT_EQ(r1[4], r0[4]);
  EXPECT_TRUE(rtIsMissing(r1[2]));
}

TEST(EsmDouble, WeightLimitsAndTheTurnOnARisingSeries) {
  double s = 1.0, t = 0.0, mse = 0.0;
  EXPECT_EQ(esmDoubleObjective(kY, nullptr, 6.0, 5, 0.0, &s, &t, &mse, nullptr, nullptr),
            kEsmDiverged);
  EXPECT_EQ(esmDoubleObjective(kY, nullptr, 6.0, 5, 1e-155, &s, &t, &mse, nullptr, nullptr),
            kEsmDiverged);
  // Rising by 1 per step from trend 0 at the end: the backcast builds a negative trend, the
  // turn flips it, so the forward trend is positive throughout.
  const double rising[] = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
  std::vector<double> rec(6 * kEsmDoubleRecordWidth);
  s = 6.0;
  t = 0.0;
  ASSERT_EQ(esmDoubleObjective(rising, nullptr, 6.0, 6, 0.5, &s, &t, &mse, nullptr, rec.data()),
            kEsmOk);
  for (int i = 0; i < 6; ++i) EXPECT_GT(rec[i * kEsmDoubleRecordWidth + 4], 0.0) << i;
}

TEST(EsmDouble, PredictionIsBrownsForecast) {
  // With S2 the doubly smoothed series (S2 = w S + (1-w) S2) and T = w (S - S2)/(1 - w),
  // Brown's one-step forecast is 2S - S2 + w (S - S2)/(1 - w).
  const double w = 0.3;
  double s = 4.0, s2 = 3.5;
  double t = w * (s - s2) / (1.0 - w), p = 0.0, e = 0.0;
  for (double y : kY) {
    const double brown = 2.0 * s - s2 + w * (s - s2) / (1.0 - w);
    ASSERT_EQ(esmDoubleStep(y, 6.0, w, &s, &t, &p, &e), kEsmOk);
    EXPECT_NEAR(p, brown, 1e-12);
    s2 = w * s + (1.0 - w) * s2;
    EXPECT_NEAR(t, w * (s - s2) / (1.0 - w), 1e-12);
  }
}

}  // namespace
