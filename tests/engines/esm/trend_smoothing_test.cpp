// LINEAR and DAMPTREND recursions: objectives against a python3 transcription of the update
// table (backcast with missing-like steps, turn, forward pass), their derivative recursions
// against central finite differences, the special cases γ = 0, φ = 1 and φ = 0, and the
// admissibility regions.
#include <gtest/gtest.h>

#include <vector>

#include "engines/esm/damp_trend_smoothing.h"
#include "engines/esm/esm_state.h"
#include "engines/esm/linear_smoothing.h"
#include "runtime/missing.h"

namespace {

const double kY[] = {3.0, 5.0, 4.0, 6.0, 5.5};

// python3: p = L + φT, L' = α y + (1-α) p, T' = (1-γ) φT + γ (L' - L); missing T = φT,
// L = L + T; turn L = L + φT, T = -φT (LINEAR is φ = 1). Start L = 5.5, T = -0.6.
TEST(EsmTrendModels, ObjectivesMatchTheSmoothingEquations) {
  double level = 5.5, trend = -0.6, mse = 0.0;
  std::vector<double> pred(5);
  ASSERT_EQ(
      esmLinearObjective(kY, nullptr, 6.0, 5, 0.5, 0.2, &level, &trend, &mse, pred.data(), nullptr),
      kEsmOk);
  EXPECT_NEAR(mse, 0.8453777969544604, 1e-13);
  EXPECT_NEAR(level, 5.7820411840000006, 1e-13);
  EXPECT_NEAR(trend, 0.5316695712000002, 1e-13);
  const double linear[] = {3.54352, 3.720872, 4.9374608, 4.9520091200000005, 6.064082368};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(pred[i], linear[i], 1e-13) << i;

  const uint8_t gap[] = {0, 0, 0, 1, 0};
  std::vector<double> rec(5 * kEsmTrendRecordWidth);
  level = 5.5;
  trend = -0.6;
  ASSERT_EQ(esmDampTrendObjective(kY, gap, 6.0, 5, 0.5, 0.2, 0.8, &level, &trend, &mse, nullptr,
                                  rec.data()),
            kEsmOk);
  EXPECT_NEAR(mse, 1.058824126621497, 1e-13);
  EXPECT_NEAR(level, 4.966536658263422, 1e-13);
  EXPECT_NEAR(trend, 0.20864933583324857, 1e-13);
  const double damp[] = {3.646176984832, 3.41460034696704, 4.407341629366989, 4.3311166490409105,
                         4.433073316526843};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(rec[i * kEsmTrendRecordWidth + 1], damp[i], 1e-13);
  const double* r2 = &rec[2 * kEsmTrendRecordWidth];
  const double* r3 = &rec[3 * kEsmTrendRecordWidth];
  EXPECT_TRUE(rtIsMissing(r3[2]));
  EXPECT_NEAR(r3[4], 0.8 * r2[4], 1e-15);          // the trend is damped first,
  EXPECT_NEAR(r3[3], r2[3] + 0.8 * r2[4], 1e-15);  // then added to the level
}

TEST(EsmTrendModels, SpecialWeights) {
  // γ = 0 keeps the trend after the turn through every valid step.
  std::vector<double> rec(5 * kEsmTrendRecordWidth);
  double level = 5.5, trend = -0.6, mse = 0.0;
  ASSERT_EQ(
      esmLinearObjective(kY, nullptr, 6.0, 5, 0.5, 0.0, &level, &trend, &mse, nullptr, rec.data()),
      kEsmOk);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rec[i * kEsmTrendRecordWidth + 4], 0.6) << i;

  // φ = 1 is LINEAR.
  const uint8_t gap[] = {0, 1, 0, 0, 0};
  double l1 = 5.5, t1 = -0.6, m1 = 0.0, l2 = 5.5, t2 = -0.6, m2 = 0.0;
  std::vector<double> p1(5), p2(5);
  ASSERT_EQ(esmLinearObjective(kY, gap, 6.0, 5, 0.4, 0.3, &l1, &t1, &m1, p1.data(), nullptr), 0);
  ASSERT_EQ(
      esmDampTrendObjective(kY, gap, 6.0, 5, 0.4, 0.3, 1.0, &l2, &t2, &m2, p2.data(), nullptr), 0);
  EXPECT_EQ(m1, m2);
  EXPECT_EQ(l1, l2);
  EXPECT_EQ(t1, t2);
  EXPECT_EQ(p1, p2);

  // φ = 0: the trend never enters the prediction, which is the level before the step.
  double l = 4.0, t = 100.0, p = 0.0, e = 0.0;
  ASSERT_EQ(esmDampTrendStep(6.0, 6.0, 0.5, 0.2, 0.0, &l, &t, &p, &e), kEsmOk);
  EXPECT_EQ(p, 4.0);
  EXPECT_EQ(l, 5.0);

  // Two consecutive missing observations add φT + φ²T to the level.
  l = 1.0;
  t = 2.0;
  ASSERT_EQ(esmDampTrendMissingStep(100.0, 0.5, &l, &t, &p), kEsmOk);
  ASSERT_EQ(esmDampTrendMissingStep(100.0, 0.5, &l, &t, &p), kEsmOk);
  EXPECT_EQ(l, 1.0 + 1.0 + 0.5);
  EXPECT_EQ(t, 0.5);
}

TEST(EsmTrendModels, GuardsAndStatuses) {
  double l = 20001.0, t = 0.0, p = 0.0, e = 0.0, mse = 0.0;
  EXPECT_EQ(esmLinearStep(1.0, 2.0, 0.5, 0.5, &l, &t, &p, &e), kEsmDiverged);
  EXPECT_TRUE(rtIsMissing(l));
  EXPECT_TRUE(rtIsMissing(t));
  l = 0.0;
  t = 2e152;  // the damped trend 0.5·2e152 = 1e152 is within STATE LIMIT
  EXPECT_EQ(esmDampTrendStep(1.0, 1e160, 0.5, 0.5, 0.5, &l, &t, &p, &e), kEsmOk);
  l = 0.0;
  t = 3e152;
  EXPECT_EQ(esmDampTrendStep(1.0, 1e160, 0.5, 0.5, 0.5, &l, &t, &p, &e), kEsmDiverged);
  l = 1.0;
  t = 0.0;
  EXPECT_EQ(esmLinearObjective(kY, nullptr, 6.0, 5, 0.5, 2e152, &l, &t, &mse, nullptr, nullptr),
            kEsmDiverged);
  EXPECT_EQ(
      esmDampTrendObjective(kY, nullptr, 6.0, 0, 0.5, 0.5, 0.5, &l, &t, &mse, nullptr, nullptr),
      kEsmNoData);
}

// Central differences (h = 1e-6, python3) of each forward prediction from L0 = 4, T0 = 0.5:
// LINEAR at (α, γ) = (0.5, 0.2); DAMPTREND at (0.5, 0.2, 0.8).
TEST(EsmTrendModels, DerivativeRecursionsMatchFiniteDifferences) {
  const double linA[] = {0.0, -1.8, 0.06, -1.104, 0.8112};
  const double linG[] = {0.0, -0.75, -0.6, -0.96, -0.462};
  double l = 4.0, t = 0.5, p = 0.0, e = 0.0;
  double dL[2] = {0.0, 0.0}, dT[2] = {0.0, 0.0}, dp[2];
  for (int i = 0; i < 5; ++i) {
    const double lb = l, tb = t;
    ASSERT_EQ(esmLinearStep(kY[i], 6.0, 0.5, 0.2, &l, &t, &p, &e), kEsmOk);
    ASSERT_EQ(esmLinearDerivStep(kY[i], 0.5, 0.2, lb, l, tb, dL, dT, dp), kEsmOk);
    EXPECT_NEAR(dp[0], linA[i], 1e-7) << i;
    EXPECT_NEAR(dp[1], linG[i], 1e-7) << i;
  }

  const double dA[] = {0.0, -1.624, 0.40544, -0.5503648, 1.472276992};
  const double dG[] = {0.0, -0.56, -0.2464, -0.359712, 0.25960448};
  const double dP[] = {0.5, 0.87, 1.1786, 1.272876, 1.3778292};
  l = 4.0;
  t = 0.5;
  double dL3[3] = {0, 0, 0}, dT3[3] = {0, 0, 0}, dp3[3];
  for (int i = 0; i < 5; ++i) {
    const double lb = l, tb = t;
    ASSERT_EQ(esmDampTrendStep(kY[i], 6.0, 0.5, 0.2, 0.8, &l, &t, &p, &e), kEsmOk);
    ASSERT_EQ(esmDampTrendDerivStep(kY[i], 0.5, 0.2, 0.8, lb, l, tb, dL3, dT3, dp3), kEsmOk);
    EXPECT_NEAR(dp3[0], dA[i], 1e-7) << i;
    EXPECT_NEAR(dp3[1], dG[i], 1e-7) << i;
    EXPECT_NEAR(dp3[2], dP[i], 1e-7) << i;
  }

  double bigL[2] = {1e155, 0.0}, zeroT[2] = {0.0, 0.0};
  EXPECT_EQ(esmLinearDerivStep(1.0, 0.5, 0.5, 0.0, 0.0, 0.0, bigL, zeroT, dp), kEsmDiverged);
  EXPECT_TRUE(rtIsMissing(bigL[1]));
  EXPECT_TRUE(rtIsMissing(zeroT[0]));
}

TEST(EsmTrendModels, Admissibility) {
  struct Linear {
    double alpha, gamma;
    int32_t expected;
  };
  const Linear linear[] = {{1.0, 1.999, 1}, {1.0, 2.0, 0},  {2.0, 0.0, 0}, {0.5, 0.0, 1},
                           {0.5, -0.0, 1},  {0.5, -0.1, 0}, {0.0, 0.5, 0}};
  for (const Linear& c : linear) {
    EXPECT_EQ(esmLinearAdmissible(c.alpha, c.gamma), c.expected) << c.alpha << ", " << c.gamma;
  }
  struct Damp {
    double alpha, gamma, phi;
    int32_t expected;
  };
  // (0.5, 0.5, 0.9): B = -1.175, D = B^2 - 1.8 < 0, |root|^2 = 0.45: admissible.
  // (0, γ, 1): B = -2, D = 0, double root 1: not admissible.
  // (0.5, 0.2, 0.8): B = -1.22, D = 1.4884 - 1.6 < 0, |root|^2 = 0.4: admissible.
  // (0.1, 0, 0.99): B = -1.89, D = 3.5721 - 3.564 = 0.0081, roots 0.99 and 0.9: admissible.
  // (-0.5, 0, 0.9): B = -2.4, D = 5.76 - 5.4 = 0.36, roots 1.5 and 0.9: not admissible.
  // (0.5, 1, 2.5): B = -1.75, D = 3.0625 - 5 < 0, |root|^2 = 1.25: not admissible.
  const Damp damp[] = {{0.5, 0.5, 0.9, 1},  {0.0, 0.3, 1.0, 0},  {0.5, 0.2, 0.8, 1},
                       {0.1, 0.0, 0.99, 1}, {-0.5, 0.0, 0.9, 0}, {0.5, 1.0, 2.5, 0}};
  for (const Damp& c : damp) {
    EXPECT_EQ(esmDampTrendAdmissible(c.alpha, c.gamma, c.phi), c.expected)
        << c.alpha << ", " << c.gamma << ", " << c.phi;
  }
}

// Points just inside, on and just outside each edge of the damped-trend region; expected values
// from the Jury conditions on z^2 + b z + phi (1 - alpha) and numpy's roots
// (damped_trend_region_reference.py). A point on an edge has a root of modulus exactly 1: not
// admissible.
TEST(EsmTrendModels, DampedTrendRegionNearItsEdges) {
  struct Point {
    const char* edge;
    double alpha, gamma, phi;
    int32_t expected;
  };
  const double e = 1e-6;
  const Point points[] = {
      {"root +1: alpha (1 - phi + gamma phi) = 0", 0.5, -1 + e, 0.5, 1},
      {"root +1", 0.5, -1.0, 0.5, 0},
      {"root +1", 0.5, -1 - e, 0.5, 0},
      {"root -1: (1 + phi)(2 - alpha) = alpha gamma phi", 1.0, 2 - e, 1.0, 1},
      {"root -1", 1.0, 2.0, 1.0, 0},
      {"root -1", 1.0, 2 + e, 1.0, 0},
      {"complex pair of modulus 1: phi (1 - alpha) = 1", 0.5, 1.0, 2 - e, 1},
      {"complex pair", 0.5, 1.0, 2.0, 0},
      {"complex pair", 0.5, 1.0, 2 + e, 0},
      {"real roots of either sign inside", 1.9, 0.05, 1.0, 1},
      {"roots +1 and -1", 2.0, 0.0, 1.0, 0},
      {"well inside", 0.2, 0.1, 0.98, 1},
  };
  for (const Point& p : points) {
    EXPECT_EQ(esmDampTrendAdmissible(p.alpha, p.gamma, p.phi), p.expected)
        << p.edge << ": " << p.alpha << ", " << p.gamma << ", " << p.phi;
  }
}

}  // namespace
