// Interval inference and interval names: the intervals inferred from pairs of dates and
// datetimes, the statuses, names written from descriptors and kind names; and for many
// intervals, that the interval inferred from two consecutive starts steps between them.
#include "interval/inference.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "interval/increments.h"
#include "interval_test_util.h"

namespace {

using ivltest::datetime;
using ivltest::day;

std::u16string inferredName(double a, double b, char16_t domain, int32_t* status = nullptr) {
  TimeInterval d{};
  const int32_t s = ivlInferInterval(a, b, domain, &d, nullptr);
  if (status != nullptr) *status = s;
  if (s != 0) return u"";
  return std::u16string(d.name, static_cast<size_t>(d.nameLength));
}

TEST(IntervalInference, IntervalsOfPairsOfDates) {
  rtBindHost(nullptr);
  struct Case {
    double a, b;
    char16_t domain;
    std::u16string name;
  };
  const Case cases[] = {
      {day(1960, 3, 1), day(1960, 3, 2), u'd', u"DAY"},
      {0, 3, u'd', u"WEEKDAY"},  // Friday to Monday
      {2, 9, u'd', u"WEEK"},     // two Sundays
      {3, 10, u'd', u"WEEK.2"},  // Monday to Monday
      {1, 4, u'd', u"DAY3.2"},   // Saturday to Tuesday
      {day(1960, 1, 1), day(1960, 4, 1), u'd', u"QTR"},
      {day(1960, 2, 1), day(1960, 5, 1), u'd', u"QTR.2"},
      {day(1960, 1, 15), day(1960, 4, 15), u'd', u"QTR"},
      {day(1960, 1, 31), day(1960, 3, 31), u'd', u"MONTH2"},
      {day(1960, 1, 1), day(1961, 1, 1), u'd', u"YEAR"},
      {day(1960, 7, 1), day(1961, 7, 1), u'd', u"YEAR.7"},
      {day(1960, 1, 1), day(1960, 7, 1), u'd', u"SEMIYEAR"},
      {day(1960, 1, 1), day(1960, 1, 16), u'd', u"SEMIMONTH"},
      {day(1960, 1, 11), day(1960, 1, 21), u'd', u"TENDAY"},
      {day(1960, 1, 1), day(1960, 2, 1), u'd', u"MONTH"},
      {datetime(1960, 1, 1, 10), datetime(1960, 1, 1, 11), u's', u"DTHOUR"},
      {datetime(1960, 1, 1, 10, 30), datetime(1960, 1, 2, 10, 30), u's', u"DTDAY"},
      {datetime(1960, 1, 1, 10, 0), datetime(1960, 1, 1, 10, 15), u's', u"DTMINUTE15"},
      {datetime(1960, 1, 1, 0, 0, 5), datetime(1960, 1, 1, 0, 0, 7), u's', u"DTSECOND2.2"},
      {datetime(1960, 1, 1), datetime(1960, 2, 1), u's', u"DTMONTH"},
      {4, 7, u'o', u"OBS3.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    int32_t status = -1;
    EXPECT_EQ(inferredName(c.a, c.b, c.domain, &status), c.name);
    EXPECT_EQ(status, 0);
  }
}

TEST(IntervalInference, YearsOfWeeksAndFailures) {
  rtBindHost(nullptr);
  // Two Sundays 364 days apart that are not month-aligned: the inferred interval steps between
  // them.
  TimeInterval d{};
  ASSERT_EQ(ivlInferInterval(2, 366, u'd', &d, nullptr), 0);
  EXPECT_EQ(ivlIncrementAligned(&d, 2, 1, u'S', nullptr), 366);

  EXPECT_EQ(ivlInferInterval(5, 5, u'd', &d, nullptr), 3);
  EXPECT_EQ(ivlInferInterval(5.5, 5.9, u'd', &d, nullptr), 3);
  EXPECT_EQ(ivlInferInterval(kRtMissing, 5, u'd', &d, nullptr), 2);
  EXPECT_EQ(d.kind, 0);
  EXPECT_EQ(ivlInferInterval(0, 5, u'u', &d, nullptr), 1);
  EXPECT_EQ(d.domain, u'u');
  EXPECT_EQ(d.kind, kIvlNone);
  EXPECT_EQ(d.multiplier, 1);
  EXPECT_EQ(ivlInferInterval(-200000, 5, u'd', &d, nullptr), 1);  // before 1582
}

TEST(IntervalInference, InfoHoldsTheCycleAndFormat) {
  rtBindHost(nullptr);
  TimeInterval d{};
  IntervalInfo info{};
  ASSERT_EQ(ivlInferInterval(day(1960, 1, 1), day(1960, 2, 1), u'd', &d, &info), 0);
  EXPECT_EQ(info.seasonLength, 12);
  EXPECT_EQ(info.cycle.kind, kIvlYear);
  EXPECT_EQ(std::u16string(info.formatName, static_cast<size_t>(info.formatNameLength)), u"MONYY");
  EXPECT_EQ(info.formatWidth, 7);
}

TEST(IntervalNames, FormatAndKindNames) {
  rtBindHost(nullptr);
  struct Case {
    std::u16string parsed, written;
  };
  const Case cases[] = {
      {u"WEEKDAY", u"WEEKDAY17W"},
      {u"WEEK", u"WEEK1."},
      {u"DTWEEK.3", u"DTWEEK.3"},
      {u"MONTH", u"MONTH"},
      {u"DTMONTH2.2", u"DTMONTH2.2"},
      {u"MONTH2", u"MONTH2."},
      {u"HOUR", u"HOUR"},
      {u"DTHOUR3", u"HOUR3."},
      {u"R445YR", u"R445YR"},
      {u"6", u"OBS6."},
      {u"NONE", u"NONE"},
      // Where the full form would pass the 21 characters a name may have, what the parser
      // takes as the default is left off (the point after a multiplier, the weekend "17W").
      {u"WEEKDAY125436W5555555", u"WEEKDAY123456W5555555"},
      // A datetime name at the limit keeps its domain with the one-letter prefix.
      {u"tWEEKDAY112541755.554", u"TWEEKDAY112541755.554"},
      {u"WEEKDAY125417.55555", u"WEEKDAY125417.55555"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.parsed.begin(), c.parsed.end()));
    const TimeInterval d = ivltest::parsed(c.parsed);
    char16_t text[22];
    int32_t capacity = 22;
    ASSERT_EQ(ivlFormatName(text, &capacity, &d), 0);
    EXPECT_EQ(std::u16string(text, static_cast<size_t>(capacity)), c.written);
    EXPECT_EQ(text[capacity], 0);
    TimeInterval back{};
    EXPECT_EQ(ivlParseName(text, capacity, &back), 0);
    EXPECT_EQ(back.multiplier, d.multiplier);
    EXPECT_EQ(back.shift, d.shift);
    EXPECT_EQ(back.domain, d.domain);
  }
  const TimeInterval weekday = ivltest::parsed(u"WEEKDAY");
  char16_t text[22];
  int32_t capacity = 10;  // "WEEKDAY17W" has 10 characters: no room for the zero
  EXPECT_EQ(ivlFormatName(text, &capacity, &weekday), 101);
  capacity = 22;
  EXPECT_EQ(ivlFormatName(nullptr, &capacity, &weekday), 1001);
  TimeInterval custom{};
  custom.kind = kIvlCustom;
  EXPECT_EQ(ivlFormatName(text, &capacity, &custom), -1);

  TimeInterval d{};
  d.kind = 45;
  EXPECT_EQ(ivlKindName(61, &d), 1);
  EXPECT_EQ(d.kind, 0);
  EXPECT_EQ(d.domain, 0);
  EXPECT_EQ(ivlKindName(65, &d), 1);
  EXPECT_EQ(ivlKindName(12, &d), 1);
  EXPECT_EQ(ivlKindName(64, &d), 0);
  EXPECT_EQ(d.kind, kIvlYearV);
  EXPECT_EQ(d.multiplier, 1);
}

// For each interval and random dates: the interval inferred from two consecutive starts steps
// from the first to the second.
TEST(IntervalInference, InferredIntervalsStepBetweenConsecutiveStarts) {
  rtBindHost(nullptr);
  const std::u16string names[] = {
      u"DAY",       u"DAY4",       u"WEEK",  u"WEEK.4",     u"WEEKDAY", u"TENDAY", u"SEMIMONTH",
      u"MONTH",     u"MONTH3.2",   u"QTR.3", u"SEMIYEAR.2", u"YEAR",    u"YEAR.5", u"DTHOUR",
      u"DTHOUR6.3", u"DTMINUTE30", u"DTDAY", u"DTMONTH",    u"OBS5.2",  u"MONTH7"};
  std::mt19937 random(1960);
  for (const std::u16string& name : names) {
    const TimeInterval d = ivltest::parsed(name);
    const double unit = d.domain == u's' ? 86400 : 1;
    for (int trial = 0; trial < 300; ++trial) {
      const double x =
          (d.domain == u'o') ? random() % 10000 : (day(1900, 1, 1) + random() % 60000) * unit;
      const double a = ivlIncrement(&d, x, 0), b = ivlIncrement(&d, x, 1);
      TimeInterval inferred{};
      ASSERT_EQ(ivlInferInterval(a, b, d.domain, &inferred, nullptr), 0)
          << std::string(name.begin(), name.end()) << " at " << a;
      EXPECT_EQ(ivlIncrementAligned(&inferred, a, 1, u'S', nullptr), b)
          << std::string(name.begin(), name.end()) << " at " << a << " inferred "
          << std::string(inferred.name, inferred.name + inferred.nameLength);
    }
  }
}

}  // namespace
