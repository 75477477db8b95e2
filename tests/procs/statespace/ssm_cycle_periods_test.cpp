// The default periods of free cycles against the rule worked by hand: the first period from the
// span (or the longest season), each next one 0.75 times the last step further, one beyond the
// span brought back to span * span / (span + 5).
#include "procs/statespace/model/cycle_default_periods.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/missing.h"

namespace {

std::vector<double> periods(double span, int32_t season, int32_t cycles, int32_t count) {
  ssm::SspCyclePeriodDefaults defaults(span, season, cycles);
  std::vector<double> out;
  for (int32_t k = 0; k < count; ++k) out.push_back(defaults.next());
  return out;
}

TEST(SspCyclePeriodsTest, DefaultsSpreadOverTheSpan) {
  // Span 100, two cycles: 100 / 4 = 25, + 18.75 = 43.75, + 14.0625 = 57.8125.
  const std::vector<double> two = periods(100, 1, 2, 3);
  EXPECT_DOUBLE_EQ(two[0], 25);
  EXPECT_DOUBLE_EQ(two[1], 43.75);
  EXPECT_DOUBLE_EQ(two[2], 57.8125);
  // Span 10, one cycle: 10 / 3, + 2.5, + 1.875, + 1.40625; the next, 10.169..., lies beyond the
  // span and becomes 10 / 15 * 10.
  const std::vector<double> ten = periods(10, 1, 1, 5);
  const double expected[5] = {10.0 / 3, 10.0 / 3 + 2.5, 10.0 / 3 + 4.375, 10.0 / 3 + 5.78125,
                              100.0 / 15};
  for (int32_t k = 0; k < 5; ++k) EXPECT_NEAR(ten[k], expected[k], 1e-12) << k;
  // A season shorter than the span leads: 12 + 5; one longer than the span does not.
  EXPECT_DOUBLE_EQ(periods(100, 12, 1, 1)[0], 17);
  EXPECT_DOUBLE_EQ(periods(10, 12, 1, 1)[0], 10.0 / 3);
  // A first period below 2 becomes 5 (step 3.75).
  const std::vector<double> short_ = periods(4, 1, 1, 2);
  EXPECT_DOUBLE_EQ(short_[0], 5);
  EXPECT_DOUBLE_EQ(short_[1], 4.0 / 9 * 4);  // 8.75 lies beyond the span of 4
}

TEST(SspCyclePeriodsTest, SpanAndKeptPeriods) {
  EXPECT_DOUBLE_EQ(ssm::sspTimeSpan(114, nullptr, 1.0), 114);
  EXPECT_DOUBLE_EQ(ssm::sspTimeSpan(12, nullptr, 3.0), 36);
  const double spacings[4] = {0, 1, 2.5, 1};
  EXPECT_DOUBLE_EQ(ssm::sspTimeSpan(4, spacings, 0.0), 4.5);
  // Fixed periods stay unless missing; programmed ones only when positive; free ones never.
  EXPECT_TRUE(ssm::sspCyclePeriodKept(true, false, 12));
  EXPECT_FALSE(ssm::sspCyclePeriodKept(true, false, kRtMissing));
  EXPECT_TRUE(ssm::sspCyclePeriodKept(false, true, 7));
  EXPECT_FALSE(ssm::sspCyclePeriodKept(false, true, 0));
  EXPECT_FALSE(ssm::sspCyclePeriodKept(false, true, kRtMissing));
  EXPECT_FALSE(ssm::sspCyclePeriodKept(false, false, 10));
}

}  // namespace
