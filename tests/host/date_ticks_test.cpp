// The time axis' tick chooser: round calendar steps (years divisible by 1, 2, 5, 10, 20, ...;
// months at quarters; Mondays; clock times) inside the data range, at most the ticks asked for.
// Expected day numbers come from std::chrono's civil calendar, not from the host's.
#include "host/output/date_ticks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace host {
namespace {

using namespace std::chrono;

// Days since 1 January 1960 of a civil date.
double day(int y, unsigned m, unsigned d) {
  const sys_days date = year{y} / month{m} / d;
  const sys_days origin = year{1960} / January / 1;
  return static_cast<double>((date - origin).count());
}

std::vector<double> years(int first, int last, int step) {
  std::vector<double> out;
  for (int y = first; y <= last; y += step) out.push_back(day(y, 1, 1));
  return out;
}

TEST(DateTicksTest, DayNumbersTickOnRoundCalendarValues) {
  struct Case {
    std::string what;
    double lo, hi;
    int32_t maxTicks;
    std::vector<double> expected;
  };
  const std::vector<Case> cases = {
      // Monthly 1949-1960 (the airline series): even years; 1950 is the first even January.
      {"monthly 1949-1960", day(1949, 1, 1), day(1960, 12, 1), 8, years(1950, 1960, 2)},
      // Annual 1871-1970 (the Nile): every ten years gives 10 ticks, over 8; so every twenty.
      {"annual 1871-1970", day(1871, 1, 1), day(1970, 1, 1), 8, years(1880, 1960, 20)},
      // Monthly 1969-1985 (the driver deaths and their forecasts): 1970 to 1984 by two.
      {"monthly 1969-1985", day(1969, 1, 1), day(1985, 12, 1), 8, years(1970, 1984, 2)},
      // Six years: every year, the first of January of the data's first year included.
      {"monthly 1973-1978", day(1973, 1, 1), day(1978, 12, 1), 8, years(1973, 1978, 1)},
      // Fourteen months: quarters (monthly ticks would be 14).
      {"fourteen months",
       day(2020, 1, 15),
       day(2021, 3, 10),
       8,
       {day(2020, 4, 1), day(2020, 7, 1), day(2020, 10, 1), day(2021, 1, 1)}},
      // Six weeks of days: Mondays (1 January 2024 was a Monday).
      {"six weeks",
       day(2023, 12, 28),
       day(2024, 2, 7),
       8,
       {day(2024, 1, 1), day(2024, 1, 8), day(2024, 1, 15), day(2024, 1, 22), day(2024, 1, 29),
        day(2024, 2, 5)}},
      // Five centuries: every hundred years.
      {"five centuries", day(1601, 1, 1), day(2099, 12, 31), 8, years(1700, 2000, 100)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dateAxisTicks(c.lo, c.hi, TimeScale::kDays, c.maxTicks), c.expected) << c.what;
  }
}

TEST(DateTicksTest, DatetimesTickOnDaysOrRoundClockTimes) {
  constexpr double kDay = 86400;
  // Three hours from 10:07: every half hour from 10:30 (the quarter hours would be 12 ticks).
  const double lo = day(2024, 3, 1) * kDay + 10 * 3600 + 7 * 60;
  const std::vector<double> half = dateAxisTicks(lo, lo + 3 * 3600, TimeScale::kSeconds, 8);
  std::vector<double> expected;
  for (int k = 0; k < 6; ++k) expected.push_back(day(2024, 3, 1) * kDay + 10.5 * 3600 + k * 1800);
  EXPECT_EQ(half, expected);
  // A year of datetimes ticks on quarters, at midnight.
  const std::vector<double> quarters =
      dateAxisTicks(day(2023, 1, 1) * kDay, day(2023, 12, 31) * kDay, TimeScale::kSeconds, 8);
  EXPECT_EQ(quarters, (std::vector<double>{day(2023, 1, 1) * kDay, day(2023, 4, 1) * kDay,
                                           day(2023, 7, 1) * kDay, day(2023, 10, 1) * kDay}));
}

TEST(DateTicksTest, NoCalendarStepLeavesTheAxisToNumbers) {
  EXPECT_TRUE(dateAxisTicks(5, 5, TimeScale::kDays, 8).empty());     // a single day
  EXPECT_TRUE(dateAxisTicks(9, 3, TimeScale::kDays, 8).empty());     // reversed
  EXPECT_TRUE(dateAxisTicks(0, 1e12, TimeScale::kDays, 8).empty());  // beyond the calendar
  EXPECT_TRUE(dateAxisTicks(0, 100, TimeScale::kDays, 1).empty());
}

}  // namespace
}  // namespace host
