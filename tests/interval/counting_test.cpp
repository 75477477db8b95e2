// Interval counting: boundaries of every kind, shifts, the WEEKDAY workday index, flooring of
// fractional arguments and the undefined cases.
#include "interval/counting.h"

#include <gtest/gtest.h>

#include <string>

#include "interval_test_util.h"

namespace {

using ivltest::code;
using ivltest::datetime;
using ivltest::day;

TEST(IntervalCounting, BoundariesOfEachKind) {
  rtBindHost(nullptr);
  struct Case {
    std::u16string interval;
    double from, to;
    double count;  // kRtMissing: ".", compared by code
  };
  const Case cases[] = {
      {u"MONTH", 30, 31, 1},  // 31 January to 1 February 1960
      {u"MONTH", 31, 30, -1},
      {u"MONTH", 30, 30, 0},
      {u"WEEK", 1, 2, 1},  // Saturday 2 to Sunday 3 January 1960
      {u"WEEKV", 1, 2, 0},
      {u"WEEKV", 2, 3, 1},  // to Monday 4 January
      {u"WEEK.2", 2, 3, 1},
      {u"WEEKDAY", 0, 3, 1},  // Friday to Monday
      {u"WEEKDAY", 1, 2, 0},  // Saturday and Sunday count as Friday
      {u"WEEKDAY", 0, 7, 5},
      {u"WEEKDAY67W", 0, 1, 0},  // Friday and Saturday weekend: both count as Thursday
      {u"WEEKDAY67W", 0, 2, 1},  // and Sunday is a workday
      {u"WEEKDAY2", 0, 7, 2},    // blocks start on workdays 2 and 4 after Friday
      {u"TENDAY", day(1960, 3, 10), day(1960, 3, 11), 1},
      {u"TENDAY", day(1960, 3, 20), day(1960, 3, 21), 1},
      {u"TENDAY", day(1960, 3, 21), day(1960, 3, 31), 0},
      {u"SEMIMONTH", day(1960, 3, 15), day(1960, 3, 16), 1},
      {u"QTR.2", day(1960, 1, 31), day(1960, 2, 1), 1},  // quarters start in February
      {u"QTR.2", day(1960, 4, 30), day(1960, 5, 1), 1},
      {u"QTR.2", day(1960, 3, 31), day(1960, 4, 1), 0},
      {u"YEAR", day(1960, 12, 31), day(1961, 1, 1), 1},
      {u"HOUR2.2", datetime(1960, 1, 1, 0, 59), datetime(1960, 1, 1, 1, 0), 1},  // odd hours
      {u"HOUR2.2", datetime(1960, 1, 1, 1, 0), datetime(1960, 1, 1, 2, 0), 0},
      {u"DTDAY", datetime(1960, 1, 1, 23, 59, 59), datetime(1960, 1, 2), 1},
      {u"DAY", 0.9, 1.1, 1},
      {u"DAY3", 0, 6, 2},
      {u"R445MON", day(2020, 1, 26), day(2020, 1, 27), 1},  // ISO week 5 starts month 2
      {u"R544MON", day(2020, 1, 27), day(2020, 2, 2), 0},   // still month 1 (5 weeks)
      {u"R445YR", day(2020, 12, 27), day(2021, 1, 4), 1},
      {u"YEARV", day(2020, 12, 21), day(2020, 12, 28), 0},  // ISO weeks 52 and 53
      {u"YEARV", day(2020, 12, 28), day(2021, 1, 4), 1},
      {u"OBS", 3, 7, 4},
      {u"OBS3", 2, 3, 1},
      {u"NONE", 3, 7, 4},
      {u"DAY", -138062, 0, kRtMissing},
      {u"DAY", 0, 6589336, kRtMissing},
      {u"DAY", kRtMissing, 0, kRtMissing},
      {u"DAY", 0, 1e200, kRtMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.interval.begin(), c.interval.end()) + " " + std::to_string(c.from) +
                 " " + std::to_string(c.to));
    const TimeInterval d = ivltest::parsed(c.interval);
    const double n = ivlCountIntervals(&d, c.from, c.to);
    if (rtIsMissing(c.count))
      EXPECT_EQ(code(n), ".");
    else
      EXPECT_EQ(n, c.count);
  }
}

TEST(IntervalCounting, DomainsThatDoNotFit) {
  rtBindHost(nullptr);
  TimeInterval obsAsDates = ivltest::parsed(u"OBS");
  obsAsDates.domain = u'd';
  EXPECT_EQ(code(ivlCountIntervals(&obsAsDates, 0, 5)), ".");
  TimeInterval hourAsDays = ivltest::parsed(u"HOUR");
  hourAsDays.domain = u'd';  // a time kind on day values counts the hours between the days
  EXPECT_EQ(ivlCountIntervals(&hourAsDays, 0, 2), 48);
  TimeInterval dayInObs = ivltest::parsed(u"DAY");
  dayInObs.domain = u'o';
  EXPECT_EQ(code(ivlCountIntervals(&dayInObs, 0, 5)), ".");
  TimeInterval unknown = ivltest::parsed(u"DAY");
  unknown.kind = 33;
  EXPECT_EQ(code(ivlCountIntervals(&unknown, 0, 5)), ".");
  EXPECT_EQ(code(ivlCountIntervals(nullptr, 0, 5)), ".");
  // A custom interval without a service cannot be counted.
  TimeInterval custom{};
  custom.kind = kIvlCustom;
  custom.multiplier = 1;
  EXPECT_EQ(code(ivlCountIntervals(&custom, 0, 5)), ".");
}

}  // namespace
