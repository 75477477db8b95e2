// The nesting test: the pairs of the calendar, time, week, retail and WEEKDAY rules with their
// expected relations; antisymmetry over every pair of a list of intervals; and, for the pairs
// found to nest with a whole ratio, a check against actual period starts.
#include "interval/nesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_custom_service.h"
#include "interval/counting.h"
#include "interval/increments.h"
#include "interval_test_util.h"

namespace {

using ivltest::code;

struct PairCase {
  std::u16string p, q;
  double relation;  // a number, or a missing value compared by code
};

void checkPairs(const std::vector<PairCase>& cases) {
  for (const PairCase& c : cases) {
    SCOPED_TRACE(std::string(c.p.begin(), c.p.end()) + " against " +
                 std::string(c.q.begin(), c.q.end()));
    const TimeInterval p = ivltest::parsed(c.p), q = ivltest::parsed(c.q);
    const double r = ivlRelateIntervals(&p, &q);
    if (rtIsMissing(c.relation))
      EXPECT_EQ(code(r), code(c.relation));
    else
      EXPECT_EQ(r, c.relation);
  }
}

const double B = kIvlNestNever, Mm = kIvlNestLength, S = kIvlNestShift, W = kIvlNestWeekend;
const double Dot = kRtMissing;

TEST(IntervalNesting, CalendarAndTimeKinds) {
  rtBindHost(nullptr);
  checkPairs({
      {u"MONTH3", u"QTR", 0},        {u"YEAR", u"MONTH", 12},      {u"MONTH", u"YEAR", -12},
      {u"QTR.2", u"MONTH", 3},       {u"QTR.2", u"QTR", S},        {u"MONTH5", u"QTR", Mm},
      {u"HOUR24", u"DAY", 0},        {u"DTDAY", u"HOUR", 24},      {u"HOUR5", u"DAY", Mm},
      {u"DAY7.4", u"WEEK.2", 0},     {u"DAY7", u"WEEK", S},        {u"HOUR168.49", u"DTWEEK", 0},
      {u"MONTH", u"DAY", 1},         {u"DAY", u"MONTH", -1},       {u"DAY2", u"MONTH", Dot},
      {u"WEEK", u"MONTH", B},        {u"OBS", u"DAY", B},          {u"OBS2", u"OBS", 2},
      {u"R445MON3", u"R445QTR", 0},  {u"R445QTR", u"R454QTR", 0},  {u"R445MON3", u"R454MON3", 0},
      {u"R445MON", u"R454MON", Mm},  {u"R445QTR", u"R454MON", 3},  {u"R445YR", u"R544QTR", 4},
      {u"TENDAY", u"MONTH", -3},     {u"TENDAY2", u"QTR", Mm},     {u"SEMIMONTH", u"YEAR", -24},
      {u"TENDAY", u"SEMIMONTH", B},  {u"MONTH", u"R445MON", B},    {u"SEMIMONTH", u"YEARV", B},
      {u"WEEK.2", u"R445MON", -1},   {u"WEEK", u"R445MON", S},     {u"WEEK2", u"YEARV", Mm},
      {u"WEEKV", u"YEARV", -1},      {u"WEEKV2", u"R445QTR", Mm},  {u"WEEKV.2", u"YEARV", S},
      {u"WEEK.2", u"WEEKV", 0},      {u"WEEK", u"WEEKV", S},       {u"WEEKV2", u"WEEK.2", 2},
      {u"DAY", u"R445MON", -1},      {u"DAY7.4", u"YEARV", -1},    {u"DAY7", u"YEARV", S},
      {u"DAY3", u"YEARV", Mm},       {u"YEARV", u"R454YR", 0},     {u"YEARV.14", u"R445YR", S},
      {u"YEARV.14", u"R445YR.4", 0}, {u"YEARV2", u"YEARV", 2},     {u"DTHOUR", u"R445MON", -1},
      {u"DTHOUR24", u"WEEKV", -7},   {u"HOUR168.73", u"WEEKV", 0}, {u"HOUR84.73", u"WEEKV", -2},
      {u"HOUR252.73", u"WEEKV", Mm}, {u"HOUR2.2", u"YEARV", S},    {u"HOUR2.2", u"MONTH", Dot},
      {u"MINUTE", u"MONTH", -1},     {u"HOUR", u"MINUTE", 60},     {u"MINUTE90", u"HOUR", Mm},
      {u"NONE", u"DAY", Dot},        {u"NONE", u"NONE", 0},        {u"DAY", u"DAY", 0},
      {u"DAY4", u"DAY2", 2},         {u"DAY4.2", u"DAY2", S},      {u"DAY4.3", u"DAY2", 2},
  });
}

TEST(IntervalNesting, WeekdayIntervals) {
  rtBindHost(nullptr);
  checkPairs({
      {u"WEEKDAY", u"WEEK.2", -5},
      {u"WEEKDAY", u"WEEK", S},
      {u"WEEKDAY5.2", u"WEEK.2", 0},
      {u"WEEKDAY5", u"WEEK.6", 0},
      {u"WEEKDAY10.2", u"WEEK.2", 2},
      {u"WEEKDAY2", u"WEEK2.2", -5},
      {u"WEEKDAY2.2", u"WEEK2.2", S},
      {u"WEEKDAY3", u"WEEK.2", Mm},
      {u"WEEKDAY", u"WEEKV", -5},
      {u"WEEKDAY3", u"DAY", 1},
      {u"WEEKDAY1W", u"DAY", Dot},
      {u"WEEKDAY3", u"DAY2", Dot},
      {u"WEEKDAY5", u"DAY", 7},
      {u"WEEKDAY5", u"HOUR", 168},
      {u"WEEKDAY", u"HOUR", 1},
      {u"WEEKDAY5", u"DAY7", 0},
      {u"WEEKDAY5", u"DAY7.6", S},
      {u"WEEKDAY10", u"DAY7", 2},
      {u"WEEKDAY2.2", u"WEEK2.9", -5},
      {u"WEEKDAY", u"MONTH", B},
      {u"WEEKDAY", u"R445MON", -1},
      {u"WEEKDAY5.2", u"YEARV", -1},
      {u"WEEKDAY5", u"YEARV", S},
      {u"WEEKDAY3", u"R445MON", Mm},
      {u"WEEKDAY12W", u"R445MON", B},
      {u"WEEKDAY", u"OBS", B},
      {u"WEEKDAY", u"WEEKDAY", 0},
      {u"WEEKDAY4", u"WEEKDAY2", 2},
      {u"WEEKDAY4.2", u"WEEKDAY2", S},
      {u"WEEKDAY12345W", u"WEEKDAY67W", W},
      {u"WEEKDAY67W5", u"WEEKDAY5", S},
      {u"WEEKDAY67W5.4", u"WEEKDAY5.3", 0},
      {u"WEEKDAY67W10", u"WEEKDAY5.2", S},
      {u"WEEKDAY17W2", u"WEEKDAY1W", W},
      {u"DAY", u"WEEKDAY3", -1},
      {u"HOUR", u"WEEKDAY5", -168},
  });
}

TEST(IntervalNesting, WeekdayMultipliersBeyondNames) {
  // Two-workday periods (Friday, Saturday) grouped 2^31 - 1 at a time against four-workday
  // periods (Sunday to Wednesday) in pairs: no start of one can be a start of the other. Names
  // cannot carry such a multiplier; a descriptor built in code can, and grouping the finer
  // interval r = 2^31 - 1 at a time does not fit a descriptor.
  rtBindHost(nullptr);
  TimeInterval coarse = ivltest::parsed(u"WEEKDAY12345W");
  coarse.multiplier = INT32_MAX;
  const TimeInterval fine = ivltest::parsed(u"WEEKDAY567W2");
  EXPECT_EQ(code(ivlRelateIntervals(&coarse, &fine)), ".W");
}

TEST(IntervalNesting, CustomIntervals) {
  rtBindHost(nullptr);
  ivltest::FakeService fake;
  fake.add(u"TERMS", {0, 100, 200});
  fake.add(u"BLOCKS", {0, 50});
  TimeInterval terms{}, terms2{}, blocks{};
  ASSERT_EQ(fake.parse(u"TERMS", terms), 0);
  ASSERT_EQ(fake.parse(u"TERMS", terms2), 0);
  ASSERT_EQ(fake.parse(u"BLOCKS", blocks), 0);
  EXPECT_EQ(ivlRelateIntervals(&terms, &terms2), 0);
  EXPECT_EQ(code(ivlRelateIntervals(&terms, &blocks)), ".");
  const TimeInterval day = ivltest::parsed(u"DAY");
  EXPECT_EQ(code(ivlRelateIntervals(&terms, &day)), ".");
  EXPECT_EQ(code(ivlRelateIntervals(&day, &terms)), ".");
}

std::vector<std::u16string> pairNames() {
  return {u"OBS",       u"OBS2",       u"SECOND30",   u"MINUTE",     u"MINUTE20.3", u"HOUR",
          u"HOUR6.2",   u"DTHOUR24",   u"HOUR168.73", u"DAY",        u"DAY2",       u"DAY7.4",
          u"WEEKDAY",   u"WEEKDAY5.2", u"WEEKDAY2",   u"WEEKDAY67W", u"WEEKDAY1W3", u"WEEK",
          u"WEEK.2",    u"WEEK2",      u"WEEKV",      u"WEEKV2",     u"TENDAY",     u"TENDAY3",
          u"SEMIMONTH", u"MONTH",      u"MONTH3",     u"QTR",        u"QTR.2",      u"SEMIYEAR",
          u"YEAR",      u"R445MON",    u"R454MON3",   u"R445QTR",    u"R544YR",     u"YEARV",
          u"YEARV2",    u"NONE"};
}

// Exchanging the two intervals negates a non-zero number and keeps 0 and missing results.
TEST(IntervalNesting, AntisymmetricOverEveryPair) {
  rtBindHost(nullptr);
  const std::vector<std::u16string> names = pairNames();
  for (const auto& a : names) {
    for (const auto& b : names) {
      SCOPED_TRACE(std::string(a.begin(), a.end()) + " against " + std::string(b.begin(), b.end()));
      const TimeInterval p = ivltest::parsed(a), q = ivltest::parsed(b);
      const double pq = ivlRelateIntervals(&p, &q), qp = ivlRelateIntervals(&q, &p);
      if (rtIsMissing(pq))
        EXPECT_EQ(code(qp), code(pq));
      else
        EXPECT_EQ(qp, pq == 0 ? 0 : -pq);
    }
  }
}

// Where p is found to be exactly n periods of q (n > 1), every p period over a stretch of
// dates holds n q periods and starts on a q boundary.
TEST(IntervalNesting, WholeRatiosHoldForActualPeriods) {
  rtBindHost(nullptr);
  const std::vector<std::u16string> names = pairNames();
  int pairs = 0;
  for (const auto& a : names) {
    for (const auto& b : names) {
      TimeInterval p = ivltest::parsed(a), q = ivltest::parsed(b);
      const double r = ivlRelateIntervals(&p, &q);
      if (rtIsMissing(r) || r <= 1 || p.kind == kIvlObs || p.kind == kIvlNone) continue;
      SCOPED_TRACE(std::string(a.begin(), a.end()) + " against " + std::string(b.begin(), b.end()));
      // Work in seconds when either is a time interval.
      if (p.kind < kIvlDay || q.kind < kIvlDay) p.domain = q.domain = u's';
      const double unit = p.domain == u's' ? 86400 : 1;
      double start = ivlIncrement(&p, 20000 * unit, 0);
      for (int k = 0; k < 60; ++k) {
        const double next = ivlIncrement(&p, start, 1);
        ASSERT_EQ(ivlIncrement(&q, start, 0), start);
        ASSERT_EQ(ivlCountIntervals(&q, start, next), r);
        start = next;
      }
      ++pairs;
    }
  }
  EXPECT_GT(pairs, 60);
}

}  // namespace
