// Weight tests: standard error sqrt(s2·|c|) and the guarded t value, the count thresholds of
// SIMPLE (N <= 1) and DAMPTREND (N <= 3), and t values of a zero standard error.
#include "engines/esm/weight_tests.h"

#include <gtest/gtest.h>

#include <bit>

#include "engines/esm/esm_conventions.h"

namespace {

TEST(EsmWeightTests, StandardErrorAndTValue) {
  // c = -0.02, s2 = 2: s = sqrt(0.04) = 0.2; t = 0.3 / 0.2 = 1.5.
  const double c = -0.02, est = 0.3;
  double se = 0.0, t = 0.0;
  esmSimpleWeightTests(&c, 2.0, 10, &est, &se, &t);
  EXPECT_NEAR(se, 0.2, 1e-16);
  EXPECT_NEAR(t, 1.5, 1e-15);
  esmDoubleWeightTests(&c, 2.0, &est, &se, &t);
  EXPECT_NEAR(se, 0.2, 1e-16);
  EXPECT_NEAR(t, 1.5, 1e-15);

  esmSimpleWeightTests(&c, 2.0, 1, &est, &se, &t);
  EXPECT_TRUE(rtIsMissing(se));
  EXPECT_TRUE(rtIsMissing(t));
}

TEST(EsmWeightTests, ZeroStandardErrorGivesInfinityCodes) {
  const double c = 0.0;
  const double estimates[] = {0.4, -0.4, 0.0};
  const uint64_t expected[] = {std::bit_cast<uint64_t>(kEsmPlusInfinity),
                               std::bit_cast<uint64_t>(kEsmMinusInfinity),
                               std::bit_cast<uint64_t>(kRtMissing)};
  for (int k = 0; k < 3; ++k) {
    double se = -1.0, t = 0.0;
    esmDoubleWeightTests(&c, 1.0, &estimates[k], &se, &t);
    EXPECT_EQ(se, 0.0);
    EXPECT_EQ(std::bit_cast<uint64_t>(t), expected[k]) << k;
  }
}

TEST(EsmWeightTests, DampTrendNeedsMoreThanThreeObservations) {
  // c = (0.01, 0.04, 0.0025), s2 = 4: s = (0.2, 0.4, 0.1); t = (0.5, 0.2, 0.9) / s.
  const double c[] = {0.01, 0.04, 0.0025}, est[] = {0.5, 0.2, 0.9};
  double se[3], t[3];
  esmDampTrendWeightTests(c, 4.0, 4, est, se, t);
  const double seExpected[] = {0.2, 0.4, 0.1}, tExpected[] = {2.5, 0.5, 9.0};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(se[k], seExpected[k], 1e-15);
    EXPECT_NEAR(t[k], tExpected[k], 1e-14);
  }
  esmDampTrendWeightTests(c, 4.0, 3, est, se, t);
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(rtIsMissing(se[k]));
    EXPECT_TRUE(rtIsMissing(t[k]));
  }
}

}  // namespace
