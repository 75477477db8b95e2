// Date increments and alignment: the edge cases of every family (months, weeks, working days,
// time of day, retail months), the overflow guard and the range limits; the alignments; and,
// for every kind over random dates, that increments and counts agree: the start reached by n
// increments is a boundary, and counting the boundaries crossed gives n.
#include "interval/increments.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fake_custom_service.h"
#include "interval/counting.h"
#include "interval_test_util.h"

namespace {

using ivltest::code;
using ivltest::datetime;
using ivltest::day;

// When no alignment is given the case tests the plain increment, because 'B' asks for the begin of
// the interval.
struct StepCase {
  std::u16string interval;
  double start, n;
  double expected;  // kRtMissing: "."
  char16_t alignment = u'B';
};

void checkSteps(const std::vector<StepCase>& cases) {
  for (const StepCase& c : cases) {
    // The trace names the interval, start and step, since all cases fail at the same two lines
    // below.
    SCOPED_TRACE(std::string(c.interval.begin(), c.interval.end()) + " from " +
                 std::to_string(c.start) + " by " + std::to_string(c.n) + " " +
                 static_cast<char>(c.alignment));
    const TimeInterval d = ivltest::parsed(c.interval);
    // Only 'B' goes through ivlIncrement. All other letters take the aligned function, with null
    // for the alignment interval so that it picks the default one.
    const double r = c.alignment == u'B'
                         ? ivlIncrement(&d, c.start, c.n)
                         : ivlIncrementAligned(&d, c.start, c.n, c.alignment, nullptr);
    if (rtIsMissing(c.expected))
      EXPECT_EQ(code(r), ".");
    else
      EXPECT_EQ(r, c.expected);
  }
}

TEST(IntervalIncrements, StartsOfIntervals) {
  rtBindHost(nullptr);
  // Day 0 is Friday 1 January 1960, so 1 March is day 31 + 29 = 60. HOUR3.2 has blocks of three
  // hours that start at 01:00, 04:00 and so on, so 00:30 still belongs to the block from 22:00 the
  // day before. In R445MON the first period of 2020 has four weeks from 30 December 2019, and the
  // next begins 28 days later.
  checkSteps({
      {u"MONTH", day(1960, 3, 15), 0, 60},
      {u"MONTH", day(1960, 3, 15), -1, day(1960, 2, 1)},
      {u"WEEK", 0, 0, -5},  // Sunday 27 December 1959
      {u"WEEKV", 0, 0, -4},
      {u"WEEK.2", 0, 0, -4},
      {u"WEEK2", 0, 1, 9},  // two-week blocks from Sunday 3 January 1960
      {u"QTR.2", day(1960, 2, 1), 1, day(1960, 5, 1)},
      {u"QTR", day(1960, 2, 1), 1, day(1960, 4, 1)},
      {u"YEAR.7", day(1961, 3, 1), 0, day(1960, 7, 1)},
      {u"DTHOUR", datetime(1960, 1, 1, 10, 30), 0, datetime(1960, 1, 1, 10)},
      {u"DTDAY", datetime(1960, 1, 1, 10, 30), 1, datetime(1960, 1, 2)},
      {u"DTMONTH", datetime(1999, 12, 31, 23, 59, 59), 1, datetime(2000, 1, 1)},
      {u"HOUR3.2", datetime(1960, 1, 1, 0, 30), 0, datetime(1959, 12, 31, 22)},
      {u"MINUTE15", datetime(1960, 1, 1, 10, 44), 1, datetime(1960, 1, 1, 10, 45)},
      {u"SEMIMONTH", day(1960, 3, 16), 0, day(1960, 3, 16)},
      {u"SEMIMONTH", day(1960, 3, 15), 1, day(1960, 3, 16)},
      {u"TENDAY", day(1960, 3, 25), 0, day(1960, 3, 21)},
      {u"TENDAY", day(1960, 3, 25), 1, day(1960, 4, 1)},
      {u"WEEKDAY", 1, 0, 0},  // Saturday 2 January 1960 to Friday 1 January
      {u"WEEKDAY", 0, 1, 3},  // Friday to Monday
      {u"WEEKDAY", 0, 5, 7},
      {u"WEEKDAY", 3, -1, 0},
      {u"WEEKDAY17W2", 3, 0, 0},  // blocks of two working days from Friday 1 January:
      {u"WEEKDAY17W2", 4, 0, 4},  // Friday-Monday, Tuesday-Wednesday, Thursday-Friday
      {u"WEEKDAY17W2", 5, 0, 4},
      {u"WEEKDAY17W2", 6, 0, 6},
      {u"WEEKDAY17W2.2", 3, 0, 3},  // shifted by one: Monday-Tuesday, ..., Thursday-Friday
      {u"WEEKDAY17W2.2", 0, 0, -1},
      {u"WEEKDAY67W", 1, 0, -1},  // Saturday of a Friday-Saturday weekend: Thursday
      {u"R445MON", day(2020, 1, 15), 1, day(2019, 12, 30) + 28},
      {u"R445MON", day(2020, 1, 26), 0, day(2019, 12, 30)},
      {u"R544MON", day(2020, 1, 30), 1, day(2019, 12, 30) + 35},
      {u"R454QTR", day(2020, 5, 1), 0, day(2019, 12, 30) + 91},
      {u"R445YR", day(2020, 12, 31), 1, day(2021, 1, 4)},  // 2020 has 53 ISO weeks
      {u"YEARV", day(2021, 1, 3), 0, day(2019, 12, 30)},
      {u"YEARV", day(2021, 1, 4), 0, day(2021, 1, 4)},
      {u"YEARV2", day(1961, 6, 1), 0, day(1960, 1, 4)},
      {u"OBS", 7, 2, 9},
      {u"OBS3", 7, 0, 6},
      {u"OBS3.2", 7, 0, 7},  // blocks start at 1, 4, 7, ...
      {u"OBS3.2", 6, 0, 4},
      {u"NONE", 7, -2, 5},
  });
}

TEST(IntervalIncrements, GuardsAndLimits) {
  rtBindHost(nullptr);
  // The guard multiplies the step by the longest month: 31 x 70000000 is 2170000000, above
  // 2147483647, while 31 x 69000000 is 2139000000 and fits. The range check on the result then has
  // to catch the second one. At the lower end, 1 January 1582 is still accepted and the day before
  // it is not.
  checkSteps({
      {u"DAY", 0, 2147483648.0, kRtMissing},
      {u"DAY", 0, -2147483648.0, kRtMissing},
      {u"DAY", 0, 2147483647.0, kRtMissing},  // beyond 31 December 20000
      {u"MONTH", 0, 70000000, kRtMissing},    // the overflow guard: 31 days x 70000000
      {u"MONTH", 0, 69000000, kRtMissing},    // passes the guard, lands far after 20000
      {u"WEEK", 0, 400000000, kRtMissing},
      {u"YEARV", 0, 2000000000, kRtMissing},
      {u"DAY", day(1582, 1, 1), -1, kRtMissing},
      {u"DAY", day(1582, 1, 1), 0, day(1582, 1, 1)},
      {u"MONTH", day(1582, 1, 15), -1, kRtMissing},
      {u"YEAR", 6589335, 0, day(1960, 1, 1) + 6589335 - 364},
      {u"YEAR", 6589335, 1, kRtMissing},
      {u"DAY", -138062, 0, kRtMissing},
      {u"DAY", kRtMissing, 0, kRtMissing},
      {u"DAY", 0, kRtMissing, kRtMissing},
      {u"DTDAY", -1.3e10, 0, kRtMissing},
      {u"DTHOUR", 6e11, 0, kRtMissing},
      {u"DAY", 0.9999999999999, 0, 1},  // a hair below a whole number counts as it
  });
  // The domain is changed by hand so that it contradicts the kind. Hours cannot be counted on
  // dates, and the result must be missing, not a number.
  TimeInterval hourOnDates = ivltest::parsed(u"HOUR");
  hourOnDates.domain = u'd';
  EXPECT_EQ(code(ivlIncrement(&hourOnDates, 0, 1)), ".");
  TimeInterval obsOnDates = ivltest::parsed(u"OBS");
  obsOnDates.domain = u'd';
  EXPECT_EQ(code(ivlIncrement(&obsOnDates, 0, 1)), ".");
  // A null descriptor gives a missing value as well.
  EXPECT_EQ(code(ivlIncrement(nullptr, 0, 1)), ".");
}

TEST(IntervalIncrements, Alignments) {
  rtBindHost(nullptr);
  // The same position is cut back to the last day when the target is shorter: 31 January becomes
  // 29 February, and 29 February 2000 becomes 28 February 2001. For the middle, January runs over
  // days 0 to 30, so day 15 is 16 January. Datetimes keep their time of day, as 10:00 does from 31
  // January to 29 February.
  checkSteps({
      {u"MONTH", day(1960, 1, 31), 1, day(1960, 2, 29), u'S'},
      {u"MONTH", day(1960, 1, 15), 1, day(1960, 2, 15), u'S'},
      {u"YEAR", day(2000, 2, 29), 1, day(2001, 2, 28), u'S'},
      {u"QTR", day(1960, 2, 10), 1, day(1960, 5, 10), u'S'},
      {u"MONTH", day(1960, 1, 15), 1, day(1960, 2, 29), u'E'},
      {u"MONTH", day(1960, 1, 15), 0, day(1960, 1, 16), u'M'},
      {u"DTMONTH", datetime(1960, 1, 15, 8), 0, datetime(1960, 1, 31, 23, 59, 59), u'E'},
      {u"DTMONTH", datetime(1960, 1, 31, 10), 1, datetime(1960, 2, 29, 10), u'S'},
      {u"DTDAY", datetime(1960, 1, 1, 10, 30), 2, datetime(1960, 1, 3, 10, 30), u'S'},
      {u"WEEK", day(1960, 1, 6), 1, day(1960, 1, 13), u'S'},  // Wednesday to Wednesday
      {u"WEEKDAY5", day(1960, 1, 6), 1, day(1960, 1, 13), u'S'},
      {u"YEARV", day(2020, 6, 3), 1, day(2021, 6, 9), u'S'},  // Wednesday of ISO week 23
      // Thursday of week 53: 2021 has 52 ISO weeks, so its last day.
      {u"YEARV", day(2020, 12, 31), 1, day(2022, 1, 2), u'S'},
      {u"R445MON", day(2020, 1, 26), 1, day(2020, 2, 23), u'E'},
      {u"DAY", 10, 1, 11, u'X'},  // any other character begins
  });
  // The default sub-interval is written into a caller's NONE record.
  TimeInterval sub{};
  const TimeInterval qtr = ivltest::parsed(u"QTR");
  // The start is day 31 in the first month of its quarter. The same place in the next quarter is
  // April, which has only 30 days.
  EXPECT_EQ(ivlIncrementAligned(&qtr, day(1960, 1, 31), 1, u'S', &sub), day(1960, 4, 30));
  EXPECT_EQ(sub.kind, kIvlMonth);
}

TEST(IntervalIncrements, AlignmentIntervalsAndTimeOfDay) {
  rtBindHost(nullptr);
  struct Case {
    std::u16string interval, sub;
  };
  // The alignment interval drops multiplier and shift but keeps what defines the kind, so
  // WEEKDAY67W3 still has its Friday-Saturday weekend. Quarters and years go down to months, and
  // weeks go down to days.
  const Case cases[] = {
      {u"QTR.2", u"MONTH"},     {u"DTYEAR", u"DTMONTH"},
      {u"WEEK.3", u"DAY"},      {u"WEEKV", u"DAY"},
      {u"YEARV", u"WEEKV"},     {u"R454YR", u"R454MON"},
      {u"WEEKDAY", u"WEEKDAY"}, {u"WEEKDAY67W3", u"WEEKDAY67W"},
      {u"DTHOUR2", u"DTHOUR"},  {u"TENDAY2", u"TENDAY"},
      {u"OBS4", u"OBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.interval.begin(), c.interval.end()));
    const TimeInterval d = ivltest::parsed(c.interval);
    TimeInterval sub{};
    ASSERT_EQ(ivlAlignmentInterval(&d, &sub), 0);
    EXPECT_EQ(std::u16string(sub.name, static_cast<size_t>(sub.nameLength)), c.sub);
  }
  TimeInterval odd = ivltest::parsed(u"DAY");
  // No interval has kind 33. The call must fail and also clear sub, which is filled with MONTH
  // beforehand to make that visible.
  odd.kind = 33;
  TimeInterval sub = ivltest::parsed(u"MONTH");
  EXPECT_EQ(ivlAlignmentInterval(&odd, &sub), 2);
  EXPECT_EQ(sub.kind, 0);

  // Ten hours and thirty minutes are 36000 + 1800 seconds.
  EXPECT_EQ(ivlTimeOfDay(datetime(1960, 1, 1, 10, 30)), 37800);
  // Datetimes before 1960 are negative, so a plain remainder would be negative too. The result
  // must still count up from midnight.
  EXPECT_EQ(ivlTimeOfDay(datetime(1700, 5, 5, 23, 59, 59)), 86399);
  EXPECT_EQ(ivlTimeOfDay(0), 0);
  // The value -1.2e10 seconds lies before 1 January 1582, the start of the accepted range.
  EXPECT_EQ(code(ivlTimeOfDay(-1.2e10)), ".");
  EXPECT_EQ(code(ivlTimeOfDay(kRtMissing)), ".");
}

// Names of every kind with multipliers and shifts, dates and datetimes.
std::vector<std::u16string> propertyNames() {
  // Shifts may go beyond one plain unit when there is a multiplier: YEAR2.14 starts in the
  // fourteenth month of a block of 24.
  return {u"DAY",        u"DAY3.2",    u"DTDAY",      u"WEEKDAY",   u"WEEKDAY3.2",   u"WEEKDAY67W",
          u"WEEKDAY1W4", u"DTWEEKDAY", u"WEEK",       u"WEEK2.5",   u"WEEK.2",       u"WEEKV",
          u"WEEKV3.9",   u"TENDAY",    u"TENDAY4.3",  u"SEMIMONTH", u"SEMIMONTH5.2", u"MONTH",
          u"MONTH5.4",   u"DTMONTH",   u"QTR",        u"QTR.3",     u"SEMIYEAR.4",   u"YEAR",
          u"YEAR2.14",   u"R445MON",   u"R454MON2.2", u"R544MON",   u"R445QTR",      u"R454QTR.2",
          u"R544YR",     u"R445YR.5",  u"YEARV",      u"YEARV2.60", u"DTYEARV",      u"SECOND",
          u"SECOND7.3",  u"MINUTE",    u"MINUTE45.7", u"HOUR",      u"HOUR5.2",      u"DTHOUR24",
          u"OBS",        u"OBS4.3",    u"NONE"};
}

TEST(IntervalIncrements, IncrementsAndCountsAgreeForEveryKind) {
  rtBindHost(nullptr);
  std::mt19937_64 random(19600101);
  // The longest intervals here are two years, so 60 steps move about 120 years. From 1800 to 3800
  // this stays well inside the limits, which is why a missing result below is an error.
  std::uniform_real_distribution<double> days(day(1800, 1, 1), day(3800, 1, 1));
  std::uniform_int_distribution<int> steps(-60, 60);
  for (const std::u16string& name : propertyNames()) {
    const TimeInterval d = ivltest::parsed(name);
    // Random days become seconds for datetimes. Observation numbers and NONE need no scale.
    const double scale = d.domain == u's' ? 86400.0 : d.domain == u'd' ? 1.0 : 1.0;
    int checked = 0;
    for (int trial = 0; trial < 3000; ++trial) {
      // Datetimes get extra random seconds, so they fall at any time of the day. Numbers without a
      // domain of dates run from -50000 to 49999, and the cast to a signed type comes before the
      // subtraction so that it cannot wrap.
      const double x = d.domain == u'd' || d.domain == u's'
                           ? std::floor(days(random) * scale + (scale > 1 ? random() % 86400 : 0))
                           : static_cast<double>(static_cast<int64_t>(random() % 100000) - 50000);
      const double n = steps(random);
      const double r = ivlIncrement(&d, x, n);
      ASSERT_FALSE(rtIsMissing(r))
          << "interval " << std::string(name.begin(), name.end()) << " from " << x << " by " << n;
      // The start of x's own interval holds x; the result is a start; n boundaries lie between.
      const double own = ivlIncrement(&d, x, 0);
      const double next = ivlIncrement(&d, x, 1);
      ASSERT_LE(own, x) << std::string(name.begin(), name.end()) << " at " << x;
      ASSERT_GT(next, x) << std::string(name.begin(), name.end()) << " at " << x;
      // A start must stay where it is under a step of 0. If r lay inside an interval, this would
      // move it back.
      ASSERT_EQ(ivlIncrement(&d, r, 0), r) << std::string(name.begin(), name.end()) << " " << x;
      ASSERT_EQ(ivlCountIntervals(&d, x, r), n)
          << "interval " << std::string(name.begin(), name.end()) << " from " << x << " by " << n;
      // The value just before the next start is the last one in the interval of x, so no boundary
      // lies between them.
      ASSERT_EQ(ivlCountIntervals(&d, x, next - 1), 0);
      // The same position a whole number of intervals away is also n boundaries away.
      const double same = ivlIncrementAligned(&d, x, n, u'S', nullptr);
      // The result at the same position may be missing, and then the three checks are skipped.
      // NONE is left out of them too.
      if (!rtIsMissing(same) && d.kind != kIvlNone) {
        ASSERT_EQ(ivlCountIntervals(&d, x, same), n)
            << "S-aligned " << std::string(name.begin(), name.end()) << " from " << x;
        const double end = ivlIncrementAligned(&d, x, n, u'E', nullptr);
        // The end lies in the interval that starts at r, and one unit later the next interval has
        // begun. Together the two counts fix the end exactly.
        ASSERT_EQ(ivlCountIntervals(&d, r, end), 0);
        ASSERT_EQ(ivlCountIntervals(&d, r, end + 1), 1);
      }
      ++checked;
    }
    EXPECT_EQ(checked, 3000);
  }
}

TEST(IntervalIncrements, CustomIncrementsAndCountsAgree) {
  rtBindHost(nullptr);
  ivltest::FakeService fake;
  std::mt19937 random(7);
  std::vector<double> begin, end, season;
  double at = 0;
  // The periods follow each other without gaps. If the draw gives 4, the first one is 0..4 and the
  // next begins at 5. PERIODS and CLOSED therefore agree on these rows, one with worked-out ends
  // and one with given ends.
  for (int i = 0; i < 400; ++i) {
    begin.push_back(at);
    at += 1 + random() % 40;
    end.push_back(at - 1);
    season.push_back(1 + i % 7);
  }
  fake.add(u"PERIODS", begin, {}, season);
  fake.add(u"CLOSED", begin, end, season);
  for (const std::u16string name : {u"PERIODS", u"PERIODS3.2", u"CLOSED", u"CLOSED4"}) {
    TimeInterval d{};
    ASSERT_EQ(fake.parse(name, d), 0);
    for (int trial = 0; trial < 2000; ++trial) {
      // After the loop above, at is one past the last end, so every x lies inside some row.
      const double x = std::floor(static_cast<double>(random() % static_cast<int>(at)));
      // Steps run from -20 to 19. The cast to int comes first, because 5 - 20 in the generator's
      // unsigned type would wrap to a huge number.
      const double n = static_cast<double>(static_cast<int>(random() % 40) - 20);
      const double r = ivlIncrement(&d, x, n);
      // Steps beyond the last group give a missing value too and are skipped in the same way.
      if (rtIsMissing(r)) continue;  // before the first row: .M
      ASSERT_EQ(ivlCountIntervals(&d, x, r), n)
          << std::string(name.begin(), name.end()) << " from " << x << " by " << n;
      // Also with a multiplier and a shift, the result has to be the begin of a whole group and
      // not just of one of its rows.
      ASSERT_EQ(ivlIncrement(&d, r, 0), r);
    }
  }
}

}  // namespace
