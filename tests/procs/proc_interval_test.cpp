// The procedures' interval descriptor: names, kind codes and default formats as the
// procedures know them, the counting and advancing cases worked out by hand from the calendar
// (day 0 is 1 January 1960, a Friday), and agreement with the engines' interval library over
// random dates for every interval name both know.
#include "procs/common/proc_interval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "interval/counting.h"
#include "interval/increments.h"
#include "interval/name_parser.h"
#include "runtime/missing.h"

namespace {

using procs::ProcInterval;

// The -1 goes in place of a length, with null-terminated text. A gtest ASSERT cannot be used in a
// function that returns a value, so a failed parse is recorded here and the calling test carries
// on with the descriptor as it is.
ProcInterval parsed(const char* text) {
  ProcInterval interval{};
  EXPECT_EQ(procs::ucpParseInterval(text, -1, &interval), 0) << text;
  return interval;
}

TEST(ProcIntervalTest, NamesKindsShiftsAndStatuses) {
  // The shift is held from zero: MONTH3.2 gives 1 and QTR.3 gives 2. The written shift may not
  // exceed the months in one interval, so MONTH3.4 (three months) and YEAR2.25 (24 months) end
  // with status 2.
  struct Case {
    const char* text;
    int32_t status;
    char domain;
    int kind, multiplier, shift;
  } cases[] = {
      {"QTR", 0, 'd', 50, 1, 0},
      {"QTRS", 0, 'd', 50, 1, 0},
      {"QUARTERLY", 0, 'd', 50, 1, 0},
      {"QUART", 103, 0, 0, 0, 0},
      {"DTMONTH", 0, 's', 45, 1, 0},
      {"MONTH", 0, 'd', 45, 1, 0},
      {"HOUR", 0, 's', 20, 1, 0},
      {"THOUR", 0, 's', 20, 1, 0},
      {"TENDAY", 0, 'd', 35, 1, 0},
      {"MONTH3.2", 0, 'd', 45, 3, 1},
      {"MONTH3.4", 2, 0, 0, 0, 0},
      {"QTR.3", 0, 'd', 50, 1, 2},
      {"YEAR2.25", 2, 0, 0, 0, 0},
      {"5", 0, 'o', 1, 5, 0},
      {"5.2", 2, 0, 0, 0, 0},
      {"R445QTR", 0, 'd', 51, 1, 0},
      {"445QTR", 103, 0, 0, 0, 0},
      {"NONE2", 103, 0, 0, 0, 0},
      {"WEEKDAY1234567W", 102, 0, 0, 0, 0},
      {"MONTHW", 102, 0, 0, 0, 0},
      {"ABCDEFGHIJKLMNOPQRSTUV", 101, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ProcInterval interval{};
    // A wrong status ends the whole test at this row, so neither the later rows nor the checks
    // after the loop run.
    ASSERT_EQ(procs::ucpParseInterval(c.text, -1, &interval), c.status) << c.text;
    if (c.status != 0) continue;
    EXPECT_EQ(interval.domain, c.domain) << c.text;
    EXPECT_EQ(interval.kind, c.kind) << c.text;
    EXPECT_EQ(interval.multiplier, c.multiplier) << c.text;
    EXPECT_EQ(interval.shift, c.shift) << c.text;
    // The name keeps the text as written, multiplier and shift included, and is read by its length
    // rather than up to a terminator.
    EXPECT_EQ(std::string(interval.name, interval.nameLength), c.text);
  }
  // The digits before W are the weekend days, with 1 for Sunday at index 0. WEEKDAY1W therefore
  // leaves six workdays, Saturday among them.
  const ProcInterval weekday1 = parsed("WEEKDAY1W");
  EXPECT_EQ(weekday1.workdays, 6);
  EXPECT_EQ(weekday1.weekend[0], 1);
  EXPECT_EQ(weekday1.weekend[6], 0);
  // Without digits the weekend is Saturday and Sunday, the same as writing 17.
  const ProcInterval plain = parsed("WEEKDAY"), written = parsed("WEEKDAY17W");
  EXPECT_EQ(std::memcmp(plain.weekend, written.weekend, 7), 0);
  EXPECT_EQ(plain.workdays, written.workdays);
  EXPECT_EQ(procs::ucpIntervalKindFromName("QUARTERLY", -1), 50);
  EXPECT_EQ(procs::ucpIntervalKindFromName("QUART", -1), -1);
  EXPECT_EQ(procs::ucpIntervalKindFromName("month", -1), -1);  // upper case only
}

TEST(ProcIntervalTest, DefaultFormats) {
  struct Case {
    const char* text;
    const char* format;
    int width, narrow;
  } cases[] = {{"MONTH", "MONYY", 7, 5},     {"DTMONTH", "DTMONYY", 7, 5}, {"QTR", "YYQC", 6, 4},
               {"QTR.2", "MONYY", 7, 5},     {"YEAR", "YEAR", 4, 2},       {"DAY", "DATE", 9, 7},
               {"WEEK", "WEEKDATX", 17, 15}, {"HOUR", "DATETIME", 10, 10}, {"OBS", "F", 6, 4}};
  // A shift can change the format: QTR gets YYQC, but QTR.2 no longer follows calendar quarters
  // and gets MONYY, as MONTH does.
  for (const Case& c : cases) {
    const ProcInterval interval = parsed(c.text);
    char name[32] = {};
    int16_t length = 0, width = 0, narrow = 0;
    procs::ucpIntervalFormat(&interval, name, &length, &width, &narrow);
    EXPECT_EQ(std::string(name, length), c.format) << c.text;
    EXPECT_EQ(width, c.width) << c.text;
    EXPECT_EQ(narrow, c.narrow) << c.text;
  }
  char name[32] = {};
  int16_t length = 0, width = 0, narrow = 0;
  // A null interval is accepted and still yields a format name.
  procs::ucpIntervalFormat(nullptr, name, &length, &width, &narrow);
  EXPECT_EQ(std::string(name, length), "D");
}

TEST(ProcIntervalTest, CountingAndAdvancingByHand) {
  // Days: 1960-01-02 = 1 (Saturday), 01-03 = 2, 01-04 = 3, 01-31 = 30, 02-01 = 31,
  // 02-15 = 45, 02-29 = 59, 03-01 = 60, 03-15 = 74, 04-01 = 91, 1961-06-01 = 517.
  const ProcInterval month = parsed("MONTH"), day = parsed("DAY"), year = parsed("YEAR"),
                     week = parsed("WEEK"), weekv = parsed("WEEKV"), weekday = parsed("WEEKDAY"),
                     year2 = parsed("YEAR2");
  // Counts are of interval boundaries crossed, not of elapsed time: 31 January to 1 February is
  // one month but no year.
  EXPECT_EQ(procs::zintck2(&month, 30, 31), 1);
  EXPECT_EQ(procs::zintck2(&day, 30, 31), 1);
  EXPECT_EQ(procs::zintck2(&year, 30, 31), 0);
  // Saturday to Sunday crosses a WEEK boundary, as those weeks begin on Sunday, but not a WEEKV
  // one.
  EXPECT_EQ(procs::zintck2(&week, 1, 2), 1);
  EXPECT_EQ(procs::zintck2(&weekv, 1, 2), 0);
  // Friday to Monday is one step, because Saturday and Sunday belong to Friday's interval; hence
  // the 0 between them below.
  EXPECT_EQ(procs::zintck2(&weekday, 0, 3), 1);
  EXPECT_EQ(procs::zintck2(&weekday, 1, 2), 0);
  // Advancing returns the first day of the target interval, so 15 March plus one month is 1 April,
  // and a step of 0 goes back to 1 March.
  EXPECT_EQ(procs::zintnx2(&month, 74, 1), 91);
  EXPECT_EQ(procs::zintnx2(&month, 74, 0), 60);
  // YEAR2 blocks pair 1960 with 1961, so 1 June 1961 falls back to day 0.
  EXPECT_EQ(procs::zintnx2(&year2, 517, 0), 0);
  // The step is 2 to the power 31, one past the largest signed 32-bit value; it must give missing,
  // not wrap around.
  EXPECT_TRUE(rtIsMissing(procs::zintnx2(&day, 5, 2147483648.0)));
  EXPECT_TRUE(rtIsMissing(procs::zintnx2(&day, 5, kRtMissing)));
  EXPECT_TRUE(rtIsMissing(procs::zintck2(&month, -138062, 0)));
  EXPECT_TRUE(
      rtIsMissing(procs::zintck2(&month, rtMissingWithCode(kRtMissingCodeLetterA - 12), 0)));
  // February 1960 runs from day 31 to day 59. Same-day alignment has no 31st to land on and stops
  // at the 29th, and the middle is (31 + 59) / 2 = 45.
  EXPECT_EQ(procs::ucpIntervalShift(&month, 30, 1, 'S'), 59);
  EXPECT_EQ(procs::ucpIntervalShift(&month, 30, 1, 'E'), 59);
  EXPECT_EQ(procs::ucpIntervalShift(&month, 30, 1, 'M'), 45);
  EXPECT_EQ(procs::ucpIntervalShift(&month, 30, 1, 'B'), 31);
}

TEST(ProcIntervalTest, AgreesWithTheEnginesLibraryOverRandomDates) {
  const char* names[] = {"DAY",       "DAY3.2", "WEEK",      "WEEK2.3",  "WEEKV",    "WEEKDAY",
                         "WEEKDAY1W", "TENDAY", "SEMIMONTH", "MONTH",    "MONTH3.2", "R445MON",
                         "R454QTR",   "QTR",    "QTR.2",     "SEMIYEAR", "YEAR",     "YEAR2.7",
                         "R544YR",    "YEARV",  "OBS",       "OBS4",     "DTHOUR",   "DTMINUTE15",
                         "DTSECOND",  "DTDAY",  "DTMONTH",   "HOUR2.2"};
  // The fixed seed makes a failing date come up again on the next run with the same standard
  // library.
  std::mt19937_64 random(20260101);
  // Forty steps of two years are about 29,220 days, so even the earliest start stays later than
  // day -138062, which gives missing above.
  std::uniform_int_distribution<int64_t> days(-100000, 60000), steps(-40, 40);
  for (const char* name : names) {
    const ProcInterval interval = parsed(name);
    TimeInterval engine{};
    // Widening char by char is right only because these names are plain ASCII.
    const std::u16string wide(name, name + std::strlen(name));
    ASSERT_EQ(ivlParseName(wide.c_str(), -1, &engine), 0) << name;
    // Intervals of domain 's' count in seconds, so the drawn days become midnights; OBS intervals
    // take the numbers unscaled.
    const double scale = interval.domain == 's' ? 86400.0 : 1.0;
    for (int k = 0; k < 300; ++k) {
      const double a = static_cast<double>(days(random)) * scale;
      // Drawn independently of the start, the end often precedes it, so backward counts are
      // compared too.
      const double b = static_cast<double>(days(random)) * scale;
      const double n = static_cast<double>(steps(random));
      EXPECT_EQ(procs::zintck2(&interval, a, b), ivlCountIntervals(&engine, a, b)) << name;
      EXPECT_EQ(procs::zintnx2(&interval, a, n), ivlIncrement(&engine, a, n)) << name;
      for (char alignment : {'B', 'M', 'E', 'S'})
        EXPECT_EQ(procs::ucpIntervalShift(&interval, a, n, alignment),
                  ivlIncrementAligned(&engine, a, n, alignment, nullptr))
            << name << " " << alignment;
    }
  }
}

}  // namespace
