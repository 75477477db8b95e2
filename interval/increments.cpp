// ivlIncrement and its alignment: time-of-day kinds step in seconds, DAY and the week kinds in
// days, WEEKDAY in working days, the month-based kinds on a month (or half-month, ten-day)
// index from January 1960, YEARV on ISO week-years, custom intervals on their table's rows.
#include "interval/increments.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "interval/calendar.h"
#include "interval/counting.h"
#include "interval/custom_intervals.h"
#include "interval/interval_math.h"
#include "interval/kind_names.h"
#include "interval/name_parser.h"
#include "runtime/missing.h"

namespace {

// The limit on |n| makes the later cast to int64_t exact and keeps n * m below 2^62 in
// incrementYearV, which has no step guard of its own.
constexpr double kMaxSteps = 2147483647.0;

// Guards the day-by-day loops of ivlAdvanceWeekdays, which would not end if all seven days were
// flagged as weekend.
bool hasWorkday(const TimeInterval& d) {
  return std::any_of(std::begin(d.weekend), std::end(d.weekend),
                     [](uint8_t flag) { return flag == 0; });
}

// Running number of a working day: its workday index as the counting routine forms it.
int64_t workdayNumber(const TimeInterval& d, int64_t day) {
  int64_t index = 0;
  ivlCalendarIndex(d, day, index);
  return index;
}

// The date helpers return through this check, so their arithmetic may run past the valid days and
// still end in a missing value.
double dayOrMissing(int64_t day) {
  return ivlIsValidDay(day) ? static_cast<double>(day) : kRtMissing;
}

double incrementTime(const TimeInterval& d, double start, double n) {
  const auto unit = static_cast<double>(ivlTimeUnitSeconds(d.kind));
  if (unit == 0 || d.domain != kIvlDomainDatetime) return kRtMissing;
  if (!(start >= kIvlFirstDatetime && start < kIvlEndDatetime)) return kRtMissing;
  const double width = std::max(d.multiplier, 1) * unit;
  // o moves the shifted boundaries onto multiples of width. With hours, multiplier 3 and shift 1,
  // width is 10800 and o is 7200: start 4000 gives floor(11200 / 10800) = 1, so n = 0 returns
  // 10800 - 7200 = 3600, or 01:00.
  const double o = d.shift == 0 ? 0 : width - d.shift * unit;
  const double result = (n + std::floor((start + o) / width)) * width - o;
  return (result >= kIvlFirstDatetime && result < kIvlEndDatetime) ? result : kRtMissing;
}

double incrementYearV(int64_t day, int64_t n, int64_t m, int64_t s) {
  int32_t weekYear = 0, week = 0;
  if (ivlWeekOfDate(static_cast<int32_t>(day), u'V', &weekYear, &week, nullptr) != 0)
    return kRtMissing;
  // The shift counts weeks, 52 to a year. With m = 2 and s = 60, week-year 2021 first goes back to
  // 2020, then 60 weeks add one year and make week 9 the first: the group begins in week 9 of
  // 2021.
  int64_t base = weekYear - ivlFloorMod(weekYear - 1960, m) + ivlFloorDiv(s, 52);
  const int64_t firstWeek = ivlFloorMod(s, 52) + 1;
  // A date ahead of its group's first week belongs to the group before. With m = 1 and s = 10,
  // week 5 of 2020 lies in the group that began in week 11 of 2019.
  if (weekYear < base || (weekYear == base && week < firstWeek)) base -= m;
  const int64_t target = base + n * m;
  if (target < 1000 || target > 30000) return kRtMissing;  // far outside the valid years
  return dayOrMissing(ivlIsoWeekDay(target, firstWeek, 1));
}

double incrementDays(int32_t kind, int64_t day, int64_t n, int64_t m, int64_t s) {
  const int64_t u = kind == kIvlDay ? m : 7 * m;
  // Day 0, 1 January 1960, is a Friday. Taking 5 from the shift puts WEEK boundaries on Sundays,
  // and taking 4 puts WEEKV boundaries on Mondays: for WEEK with s = 0, day 0 goes back to day -5.
  const int64_t shift = kind == kIvlWeek ? s - 5 : kind == kIvlWeekV ? s - 4 : s;
  // Dividing the guard by |n| tests the size of n * u without forming a product that could
  // overflow.
  if (n != 0 && kIvlStepGuard / std::abs(n) < u) return kRtMissing;
  if (u == 1) return dayOrMissing(day + n);
  // With DAY, m = 10 and s = 3, o is 7: day 25 gives q = floor(32 / 10) = 3, so n = 0 returns 23
  // and n = 1 returns 33.
  const int64_t o = shift == 0 ? 0 : u - shift;
  const int64_t q = ivlFloorDiv(day + o, u);
  return dayOrMissing(u * (n + q) - o);
}

}  // namespace

// The flags run from Sunday at 0 to Saturday at 6; day 0, a Friday, gives index 5. The floor
// modulus keeps the index in range for days before 1960.
bool ivlIsWorkday(const TimeInterval& interval, int64_t day) {
  return interval.weekend[ivlFloorMod(day + 5, 7)] == 0;
}

// Relies on workdays being the number of unflagged days in weekend: each jump of 7 days is counted
// as that many working days. Whole weeks are jumped and the rest is walked, so the loops stay
// short for large n.
double ivlAdvanceWeekdays(const TimeInterval* interval, int64_t start, int64_t n,
                          int64_t multiplier, int64_t shift) {
  if (interval == nullptr || interval->workdays == 0 || !hasWorkday(*interval)) return kRtMissing;
  const TimeInterval& d = *interval;
  const int64_t m = std::max<int64_t>(multiplier, 1);
  const int64_t w = d.workdays;
  if (n != 0 && kIvlStepGuard / std::abs(n) < m) return kRtMissing;
  // A weekend day counts as the working day before it, so Saturday plus 1 gives Monday when
  // Saturday and Sunday are off.
  int64_t day = start;
  while (!ivlIsWorkday(d, day)) --day;
  if (m > 1) {
    n *= m;
    const int64_t o = shift == 0 ? 0 : m - shift;
    // The number of working days since the group began. With w = 5, back = 12 becomes 14 calendar
    // days and then 2 working days walked back.
    int64_t back = ivlFloorMod(o + workdayNumber(d, day), m);
    day -= 7 * (back / w);  // whole weeks keep the working-day position
    back %= w;
    while (back > 0) {
      --day;
      if (ivlIsWorkday(d, day)) --back;
    }
  }
  // Floor division leaves a rest of 0 to w - 1, so the walk goes forward even for negative n. With
  // w = 5, n = -1 goes back 7 days and then 4 working days on: Monday becomes the Friday before.
  day += 7 * ivlFloorDiv(n, w);
  int64_t rest = ivlFloorMod(n, w);
  while (rest > 0) {
    ++day;
    if (ivlIsWorkday(d, day)) --rest;
  }
  return dayOrMissing(day);
}

double ivlIncrementMonths(int32_t kind, int64_t start, int64_t n, int64_t multiplier,
                          int64_t shift) {
  if (!ivlIsValidDay(start)) return kRtMissing;
  const int32_t pattern = ivlRetailPattern(kind);
  int32_t month = 0, day = 0, year = 0;
  if (ivlDateParts(&month, &day, &year, static_cast<int32_t>(start), pattern) != 0)
    return kRtMissing;
  // January 1960 is 0 and December 1959 is -1. For retail kinds, month and year are those of the
  // pattern, not of the calendar.
  int64_t i = (int64_t{year} - 1960) * 12 + month - 1;
  int64_t unitsPerYear = 12, dayBound = 31;
  int64_t m = std::max<int64_t>(multiplier, 1);
  switch (kind) {
    case kIvlTenday:
      // 25 March 1960 has month index 2 and lies in the last third, giving 3 * 2 + 2 = 8.
      i = 3 * i + (day > 10) + (day > 20);
      unitsPerYear = 36;
      dayBound = 11;
      break;
    case kIvlSemimonth:
      i = 2 * i + (day > 15);
      unitsPerYear = 24;
      dayBound = 16;
      break;
    case kIvlMonth:
    case kIvlR445Mon:
    case kIvlR454Mon:
    case kIvlR544Mon:
      break;
    case kIvlQtr:
    case kIvlR445Qtr:
    case kIvlR454Qtr:
    case kIvlR544Qtr:
      // The index stays in months and the multiplier grows instead, so that a shift of a quarter,
      // half-year or year counts months.
      m *= 3;
      break;
    case kIvlSemiyear:
      m *= 6;
      break;
    case kIvlYear:
    case kIvlR445Yr:
    case kIvlR454Yr:
    case kIvlR544Yr:
      m *= 12;
      break;
    default:
      return kRtMissing;
  }
  const int64_t o = shift == 0 ? 0 : m - shift;
  // dayBound is an upper bound for the days in one index unit, so the guard limits the step in
  // days rather than in units.
  if (n != 0 && kIvlStepGuard / std::abs(n) < dayBound * m) return kRtMissing;
  // For a quarter with shift 1, m is 3 and o is 2: January 1960 (i = 0) with n = 0 gives j = -2,
  // November 1959, and n = 1 gives j = 1, February 1960.
  const int64_t j = m == 1 ? i + n : m * (n + ivlFloorDiv(i + o, m)) - o;
  const int64_t targetYear = ivlFloorDiv(j, unitsPerYear) + 1960;
  const int64_t v = ivlFloorMod(j, unitsPerYear);
  if (targetYear < 1000 || targetYear > 30000) return kRtMissing;  // far outside the range
  int32_t targetMonth = 1, targetDay = 1;
  if (kind == kIvlTenday) {
    targetMonth = static_cast<int32_t>(v / 3 + 1);
    // 36 units a year is a multiple of 3, so j and v have the same remainder. Index 8 gives month
    // 3 and day 21.
    targetDay = static_cast<int32_t>(1 + 10 * ivlFloorMod(j, 3));
  } else if (kind == kIvlSemimonth) {
    targetMonth = static_cast<int32_t>(v / 2 + 1);
    targetDay = ivlFloorMod(j, 2) == 0 ? 1 : 16;
  } else {
    targetMonth = static_cast<int32_t>(v + 1);
  }
  if (pattern == 0) return dayOrMissing(ivlDayFromYmd(targetYear, targetMonth, targetDay));
  const std::span<const int32_t> starts = ivlRetailWeekStarts(pattern);
  // The table gives the weeks before each retail month, so adding 1 gives the month's first week.
  return dayOrMissing(ivlIsoWeekDay(targetYear, starts[targetMonth - 1] + 1, 1));
}

double ivlIncrement(const TimeInterval* interval, double start, double n) {
  if (interval == nullptr) return kRtMissing;
  const TimeInterval& d = *interval;
  if (rtIsMissing(start)) {
    const char16_t code = ivlMissingCode(start);
    // The codes .M and .I stand for the open ends of a custom table, so they can be stepped from;
    // other missing starts cannot.
    if (d.kind != kIvlCustom || (code != u'M' && code != u'I')) return kRtMissing;
  }
  if (rtIsMissing(n) || !(std::fabs(n) <= kMaxSteps)) return kRtMissing;
  if (!rtIsMissing(start)) {
    if (!std::isfinite(start)) return kRtMissing;
    // The small addition lets a value a rounding error below a whole number, such as
    // 4.9999999999999, count as 5. The steps are treated alike, so 2.7 becomes 2 and -1.5 becomes
    // -2.
    start = std::floor(start + 1e-12);
  }
  n = std::floor(n + 1e-12);

  switch (d.kind) {
    case kIvlNone:
      return start + n;
    case kIvlObs: {
      if (d.domain != kIvlDomainObs) return kRtMissing;
      const double m = std::max(d.multiplier, 1);
      if (m == 1) return start + n;
      // Blocks of m observations start where the position minus the shift is a multiple of m.
      return (n + std::floor((start - d.shift) / m)) * m + d.shift;
    }
    case kIvlCustom: {
      TimeInterval copy = d;
      return ivlCustomIncrementBegin(&copy, start, n);
    }
    default:
      break;
  }
  // Depends on the kind numbering: the time-of-day kinds must stay below kIvlDay.
  if (d.kind < kIvlDay) return incrementTime(d, start, n);

  const bool datetime = d.domain == kIvlDomainDatetime;
  if (!datetime && d.domain != kIvlDomainDate) return kRtMissing;
  // Floor, not truncation: datetime -1 is the last second of day -1.
  const double dayValue = datetime ? std::floor(start / kIvlSecondsPerDay) : start;
  // This must precede the casts, since converting a double outside the integer's range is
  // undefined.
  if (!(dayValue >= kIvlFirstDay && dayValue <= kIvlLastDay)) return kRtMissing;
  const auto day = static_cast<int64_t>(dayValue);
  const auto steps = static_cast<int64_t>(n);
  const int64_t m = std::max(d.multiplier, 1);
  double result = kRtMissing;
  switch (d.kind) {
    case kIvlYearV:
      result = incrementYearV(day, steps, m, d.shift);
      break;
    case kIvlDay:
    case kIvlWeek:
    case kIvlWeekV:
      result = incrementDays(d.kind, day, steps, m, d.shift);
      break;
    case kIvlWeekday:
      result = ivlAdvanceWeekdays(&d, day, steps, m, d.shift);
      break;
    default:
      // Kinds that are not month-based also arrive here and get a missing value from the helper's
      // own switch.
      result = ivlIncrementMonths(d.kind, day, steps, m, d.shift);
      break;
  }
  if (rtIsMissing(result)) return kRtMissing;
  return datetime ? result * kIvlSecondsPerDay : result;
}

double ivlTimeOfDay(double datetime) {
  if (rtIsMissing(datetime) || !(datetime >= kIvlFirstDatetime && datetime < kIvlEndDatetime))
    return kRtMissing;
  // Measures from the first datetime so that the quotient is not negative; this keeps the time of
  // day because that origin is a midnight.
  if (datetime <= 0) datetime -= kIvlFirstDatetime;
  return datetime - std::floor(datetime / kIvlSecondsPerDay) * kIvlSecondsPerDay;
}

// Finds the unit in which SAME alignment measures a position. Returns 0 with the unit in sub, or 2
// with sub reset to an empty interval unless it is null.
int32_t ivlAlignmentInterval(const TimeInterval* interval, TimeInterval* sub) {
  if (sub == nullptr) return 2;
  if (interval == nullptr) {
    *sub = TimeInterval{};
    return 2;
  }
  const TimeInterval& d = *interval;
  if (d.kind == kIvlCustom) {
    if (d.multiplier <= 1 && d.shift <= 0) {
      *sub = d;
      return 0;
    }
    // A grouped or shifted custom interval is measured in its single rows, found by parsing the
    // base name. Table and service are carried over beforehand so that the result stays tied to
    // the same source.
    const int64_t length = ivlCustomBaseLength(d);
    TimeInterval result{};
    result.kind = kIvlCustom;
    result.customTable = d.customTable;
    result.customService = d.customService;
    if (length == 0 || ivlParseName(d.name, length, &result) != kIvlOk) {
      *sub = TimeInterval{};
      return 2;
    }
    *sub = result;
    return 0;
  }

  int32_t subKind = -1;
  switch (d.kind) {
    case kIvlNone:
    case kIvlObs:
    case kIvlSecond:
    case kIvlMinute:
    case kIvlHour:
    case kIvlTenday:
    case kIvlSemimonth:
    case kIvlWeekday:
      subKind = d.kind;
      break;
    case kIvlDay:
    case kIvlWeek:
    case kIvlWeekV:
      subKind = kIvlDay;
      break;
    case kIvlMonth:
    case kIvlQtr:
    case kIvlSemiyear:
    case kIvlYear:
      subKind = kIvlMonth;
      break;
    case kIvlR445Mon:
    case kIvlR445Qtr:
    case kIvlR445Yr:
      subKind = kIvlR445Mon;
      break;
    case kIvlR454Mon:
    case kIvlR454Qtr:
    case kIvlR454Yr:
      subKind = kIvlR454Mon;
      break;
    case kIvlR544Mon:
    case kIvlR544Qtr:
    case kIvlR544Yr:
      subKind = kIvlR544Mon;
      break;
    case kIvlYearV:
      subKind = kIvlWeekV;
      break;
    default:
      break;
  }
  if (subKind < 0) {
    *sub = TimeInterval{};
    return 2;
  }
  std::array<char16_t, 32> text{};
  int64_t length = 0;
  if (d.domain == kIvlDomainDatetime && subKind != kIvlNone && subKind != kIvlObs) {
    text[length++] = u'D';
    text[length++] = u'T';
  }
  for (const char16_t* c = ivlKindBaseName(subKind); *c != 0; ++c) text[length++] = *c;
  if (subKind == kIvlWeekday) {
    // The standard Saturday and Sunday weekend needs no suffix.
    const bool defaultWeekend = d.workdays == 5 && d.weekend[0] != 0 && d.weekend[6] != 0;
    if (!defaultWeekend) {
      // Digits run from 1 for Sunday to 7 for Saturday: a Friday and Saturday weekend appends 67W.
      for (int day = 0; day < 7; ++day)
        if (d.weekend[day] != 0) text[length++] = static_cast<char16_t>(u'1' + day);
      text[length++] = u'W';
    }
  }
  TimeInterval result{};
  if (ivlParseName(text.data(), length, &result) != kIvlOk) {
    *sub = TimeInterval{};
    return 2;
  }
  *sub = result;
  return 0;
}

double ivlIncrementAligned(const TimeInterval* interval, double start, double n, char16_t alignment,
                           TimeInterval* subInterval) {
  if (interval == nullptr || rtIsMissing(n)) return kRtMissing;
  const TimeInterval& d = *interval;
  const bool custom = d.kind == kIvlCustom;
  const double r = ivlIncrement(interval, start, n);
  if (rtIsMissing(r)) {
    // A custom group that begins at .M has no known begin but may have an end, so END alignment
    // goes on; a middle cannot be formed without the begin.
    if (!custom || ivlMissingCode(r) != u'M') return r;
    if (alignment == u'M') return kRtMissing;
  }
  const bool datetime = d.domain == kIvlDomainDatetime;

  if (alignment == u'E') {
    if (custom) {
      TimeInterval copy = d;
      return ivlCustomIncrementEnd(&copy, start, n);
    }
    // The end is one unit, a day or a second, before the next interval begins.
    const double next = ivlIncrement(interval, start, n + 1);
    return rtIsMissing(next) ? kRtMissing : next - 1;
  }
  if (alignment == u'M') {
    if (custom) {
      TimeInterval copy = d;
      const double end = ivlCustomIncrementEnd(&copy, start, n);
      if (rtIsMissing(end)) return end;
      return std::floor((r + end) / 2);
    }
    const double next = ivlIncrement(interval, r, 1);
    // For January 1960, r is 0 and next is 31, so the middle is floor(30 / 2) = 15, 16 January.
    return rtIsMissing(next) ? kRtMissing : std::floor((r - 1 + next) / 2);
  }
  // Letters other than E, M and S give the begin.
  if (alignment != u'S') return r;
  if (rtIsMissing(start) || rtIsMissing(r)) return r;

  // Same position: measure start's place in its own interval in sub-intervals, and take the
  // same place in the target interval, or the last day of the target when it is shorter.
  TimeInterval defaultSub{};
  // A caller's subInterval with no kind is filled here and reused in later calls. It is not
  // compared with the interval, so a caller who changes the interval must reset it.
  const TimeInterval* sub = subInterval;
  if (sub == nullptr || sub->kind == kIvlNone) {
    TimeInterval* target = subInterval != nullptr ? subInterval : &defaultSub;
    if (ivlAlignmentInterval(interval, target) != 0) return kRtMissing;
    sub = target;
  }
  // For QTR, 15 February 1960 (day 45) and n = 1: e is 0, f is 1 month and g is 31. The target
  // quarter begins at r = 91 and its second month at 121, so the result is 121 + 14 = 135, 15 May.
  const double e = ivlIncrement(interval, start, 0);
  const double f = ivlCountIntervals(sub, e, start);
  if (rtIsMissing(e) || rtIsMissing(f)) return kRtMissing;
  const double g = ivlIncrement(sub, e, f);
  const double position = ivlIncrement(sub, r, f);
  if (rtIsMissing(g) || rtIsMissing(position)) return kRtMissing;
  const double result = position + (std::floor(start) - g);
  // Neither the target interval nor its matching sub-interval may be overrun, so the earlier of
  // their ends limits the result. For MONTH, 31 January 1960 plus 1 gives 61, but h is 60, so day
  // 59, 29 February, is returned.
  const double limit1 = ivlIncrement(interval, start, n + 1);
  const double limit2 = ivlIncrement(sub, r, f + 1);
  double h = kRtMissing;
  if (!rtIsMissing(limit1) && !rtIsMissing(limit2))
    h = std::min(limit1, limit2);
  else if (!rtIsMissing(limit1))
    h = limit1;
  else if (!rtIsMissing(limit2))
    h = limit2;
  if (rtIsMissing(h) || h > result) return result;
  if (sub->kind < kIvlDay) return h - 1;
  // The last day (working day for WEEKDAY) before h, at start's time of day for datetimes.
  TimeInterval dayInterval{};
  if (sub->kind == kIvlWeekday) {
    // Copying sub keeps its weekend flags, so the step back from h skips the same days off.
    dayInterval = *sub;
    dayInterval.multiplier = 1;
    dayInterval.shift = 0;
  } else {
    dayInterval.kind = kIvlDay;
    dayInterval.multiplier = 1;
    dayInterval.domain = datetime ? kIvlDomainDatetime : kIvlDomainDate;
  }
  const double last = ivlIncrement(&dayInterval, h, -1);
  if (rtIsMissing(last)) return kRtMissing;
  if (!datetime) return last;
  // ivlIncrement returns midnight for a datetime day, so start's time of day is added back.
  const double time = ivlTimeOfDay(start);
  return rtIsMissing(time) ? kRtMissing : last + time;
}
