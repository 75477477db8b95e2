// Start values of the non-seasonal models: the last valid value, the refusal when only the
// first position is left, and minus the least-squares slope (hand-computed) as start trend.
#include "engines/esm/start_values.h"

#include <gtest/gtest.h>

#include "engines/esm/esm_state.h"

namespace {

TEST(EsmStartValues, OnlyTheFirstValidValueIsRefused) {
  const double y[] = {2.0, 7.0, 9.0};
  const uint8_t onlyFirst[] = {0, 1, 1};
  double level = -1.0, trend = -1.0;
  EXPECT_EQ(esmStartLevel(y, onlyFirst, 3, &level), kEsmNoData);
  EXPECT_EQ(esmStartTrend(nullptr, y, onlyFirst, 3, 1, &level, &trend), kEsmNoData);
  EXPECT_EQ(esmStartLevel(y, nullptr, 1, &level), kEsmNoData);  // a span of one position
  EXPECT_EQ(esmStartLevel(y, nullptr, 0, &level), kEsmNoData);

  const uint8_t twoValid[] = {0, 0, 1};
  ASSERT_EQ(esmStartLevel(y, twoValid, 3, &level), kEsmOk);
  EXPECT_EQ(level, 7.0);
}

TEST(EsmStartValues, TrendIsMinusTheLeastSquaresSlope) {
  // y on t = 1..5: mean t 3, mean y 4.7, sum (t-3)(y-4.7) = 6, sum (t-3)^2 = 10, slope 0.6.
  // Without position 2 (value 4): t = 1,2,4,5, mean 3, mean y 4.875, sum 6, sum 10: 0.6 again.
  const double y[] = {3.0, 5.0, 4.0, 6.0, 5.5};
  double level = 0.0, trend = 0.0;
  ASSERT_EQ(esmStartTrend(nullptr, y, nullptr, 5, 1, &level, &trend), kEsmOk);
  EXPECT_EQ(level, 5.5);
  EXPECT_NEAR(trend, -0.6, 1e-15);

  const uint8_t gap[] = {0, 0, 1, 0, 0};
  ASSERT_EQ(esmStartTrend(nullptr, y, gap, 5, 1, &level, &trend), kEsmOk);
  EXPECT_NEAR(trend, -0.6, 1e-15);

  // Without the flag the trend is 0; a missing last value moves the level back.
  const uint8_t lastMissing[] = {0, 0, 0, 0, 1};
  ASSERT_EQ(esmStartTrend(nullptr, y, lastMissing, 5, 0, &level, &trend), kEsmOk);
  EXPECT_EQ(level, 6.0);
  EXPECT_EQ(trend, 0.0);
}

}  // namespace
