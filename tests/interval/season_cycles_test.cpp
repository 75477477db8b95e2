// Season cycles: cycles and season lengths by kind and multiplier, computed lengths, the
// weekly preferences, season indexes (53-week years included), multiples re-expressed as
// simpler intervals, and the 52-week seasonal increments and counts agreeing with each other.
#include "interval/season_cycles.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fake_custom_service.h"
#include "interval/counting.h"
#include "interval/increments.h"
#include "interval_test_util.h"

namespace {

using ivltest::day;

// A negative nameLength is clamped to 0 before it becomes a size_t, where it would turn into a
// huge length. A zeroed TimeInterval therefore reads as the empty name that the rows without a
// cycle expect.
std::u16string nameOf(const TimeInterval& d) {
  return std::u16string(d.name, static_cast<size_t>(std::max<int16_t>(d.nameLength, 0)));
}

TEST(IntervalSeasonCycles, CyclesAndSeasonLengths) {
  rtBindHost(nullptr);
  struct Case {
    std::u16string interval;
    int32_t status;
    std::u16string cycle;
    int32_t length;
  };
  // The length is the cycle's count of base periods divided by the multiplier, and a multiplier
  // that does not divide it leaves no cycle: MONTH4 gives 12 / 4 = 3, TENDAY9 gives 36 / 9 = 4,
  // while MONTH5 and WEEK3 (52 / 3) give status 1. Weekdays differ: WEEKDAY17W3 keeps the 5
  // working days of a week although 3 does not divide 5.
  const Case cases[] = {
      {u"MONTH", 0, u"YEAR", 12},
      {u"MONTH4", 0, u"YEAR", 3},
      {u"MONTH5", 1, u"", 0},
      {u"HOUR8", 0, u"DTDAY", 3},
      {u"HOUR5", 1, u"", 0},
      {u"DTHOUR", 0, u"DTDAY", 24},
      {u"WEEK", 0, u"YEAR", 52},
      {u"WEEK13", 0, u"YEAR", 4},
      {u"WEEK3", 1, u"", 0},
      {u"WEEKDAY17W", 0, u"WEEK", 5},
      {u"WEEKDAY17W3", 0, u"WEEK", 5},
      {u"WEEKDAY1W", 0, u"WEEK", 6},
      {u"OBS", 1, u"", 0},
      {u"NONE", 1, u"", 0},
      {u"DAY", 0, u"WEEK", 7},
      {u"DAY2", 1, u"", 0},
      {u"SECOND60", 0, u"DTMINUTE", 1},
      {u"SECOND7", 1, u"", 0},
      {u"R445MON", 0, u"R445YR", 12},
      {u"R454QTR2", 0, u"R454YR", 2},
      {u"YEARV", 0, u"YEARV", 1},
      {u"WEEKV", 0, u"YEARV", 52},
      {u"TENDAY9", 0, u"YEAR", 4},
      {u"SEMIYEAR", 0, u"YEAR", 2},
      {u"MONTH12", 0, u"YEAR", 1},
      {u"HOUR24", 0, u"DTDAY", 1},
      {u"MINUTE7", 1, u"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.interval.begin(), c.interval.end()));
    const TimeInterval d = ivltest::parsed(c.interval);
    TimeInterval cycle{};
    // No row expects -7, so a call that returns status 1 without writing the length fails the
    // comparison with 0.
    int32_t length = -7;
    ASSERT_EQ(ivlSeasonCycle(&d, day(1960, 1, 1), &cycle, &length), c.status);
    EXPECT_EQ(nameOf(cycle), c.cycle);
    EXPECT_EQ(length, c.length);
  }
  TimeInterval cycle{};
  int32_t length = 0;
  // A null interval is an error, status 2, distinct from status 1 for a valid interval that has no
  // cycle.
  EXPECT_EQ(ivlSeasonCycle(nullptr, 0, &cycle, &length), 2);
}

TEST(IntervalSeasonCycles, WeeklyPreferencesAndObservations) {
  rtBindHost(nullptr);
  TimeInterval cycle{};
  const TimeInterval weekV = ivltest::parsed(u"WEEKV");
  // The length is read as well as written: 0 states no preference, and the call then chooses 53
  // for WEEKV but 52 for WEEK. The table above expects 52 for WEEKV from ivlSeasonCycle, so the
  // two functions do not share a default.
  int32_t length = 0;
  ASSERT_EQ(ivlCycleOfInterval(&weekV, 0, &cycle, &length), 0);
  EXPECT_EQ(length, 53);
  length = 52;
  ASSERT_EQ(ivlCycleOfInterval(&weekV, 0, &cycle, &length), 0);
  EXPECT_EQ(length, 52);
  const TimeInterval week = ivltest::parsed(u"WEEK");
  length = 0;
  ASSERT_EQ(ivlCycleOfInterval(&week, 0, &cycle, &length), 0);
  EXPECT_EQ(length, 52);
  // A preference of 53 is kept for WEEK too, although its default is 52.
  length = 53;
  ASSERT_EQ(ivlCycleOfIntervalFixed(&week, 12345, &cycle, &length), 0);
  EXPECT_EQ(length, 53);
  const TimeInterval obs = ivltest::parsed(u"OBS");
  // The length still holds 53 from the call before, yet observations come back with 1, so the
  // weekly preference does not reach them. Status 0 also differs from ivlSeasonCycle, which
  // reports 1 for OBS.
  ASSERT_EQ(ivlCycleOfInterval(&obs, 0, &cycle, &length), 0);
  EXPECT_EQ(nameOf(cycle), u"OBS1");
  EXPECT_EQ(length, 1);
  const TimeInterval none = ivltest::parsed(u"NONE");
  EXPECT_EQ(ivlCycleOfInterval(&none, 0, &cycle, &length), 2);
}

// Returns the indexes so that a test can compare them in one expression; the length goes in as the
// caller's choice and comes out as the one used. Entries start at -9, which is no index, so a
// position left unwritten shows up in the comparison.
std::vector<int32_t> indexes(std::u16string_view interval, double start, int32_t extra, int count,
                             int32_t& length, int32_t& status) {
  const TimeInterval d = ivltest::parsed(interval);
  std::vector<int32_t> out(static_cast<size_t>(count), -9);
  status = ivlSeasonIndexes(&d, start, extra, count, out.data(), &length);
  return out;
}

TEST(IntervalSeasonIndexes, MonthlyWeeklyAndObservations) {
  rtBindHost(nullptr);
  // A length of -1 leaves the choice to the cycle, which the check for 12 below confirms.
  int32_t length = -1, status = 9;
  // Indexes count from 0, so March is 2, December is 11 and the following January wraps to 0.
  EXPECT_EQ(indexes(u"MONTH", day(1960, 3, 10), 0, 12, length, status),
            (std::vector<int32_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1}));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(length, 12);

  length = 4;  // the caller's length wins over the cycle's
  EXPECT_EQ(indexes(u"QTR", day(1960, 8, 1), 0, 5, length, status),
            (std::vector<int32_t>{2, 3, 0, 1, 2}));

  // Sunday weeks of 2020: week 1 starts 29 December 2019, 2020 has 53 such weeks, so the
  // week starting 27 December 2020 is the extra one before week 1 of 2021 (3 January).
  length = 52;
  // The extra argument, 52 here, is the index given to a 53rd week. 6 December starts week 50,
  // index 49, so the fourth position is the extra week and the fifth starts the new year at 0.
  const std::vector<int32_t> weekly = indexes(u"WEEK", day(2020, 12, 6), 52, 6, length, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(weekly, (std::vector<int32_t>{49, 50, 51, 52, 0, 1}));
  length = 52;
  EXPECT_EQ(indexes(u"WEEK", day(2020, 12, 6), 60, 6, length, status),
            (std::vector<int32_t>{49, 50, 51, 0, 0, 1}));  // an extra index above the length: 0

  length = 1;  // no calendar cycle for observations and a length below 2: no seasonality
  EXPECT_EQ(indexes(u"OBS", 5, 0, 3, length, status), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(status, 1);
  length = 3;
  // The first position gets 0 although 5 modulo 3 is 2: the positions are counted from the start
  // of the output, not from the start value.
  EXPECT_EQ(indexes(u"OBS", 5, 0, 4, length, status), (std::vector<int32_t>{0, 1, 2, 0}));
  EXPECT_EQ(status, 0);
  length = -1;
  EXPECT_EQ(indexes(u"MONTH5", day(1960, 3, 1), 0, 3, length, status),
            (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(status, 1);

  // Built from the season length: 12 months make a year.
  length = 12;
  EXPECT_EQ(indexes(u"MONTH", day(1961, 2, 1), -2, 3, length, status),
            (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(status, 0);
}

TEST(IntervalSeasonIndexes, CustomSeasons) {
  rtBindHost(nullptr);
  ivltest::FakeService fake;
  fake.add(u"TERMS", {0, 100, 200, 300, 400, 500}, {}, {1, 2, 3, 1, 2, 3});
  TimeInterval terms{};
  ASSERT_EQ(fake.parse(u"TERMS", terms), 0);
  TimeInterval cycle{};
  int32_t length = 0;
  ASSERT_EQ(ivlSeasonCycle(&terms, 0, &cycle, &length), 0);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(nameOf(cycle), u"TERMS3");
  std::vector<int32_t> out(4);
  // Reset because the call above left 3 here, which would count as a length given by the caller.
  length = -1;
  // 150 lies in the second span, season 2. The seasons 2, 3, 1, 2 less one give the expected
  // indexes.
  ASSERT_EQ(ivlSeasonIndexes(&terms, 150, 0, 4, out.data(), &length), 0);
  EXPECT_EQ(out, (std::vector<int32_t>{1, 2, 0, 1}));
}

// Season numbers a table may hold that name no season of its cycle: 0 (which would give the
// index -1) makes the table's seasons unusable; a number beyond the 32-bit range counts as a
// missing one (position 0) where the caller gives the length.
TEST(IntervalSeasonIndexes, CustomSeasonsOutsideTheCycle) {
  rtBindHost(nullptr);
  ivltest::FakeService fake;
  fake.add(u"ZERO", {0, 100, 200, 300, 400, 500}, {}, {1, 2, 3, 0, 2, 3});
  fake.add(u"HUGE", {0, 100, 200, 300}, {}, {1, 2, 1e20, 1});
  TimeInterval zero{}, huge{};
  ASSERT_EQ(fake.parse(u"ZERO", zero), 0);
  ASSERT_EQ(fake.parse(u"HUGE", huge), 0);
  std::vector<int32_t> out(4, -9);
  int32_t length = -1;
  // 250 lies in the third span, whose season 3 is valid by itself; the 0 in the next span still
  // turns the whole output to zeros.
  EXPECT_EQ(ivlSeasonIndexes(&zero, 250, 0, 4, out.data(), &length), 1);
  EXPECT_EQ(out, (std::vector<int32_t>{0, 0, 0, 0}));
  length = 4;
  // 250 lies in the span numbered 1e20, so counting starts at 0. The next span has season 1, which
  // would be index 0, but 1 is expected: with a given length the positions run on from the first.
  EXPECT_EQ(ivlSeasonIndexes(&huge, 250, 0, 4, out.data(), &length), 0);
  EXPECT_EQ(out, (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST(IntervalMultiples, ReExpressedAsSimplerIntervals) {
  rtBindHost(nullptr);
  struct Case {
    std::u16string interval;
    int64_t n;
    int32_t weekly;
    std::u16string result;
  };
  // MONTH by 5 has no simpler name, so it keeps its base with the multiplier and a trailing dot.
  // WEEKV by 52 with the weekly flag set stays a multiple of weeks and does not become YEARV,
  // whose years can have 53.
  const Case cases[] = {
      {u"MONTH", 3, 0, u"QTR"},       {u"MONTH", 12, 0, u"YEAR"},     {u"MONTH", 5, 0, u"MONTH5."},
      {u"R445MON", 12, 0, u"R445YR"}, {u"R454MON", 3, 0, u"R454QTR"}, {u"R544QTR", 4, 0, u"R544YR"},
      {u"DAY", 7, 0, u"WEEK1."},      {u"HOUR", 24, 0, u"DTDAY"},     {u"QTR", 2, 0, u"SEMIYEAR"},
      {u"WEEKV", 52, 1, u"WEEKV52."}, {u"MINUTE", 60, 0, u"HOUR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.interval.begin(), c.interval.end()));
    const TimeInterval d = ivltest::parsed(c.interval);
    TimeInterval result{};
    ASSERT_EQ(ivlMultipleInterval(&d, c.n, &result, c.weekly), 0);
    EXPECT_EQ(nameOf(result), c.result);
  }
  const TimeInterval month = ivltest::parsed(u"MONTH");
  TimeInterval result{};
  EXPECT_EQ(ivlMultipleInterval(&month, 0, &result, 0), 2);
  EXPECT_EQ(ivlMultipleInterval(nullptr, 2, &result, 0), 2);
}

TEST(IntervalSeasonalWeeks, FiftyTwoWeekYears) {
  rtBindHost(nullptr);
  const TimeInterval week = ivltest::parsed(u"WEEK");
  // Week 52 of 2020 starts Sunday 20 December, week 53 Sunday 27 December.
  EXPECT_EQ(ivlIncrementInCycle(&week, day(2020, 12, 23), 0, nullptr), day(2020, 12, 20));
  EXPECT_EQ(ivlIncrementInCycle(&week, day(2020, 12, 29), 0, nullptr), day(2020, 12, 27));
  EXPECT_EQ(ivlIncrementInCycle(&week, day(2020, 12, 16), 1, nullptr), day(2020, 12, 20));
  // From week 52 one step lands on the start of the next seasonal year: week 53.
  EXPECT_EQ(ivlIncrementInCycle(&week, day(2020, 12, 23), 1, nullptr), day(2020, 12, 27));
  // Week 53 and the week 1 after it act as one seasonal week, so a step from 27 December passes
  // over 3 January and lands on week 2.
  EXPECT_EQ(ivlIncrementInCycle(&week, day(2020, 12, 29), 1, nullptr), day(2021, 1, 10));
  EXPECT_EQ(ivlCountInCycle(&week, day(2020, 12, 29), day(2021, 1, 5), nullptr), 0);
  // The plain distance from 20 December 2020 to 26 December 2021 is 371 days, or 53 weeks; week 53
  // is not counted apart, which leaves 52.
  EXPECT_EQ(ivlCountInCycle(&week, day(2020, 12, 23), day(2021, 12, 29), nullptr), 52);

  // YEAR on Sunday weeks: a seasonal year starts with week 1, or with a 53rd week before it.
  const TimeInterval year = ivltest::parsed(u"YEAR");
  EXPECT_EQ(ivlIncrementInCycle(&year, day(2020, 6, 1), 0, &week), day(2019, 12, 29));
  EXPECT_EQ(ivlIncrementInCycle(&year, day(2020, 6, 1), 1, &week), day(2020, 12, 27));
  EXPECT_EQ(ivlCountInCycle(&year, day(2020, 6, 1), day(2021, 6, 1), &week), 1);

  // WEEKDAY sub-intervals.
  const TimeInterval weekday = ivltest::parsed(u"WEEKDAY");
  // With weekday sub-intervals a period begins on its first weekday: Monday 11 March, not Sunday
  // 10 March. Likewise 2023 begins on Monday 2 January, since 1 January is a Sunday.
  EXPECT_EQ(ivlIncrementInCycle(&week, day(2024, 3, 6), 1, &weekday), day(2024, 3, 11));
  EXPECT_EQ(ivlIncrementInCycle(&year, day(2022, 6, 6), 1, &weekday), day(2023, 1, 2));
}

TEST(IntervalSeasonalWeeks, IncrementsAndCountsAgree) {
  rtBindHost(nullptr);
  // The fixed seed makes a failing trial repeatable.
  std::mt19937 random(52);
  for (const std::u16string name : {u"WEEK", u"WEEKV"}) {
    TimeInterval d = ivltest::parsed(name);
    d.seasonLength = 52;
    for (int trial = 0; trial < 3000; ++trial) {
      const double x = day(1700, 1, 1) + random() % 100000;
      // The remainder is cast to int before 150 is taken away, since the generator's unsigned type
      // would wrap below zero. Steps run from -150 to 149, so both directions are covered.
      const double n = static_cast<double>(static_cast<int>(random() % 300) - 150);
      const double r = ivlIncrementInCycle(&d, x, n, nullptr);
      ASSERT_FALSE(rtIsMissing(r));
      // Counting starts from the beginning of the period that holds x, so both ends are period
      // starts and the count must return n exactly, also across 53-week years and for negative
      // steps.
      const double start = ivlIncrementInCycle(&d, x, 0, nullptr);
      ASSERT_EQ(ivlCountInCycle(&d, start, r, nullptr), n)
          << std::string(name.begin(), name.end()) << " from " << x << " by " << n;
    }
  }
}

}  // namespace
