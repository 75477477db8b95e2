// Calendar arithmetic: the fixed points and edge cases of the calendar, the two-digit-year rule
// through the host setting, Julian dates, Sunday and retail weeks; day numbers, weekdays and
// ISO 8601 weeks checked against Python's datetime (tests/data/interval/calendar_reference.csv,
// made by scripts/gen_calendar_reference.py) from 1582 to 3999; and the month-day-year
// conversion round-tripped over every valid day.
#include "interval/calendar.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "host/host_fixture.h"
#include "interval_test_util.h"

namespace {

using ivltest::day;

TEST(IntervalCalendar, FixedPointsOfTheCalendar) {
  rtBindHost(nullptr);
  EXPECT_EQ(ivlMdyToDate(1, 1, 1582), -138061);
  EXPECT_EQ(ivlMdyToDate(1, 1, 1960), 0);
  EXPECT_EQ(ivlMdyToDate(12, 31, 20000), 6589335);
  // 4000 is not a leap year here: 28 February and 1 March are consecutive days.
  EXPECT_EQ(ivlMdyToDate(3, 1, 4000) - ivlMdyToDate(2, 28, 4000), 1);
  EXPECT_EQ(ivlMdyToDate(3, 1, 2000) - ivlMdyToDate(2, 28, 2000), 2);
  EXPECT_FALSE(ivlIsLeapYear(4000));
  EXPECT_FALSE(ivlIsLeapYear(8000));
  EXPECT_TRUE(ivlIsLeapYear(4400));
  EXPECT_TRUE(ivlIsGregorianLeapYear(4000));

  EXPECT_EQ(ivlWeekday(0), 6);        // Friday 1 January 1960
  EXPECT_EQ(ivlWeekday(-138061), 6);  // Friday 1 January 1582 (proleptic Gregorian)
  EXPECT_TRUE(rtIsMissing(ivlWeekday(-138062)));
  EXPECT_TRUE(rtIsMissing(ivlWeekday(6589336)));
  EXPECT_TRUE(rtIsMissing(ivlWeekday(kRtMissing)));
  EXPECT_EQ(ivlYearOf(6589335), 20000);
  EXPECT_TRUE(rtIsMissing(ivlYearOf(-138062)));
}

// Every valid day converts to month, day and year and back, the parts are a valid date, the
// weekday runs 1..7 in turn, and the year starts where ivlMdyToDate puts them.
TEST(IntervalCalendar, MonthsOutsideTheYearCarryIntoIt) {
  // Month 13 is January of the next year and month 0 December of the year before; the month
  // table is never read out of range.
  EXPECT_EQ(ivlDayFromYmd(2023, 13, 5), ivlDayFromYmd(2024, 1, 5));
  EXPECT_EQ(ivlDayFromYmd(2023, 0, 31), ivlDayFromYmd(2022, 12, 31));
  EXPECT_EQ(ivlDayFromYmd(2023, -11, 1), ivlDayFromYmd(2022, 1, 1));
  EXPECT_EQ(ivlDayFromYmd(2024, 3, 0), ivlDayFromYmd(2024, 2, 29));  // day 0: the day before
}

TEST(IntervalCalendar, EveryValidDayRoundTrips) {
  rtBindHost(nullptr);
  int32_t previousMonth = 12, previousDay = 31, previousYear = 1581;
  for (int32_t d = kIvlFirstDay; d <= kIvlLastDay; ++d) {
    int32_t m = 0, dd = 0, y = 0;
    ASSERT_EQ(ivlDateToMdy(&m, &dd, &y, d), 0);
    ASSERT_EQ(ivlDayFromYmd(y, m, dd), d) << y << "-" << m << "-" << dd;
    // The next day of the calendar follows the previous one.
    const bool sameMonth = m == previousMonth && y == previousYear && dd == previousDay + 1;
    const bool nextMonth = dd == 1 && ((m == previousMonth + 1 && y == previousYear) ||
                                       (m == 1 && previousMonth == 12 && y == previousYear + 1));
    ASSERT_TRUE(sameMonth || nextMonth) << y << "-" << m << "-" << dd;
    previousMonth = m, previousDay = dd, previousYear = y;
    if (d % 997 == 0) {
      ASSERT_EQ(ivlWeekday(d), (d % 7 + 7 + 5) % 7 + 1);
    }
  }
  EXPECT_EQ(previousYear, 20000);
  EXPECT_EQ(ivlDateToMdy(nullptr, nullptr, nullptr, kIvlLastDay + 1), -1);
}

// Day numbers, weekdays and ISO weeks from Python's datetime.
TEST(IntervalCalendar, AgreesWithPythonDatetimeFrom1582To3999) {
  rtBindHost(nullptr);
  std::ifstream in(std::string(TM_TEST_DATA_DIR) + "/interval/calendar_reference.csv");
  ASSERT_TRUE(in.good());
  std::string line;
  std::getline(in, line);  // header
  int rows = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    int32_t values[8];
    char comma = 0;
    fields >> values[0];
    for (int i = 1; i < 8; ++i) fields >> comma >> values[i];
    const int32_t d = values[0];
    SCOPED_TRACE(line);
    int32_t m = 0, dd = 0, y = 0;
    ASSERT_EQ(ivlDateToMdy(&m, &dd, &y, d), 0);
    EXPECT_EQ(y, values[1]);
    EXPECT_EQ(m, values[2]);
    EXPECT_EQ(dd, values[3]);
    EXPECT_EQ(ivlMdyToDate(values[2], values[3], values[1]), d);
    EXPECT_EQ(ivlWeekday(d), values[4]);
    int32_t weekYear = 0, week = 0, weekday = 0;
    ASSERT_EQ(ivlWeekOfDate(d, u'V', &weekYear, &week, &weekday), 0);
    EXPECT_EQ(weekYear, values[5]);
    EXPECT_EQ(week, values[6]);
    EXPECT_EQ(weekday, values[7]);
    EXPECT_EQ(ivlDateFromIsoWeek(weekYear, week, weekday), d);
    ++rows;
  }
  EXPECT_GT(rows, 18000);
}

TEST(IntervalCalendar, WeeksAndRetailMonths) {
  rtBindHost(nullptr);
  int32_t weekYear = 0, week = 0, weekday = 0;
  ASSERT_EQ(ivlWeekOfDate(0, u'V', &weekYear, &week, &weekday), 0);
  EXPECT_EQ(weekYear, 1959);
  EXPECT_EQ(week, 53);
  EXPECT_EQ(weekday, 5);
  ASSERT_EQ(ivlWeekOfDate(3, u'V', &weekYear, &week, &weekday), 0);
  EXPECT_EQ(weekYear, 1960);
  EXPECT_EQ(week, 1);
  EXPECT_EQ(weekday, 1);
  EXPECT_EQ(ivlWeekOfDate(3, u'U', &weekYear, &week, &weekday), -1);

  EXPECT_EQ(ivlDateFromIsoWeek(2020, 1, 1), day(2019, 12, 30));
  EXPECT_EQ(ivlDateFromWeek(2020, 1, 1), day(2019, 12, 29));
  EXPECT_TRUE(rtIsMissing(ivlDateFromWeek(2020, 0, 1)));
  EXPECT_TRUE(rtIsMissing(ivlDateFromWeek(2020, 1, 8)));
  // Sunday weeks: 2020's week 1 starts 29 December 2019 and 2021's on 3 January 2021, so 2020
  // has 53 of them; 2019's week 1 starts 30 December 2018 and 2019 has 52.
  EXPECT_EQ(ivlDateFromWeek(2020, 53, 1), day(2020, 12, 27));
  EXPECT_TRUE(rtIsMissing(ivlDateFromWeek(2019, 53, 1)));

  // Retail months of 2020 (ISO week 1 starts Monday 30 December 2019).
  int32_t month = 0, dom = 0, year = 0;
  ASSERT_EQ(ivlDateParts(&month, &dom, &year, static_cast<int32_t>(day(2020, 1, 27)), 445), 0);
  EXPECT_EQ(month, 2);  // ISO week 5
  EXPECT_EQ(dom, 1);
  EXPECT_EQ(year, 2020);
  ASSERT_EQ(ivlDateParts(&month, &dom, &year, static_cast<int32_t>(day(2021, 1, 3)), 445), 0);
  EXPECT_EQ(month, 12);  // ISO week 53 of 2020, a Sunday
  EXPECT_EQ(dom, 42);
  EXPECT_EQ(year, 2020);
  ASSERT_EQ(ivlDateParts(&month, &dom, &year, static_cast<int32_t>(day(2020, 2, 3)), 544), 0);
  EXPECT_EQ(month, 2);  // ISO week 6 is the first week of the second 5-4-4 month
  EXPECT_EQ(dom, 1);
  year = 0;
  EXPECT_EQ(ivlDateParts(&month, &dom, &year, 0, 446), -2);
  EXPECT_EQ(year, 1960);
  EXPECT_EQ(ivlDateParts(&month, &dom, &year, kIvlLastDay + 1, 0), -1);
}

TEST(IntervalCalendar, JulianDates) {
  rtBindHost(nullptr);
  struct JulianCase {
    int32_t year, month, dayOfMonth;
    double julian;  // 0: missing
  };
  const JulianCase cases[] = {
      {1999, 2, 29, 0},          {2000, 2, 29, 2000060},  {1581, 12, 31, 0}, {1582, 1, 1, 1582001},
      {20000, 12, 31, 20000365}, {20001, 1, 1, 0},        {2000, 13, 1, 0},  {2000, 4, 31, 0},
      {4000, 2, 29, 0},          {4000, 12, 31, 4000365},
  };
  for (const JulianCase& c : cases) {
    const double j = ivlJulianFromMdy(c.year, c.month, c.dayOfMonth);
    if (c.julian == 0)
      EXPECT_TRUE(rtIsMissing(j)) << c.year << "-" << c.month << "-" << c.dayOfMonth;
    else
      EXPECT_EQ(j, c.julian);
  }
  EXPECT_EQ(ivlDateFromJulian(1960001), 0);
  EXPECT_EQ(ivlDateFromJulian(1960366), 365);
  EXPECT_EQ(ivlDateFromJulian(1961000), 365);  // day 0: 31 December of the year before
  EXPECT_TRUE(rtIsMissing(ivlDateFromJulian(1960367)));
  EXPECT_TRUE(rtIsMissing(ivlDateFromJulian(1961366)));
  EXPECT_TRUE(rtIsMissing(ivlDateFromJulian(1500001)));
  EXPECT_TRUE(rtIsMissing(ivlDateFromJulian(0)));
  EXPECT_TRUE(rtIsMissing(ivlDateFromJulian(kRtMissing)));
  double y = 0, m = 0, d = 0;
  ivlJulianToYmd(&y, &m, &d, 2000060);
  EXPECT_EQ(y, 2000);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(d, 29);
  ivlJulianToYmd(&y, &m, &d, 1999366);
  EXPECT_TRUE(rtIsMissing(y) && rtIsMissing(m) && rtIsMissing(d));
  EXPECT_EQ(ivlJulianFromDate(0), 1960001);
  EXPECT_EQ(ivlJulianFromDate(day(2000, 12, 31)), 2000366);
  EXPECT_TRUE(rtIsMissing(ivlJulianFromDate(kIvlLastDay + 1)));
  EXPECT_EQ(ivlMissingCode(ivlJulianFromDate(rtMissingFromChar(u'A'))), u'A');
  EXPECT_EQ(ivlMdyToDateChecked(2, 29, 2000), day(2000, 2, 29));
  EXPECT_TRUE(rtIsMissing(ivlMdyToDateChecked(2, 30, 2000)));
}

class IntervalYearCutoff : public HostTest {};

TEST_F(IntervalYearCutoff, TwoDigitYearsFollowTheHostSetting) {
  // No setting: ivlMdyToDate falls back to 1926, the Julian functions to 1950.
  EXPECT_EQ(ivlMdyToDate(1, 1, 30), day(1930, 1, 1));
  EXPECT_EQ(ivlJulianFromMdy(30, 1, 1), 2030001);
  EXPECT_EQ(ivlDateFromIsoWeek(20, 1, 1), day(2019, 12, 30));  // 20 -> 2020 with 1926

  host_->setInteger(u"VX_NAME_YEARCUTOFF", 1950);
  EXPECT_EQ(ivlMdyToDate(1, 1, 49), day(2049, 1, 1));
  EXPECT_EQ(ivlMdyToDate(1, 1, 50), day(1950, 1, 1));
  EXPECT_EQ(ivlMdyToDate(1, 1, 0), day(2000, 1, 1));
  EXPECT_EQ(ivlJulianFromMdy(99, 12, 31), 1999365);
  EXPECT_EQ(ivlDateFromJulian(49001), day(2049, 1, 1));

  // The setting is read at every use.
  host_->setText(u"VX_NAME_YEARCUTOFF", u"1900");
  EXPECT_EQ(ivlMdyToDate(1, 1, 49), day(1949, 1, 1));
  EXPECT_EQ(ivlApplyYearCutoff(5, 1995), 2005);
  EXPECT_EQ(ivlApplyYearCutoff(2024, 1995), 2024);
}

}  // namespace
