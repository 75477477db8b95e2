// ivlCountIntervals: every kind maps a value to an integer index in its own unit (seconds,
// days, workdays, ten-day periods, half months, months, 52-week years); the count is the
// difference of the two indexes after grouping them by the multiplier and shift.
#include "interval/counting.h"

#include <cmath>

#include "interval/calendar.h"
#include "interval/custom_intervals.h"
#include "interval/interval_math.h"
#include "interval/name_parser.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace {

// Workday index: weekend days count as the workday before them; day 7q is a Friday and the
// days 7q+1 .. 7q+r are Saturday, Sunday, Monday, ...
bool workdayIndex(const TimeInterval& d, int64_t day, int64_t& index) {
  // Here p is the weekday with 0 for Sunday, the order in which `weekend` is indexed: day 0, a
  // Friday, gives 5. The loop moves day and p back together, so both still name the same day when
  // it stops.
  int64_t p = ivlFloorMod(day + 5, 7);
  int steps = 0;
  while (d.weekend[p] != 0) {
    if (++steps > 7) return false;  // no workday at all
    --day;
    p = p == 0 ? 6 : p - 1;
  }
  const int64_t q = ivlFloorDiv(day, 7);
  const int64_t r = ivlFloorMod(day, 7);
  // Whole weeks add `workdays` each, which must therefore equal the number of zero entries in
  // `weekend`; the loop adds the rest of the week. With Saturday and Sunday off, day 3 (a Monday)
  // has q = 0 and r = 3, and only k = 3 counts, giving index 1. Saturday, day 1, was moved back to
  // day 0 and gives 0.
  int64_t count = q * d.workdays;
  for (int64_t k = 1; k <= r; ++k)
    if (d.weekend[(5 + k) % 7] == 0) ++count;
  index = count;
  return true;
}

int64_t adjustedShift(int32_t kind, int64_t shift) {
  if (kind == kIvlWeek) return shift - 5;   // unshifted weeks start on Sunday (day 2)
  if (kind == kIvlWeekV) return shift - 4;  // and ISO weeks on Monday (day 3)
  return shift;
}

// Adding length - shift before the division puts the boundaries where the index equals the shift
// modulo the length. An unshifted week of length 7 arrives with shift -5, so o is 12 and day 2 is
// the first to reach quotient 2. Floor division keeps this right for days before 1960.
double groupedDifference(int64_t from, int64_t to, int64_t length, int64_t shift) {
  if (length == 1) return static_cast<double>(to - from);
  const int64_t o = shift == 0 ? 0 : length - shift;
  return static_cast<double>(ivlFloorDiv(to + o, length) - ivlFloorDiv(from + o, length));
}

bool inDatetimeRange(double v) { return v >= kIvlFirstDatetime && v < kIvlEndDatetime; }

}  // namespace

bool ivlCalendarIndex(const TimeInterval& d, int64_t day, int64_t& index) {
  switch (d.kind) {
    case kIvlDay:
    case kIvlWeek:
    case kIvlWeekV:
      index = day;
      return true;
    case kIvlWeekday:
      return workdayIndex(d, day, index);
    case kIvlYearV: {
      int32_t weekYear = 0, week = 0;
      if (ivlWeekOfDate(static_cast<int32_t>(day), u'V', &weekYear, &week, nullptr) != 0)
        return false;
      // Week 53 shares the index of week 52, so every week-year spans exactly 52 indexes. 1
      // January 1960 lies in week 53 of 1959 and gets -1; the following Monday starts week 1 of
      // 1960 and gets 0.
      index = (int64_t{weekYear} - 1960) * 52 + (week < 52 ? week : 52) - 1;
      return true;
    }
    case kIvlTenday:
    case kIvlSemimonth:
    case kIvlMonth:
    case kIvlR445Mon:
    case kIvlR454Mon:
    case kIvlR544Mon:
    case kIvlQtr:
    case kIvlR445Qtr:
    case kIvlR454Qtr:
    case kIvlR544Qtr:
    case kIvlSemiyear:
    case kIvlYear:
    case kIvlR445Yr:
    case kIvlR454Yr:
    case kIvlR544Yr: {
      int32_t month = 0, dayOfMonth = 0, year = 0;
      if (ivlDateParts(&month, &dayOfMonth, &year, static_cast<int32_t>(day),
                       ivlRetailPattern(d.kind)) != 0)
        return false;
      // Months count from January 1960 as 0. 25 March 1961 is month 14, ten-day period 3 * 14 + 2
      // = 44 and half month 2 * 14 + 1 = 29. Quarters, half years and years return the month index
      // too.
      const int64_t months = (int64_t{year} - 1960) * 12 + (month - 1);
      if (d.kind == kIvlTenday)
        index = 3 * months + (dayOfMonth > 10) + (dayOfMonth > 20);
      else if (d.kind == kIvlSemimonth)
        index = 2 * months + (dayOfMonth > 15);
      else
        index = months;
      return true;
    }
    default:
      return false;
  }
}

double ivlCountIntervals(const TimeInterval* interval, double from, double to) {
  if (interval == nullptr) return kRtMissing;
  const TimeInterval& d = *interval;
  for (double v : {from, to}) {
    if (rtIsMissing(v)) {
      const char16_t code = ivlMissingCode(v);
      if (d.kind != kIvlCustom || (code != u'M' && code != u'I')) return kRtMissing;
    } else if (std::fabs(v) > kRtSqrtLargestHundredth) {
      return kRtMissing;
    }
  }
  // Missing values bypass the floor because `locate` still has to read their code.
  if (!rtIsMissing(from)) from = std::floor(from);
  if (!rtIsMissing(to)) to = std::floor(to);
  const int64_t m = d.multiplier < 1 ? 1 : d.multiplier;

  switch (d.kind) {
    case kIvlObs: {
      if (d.domain != kIvlDomainObs) return kRtMissing;
      // Observation blocks of m start at the shift: the same boundaries ivlIncrement steps to.
      const double s = d.shift;
      return std::floor((to - s) / static_cast<double>(m)) -
             std::floor((from - s) / static_cast<double>(m));
    }
    case kIvlCustom: {
      // `tableOf` stores the fetched table in the descriptor it is given, so the copy lets both
      // look-ups share one fetch while the caller's descriptor stays unchanged.
      TimeInterval copy = d;
      return ivlIndexDifference(&copy, from, to);
    }
    case kIvlNone:
      return to - from;
    default:
      break;
  }

  // This relies on the numeric order of the kinds: those below kIvlDay are counted in seconds, the
  // others by calendar index.
  if (d.kind < kIvlDay) {
    const auto unit = static_cast<double>(ivlTimeUnitSeconds(d.kind));
    if (unit == 0) return kRtMissing;
    if (d.domain == kIvlDomainDate) {
      from *= kIvlSecondsPerDay;
      to *= kIvlSecondsPerDay;
    } else if (d.domain != kIvlDomainDatetime) {
      return kRtMissing;
    }
    if (!inDatetimeRange(from) || !inDatetimeRange(to)) return kRtMissing;
    const double length = static_cast<double>(m) * unit;
    if (length == 1) return to - from;
    // The same offset as in `groupedDifference`, with the shift scaled to seconds. With a unit of
    // 3600, m = 6 and shift 2, the length is 21600 and o is 14400, so a boundary falls at second
    // 7200.
    const double o = d.shift == 0 ? 0 : length - d.shift * unit;
    return std::floor((to + o) / length) - std::floor((from + o) / length);
  }

  if (d.domain == kIvlDomainDatetime) {
    // The floor, not truncation, puts second -1 on day -1.
    from = std::floor(from / kIvlSecondsPerDay);
    to = std::floor(to / kIvlSecondsPerDay);
  } else if (d.domain != kIvlDomainDate) {
    return kRtMissing;
  }
  // Written as a negated test so that a NaN is refused as well, before the casts to integers
  // below.
  if (!(from >= kIvlFirstDay && from <= kIvlLastDay && to >= kIvlFirstDay && to <= kIvlLastDay))
    return kRtMissing;
  int64_t a = 0, b = 0;
  if (!ivlCalendarIndex(d, static_cast<int64_t>(from), a) ||
      !ivlCalendarIndex(d, static_cast<int64_t>(to), b))
    return kRtMissing;
  // Month, quarter and year kinds share one index and differ only in the group length and shift
  // passed here.
  return groupedDifference(a, b, m * ivlShiftUnits(d.kind), adjustedShift(d.kind, d.shift));
}
