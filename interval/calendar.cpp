// Calendar arithmetic: day numbers from and to calendar parts with the 4000-year rule, the
// ISO 8601 week computation, Sunday weeks, retail months, Julian dates and the year cutoff.
#include "interval/calendar.h"

#include <array>
#include <cmath>

#include "interval/interval_math.h"
#include "interval/time_interval.h"
#include "runtime/host_binding.h"
#include "runtime/missing.h"

namespace {

// Days before each month in a common year.
constexpr std::array<int32_t, 12> kDaysBefore = {0,   31,  59,  90,  120, 151,
                                                 181, 212, 243, 273, 304, 334};
constexpr std::array<int32_t, 12> kMonthLength = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Weeks that come before each retail month, here for quarters split into 4, 4 and 5 weeks: entry 3
// is 13 because the first quarter holds 13 weeks.
constexpr std::array<int32_t, 12> kRetail445 = {0, 4, 8, 13, 17, 21, 26, 30, 34, 39, 43, 47};
constexpr std::array<int32_t, 12> kRetail454 = {0, 4, 9, 13, 17, 22, 26, 30, 35, 39, 43, 48};
constexpr std::array<int32_t, 12> kRetail544 = {0, 5, 9, 13, 18, 22, 26, 31, 35, 39, 44, 48};

// Offset that makes day 0 (1 January 1960) a Friday: (d + 138052) mod 7 + 1.
constexpr int64_t kWeekdayOffset = 138052;

int32_t monthLength(int64_t year, int32_t month) {
  return kMonthLength[month - 1] + ((month == 2 && ivlIsLeapYear(year)) ? 1 : 0);
}

// Weekday with 1 = Sunday .. 7 = Saturday. Day 0 gives 138052 mod 7 = 5, plus 1 = 6, a Friday; the
// floored modulus keeps days before 1960 in range as well.
int32_t sundayWeekday(int64_t day) {
  return static_cast<int32_t>(ivlFloorMod(day + kWeekdayOffset, 7) + 1);
}

// ISO weekday, 1 = Monday .. 7 = Sunday.
int32_t isoWeekday(int64_t day) { return (sundayWeekday(day) + 5) % 7 + 1; }

// The calendar year of a valid day: the closed formula, checked against the year starts.
int64_t yearOfDay(int64_t d) {
  // Leap days are taken out by cycles of 4, 100, 400 and 4000 years. Day 0 gives (0 - 489 + 19 - 4
  // + 0 + 715874) / 365 = 1960; the loops below correct an estimate that lands in a neighbouring
  // year.
  const int64_t b = d + 715875;
  int64_t y = ivlFloorDiv(d - ivlFloorDiv(b, 1461) + ivlFloorDiv(b, 36525) -
                              ivlFloorDiv(b, 146100) + ivlFloorDiv(b, 1461000) + 715874,
                          365);
  while (ivlDayFromYmd(y, 1, 1) > d) --y;
  while (ivlDayFromYmd(y + 1, 1, 1) <= d) ++y;
  return y;
}

}  // namespace

// Day number with 1 January 1960 as 0: 1 + 365 * 1960 + 4 + 489 - 19 - 0 - 715875 = 0. Leap days
// of earlier years are counted from year - 1, and this year's own only after February. The day is
// not checked, so 30 February runs on into March.
int64_t ivlDayFromYmd(int64_t year, int32_t month, int32_t day) {
  // A month outside 1..12 carries into the year (month 13 is January of the next year), so
  // the month table is never read out of range.
  if (month < 1 || month > 12) {
    year += ivlFloorDiv(int64_t{month} - 1, 12);
    month = static_cast<int32_t>(ivlFloorMod(int64_t{month} - 1, 12)) + 1;
  }
  const int64_t y1 = year - 1;
  return day + 365 * year + kDaysBefore[month - 1] + ((ivlIsLeapYear(year) && month > 2) ? 1 : 0) +
         ivlFloorDiv(y1, 400) + ivlFloorDiv(y1, 4) - ivlFloorDiv(y1, 100) - ivlFloorDiv(y1, 4000) -
         715875;
}

// Places a year below 100 in the hundred years that begin at cutoff and returns other years
// unchanged. With cutoff 1926, 26 becomes 1926 and 25 becomes 2025.
int32_t ivlApplyYearCutoff(int32_t year, int64_t cutoff) {
  if (year >= 100) return year;
  const int64_t r = ivlFloorMod(cutoff, 100);
  int64_t full = year + cutoff - r;
  if (year < r) full += 100;
  return static_cast<int32_t>(full);
}

int64_t ivlYearCutoff(int64_t preset, bool keepPresetOnFailure) {
  // The setting is re-read at every use: the host does not promise it stays the same.
  static constexpr char16_t kName[] = u"VX_NAME_YEARCUTOFF";
  int64_t value = preset;
  HostServices* host = rtHost();
  if (host == nullptr || host->namedValue == nullptr) return preset;
  int64_t size = sizeof value;
  const int32_t status = host->namedValue(host, kName, 18, kNamedValueInteger, &value, &size);
  // value starts out as preset, so with keepPresetOnFailure a failed call gives the preset unless
  // the host has written something else there.
  if (status != 0 && !keepPresetOnFailure) return preset;
  return static_cast<int32_t>(value & 0xFFFFFFFF);  // the low 32 bits hold the cutoff
}

// Does not validate its parts. ivlMdyToDateChecked does so by going through the Julian form, and
// it uses a preset cutoff of 1950 instead of 1926.
int32_t ivlMdyToDate(int32_t month, int32_t day, int32_t year) {
  if (year < 100) year = ivlApplyYearCutoff(year, ivlYearCutoff(1926, false));
  return static_cast<int32_t>(ivlDayFromYmd(year, month, day));
}

int32_t ivlDateToMdy(int32_t* month, int32_t* day, int32_t* year, int32_t date) {
  if (!ivlIsValidDay(date)) return -1;
  const int64_t y = yearOfDay(date);
  // Day of the year from 1, then reduced month by month: date 59 is the 60th day of 1960, and 60 -
  // 31 = 29 makes it 29 February.
  int32_t rest = static_cast<int32_t>(date - ivlDayFromYmd(y, 1, 1)) + 1;
  int32_t m = 1;
  while (m < 12 && rest > monthLength(y, m)) rest -= monthLength(y, m++);
  if (month != nullptr) *month = m;
  if (day != nullptr) *day = rest;
  if (year != nullptr) *year = static_cast<int32_t>(y);
  return 0;
}

double ivlMdyToDateChecked(int32_t month, int32_t day, int32_t year) {
  const double julian = ivlJulianFromMdy(year, month, day);
  if (rtIsMissing(julian)) return kRtMissing;
  return ivlDateFromJulian(julian);
}

double ivlWeekday(double date) {
  // The open upper end admits a fraction of the last day, and the floor below puts -0.5 in day -1
  // where a plain cast would give 0.
  if (rtIsMissing(date) || !(date >= kIvlFirstDay && date < kIvlLastDay + 1)) return kRtMissing;
  return sundayWeekday(static_cast<int64_t>(std::floor(date)));
}

double ivlYearOf(double date) {
  if (rtIsMissing(date) || !(date >= kIvlFirstDay && date < kIvlLastDay + 1)) return kRtMissing;
  return static_cast<double>(yearOfDay(static_cast<int64_t>(std::floor(date))));
}

// Finds the ISO week from the days between the date and the Monday of week 1. Day 0, Friday 1
// January 1960, has o = 0, r = 6 and w = -3, so it belongs to 1959 with a = 368, which gives week
// 368 / 7 + 1 = 53 and weekday 5. Each output pointer may be null.
int32_t ivlWeekOfDate(int32_t date, char16_t method, int32_t* weekYear, int32_t* week,
                      int32_t* weekday) {
  if (method != u'V' || !ivlIsValidDay(date)) return -1;
  int32_t m = 0, dd = 0, y = 0;
  ivlDateToMdy(&m, &dd, &y, date);
  // o: day of the year from 0 by the plain Gregorian rule; r: weekday, 1 = Sunday.
  const int64_t o = kDaysBefore[m - 1] + ((ivlIsGregorianLeapYear(y) && m > 2) ? 1 : 0) + dd - 1;
  const int64_t r = sundayWeekday(date);
  const int64_t t = o - r;
  // Days since the Monday of week 1 of this calendar year; a negative count means the last week of
  // the year before. The constants added inside the remainders also keep the operand of % from
  // going negative.
  const int64_t w = o - ((t + 383) % 7) + 3;
  int64_t a = 0;
  int64_t wy = y;
  if (w < 0) {
    const int64_t leap = ivlIsGregorianLeapYear(y - 1) ? 1 : 0;
    a = o + leap - ((t + leap + 748) % 7) + 368;
    wy = y - 1;
  } else {
    const int64_t leap = ivlIsGregorianLeapYear(y) ? 1 : 0;
    // The same count from week 1 of the next year: 31 December 1962, a Monday, gives 364 - 0 - 2 -
    // 362 = 0 and so opens week 1 of 1963.
    const int64_t next = o - leap - ((t - leap + 18) % 7) - 362;
    if (next >= 0) {
      a = next;
      wy = y + 1;
    } else {
      a = w;
    }
  }
  if (weekYear != nullptr) *weekYear = static_cast<int32_t>(wy);
  if (week != nullptr) *week = static_cast<int32_t>(a / 7 + 1);
  if (weekday != nullptr) *weekday = r == 1 ? 7 : static_cast<int32_t>(r - 1);
  return 0;
}

int64_t ivlIsoWeekDay(int64_t weekYear, int64_t week, int64_t day) {
  const int64_t jan4 = ivlDayFromYmd(weekYear, 1, 4);
  const int64_t monday = jan4 - (isoWeekday(jan4) - 1);
  return monday + 7 * (week - 1) + (day - 1);
}

int32_t ivlDateFromIsoWeek(int32_t weekYear, int32_t week, int32_t day) {
  if (weekYear < 100) weekYear = ivlApplyYearCutoff(weekYear, ivlYearCutoff(1926, false));
  return static_cast<int32_t>(ivlIsoWeekDay(weekYear, week, day));
}

int64_t ivlSundayWeekOneStart(int64_t year) {
  const int64_t jan4 = ivlDayFromYmd(year, 1, 4);
  return jan4 - (sundayWeekday(jan4) - 1);
}

double ivlDateFromWeek(int32_t year, int32_t week, int32_t day) {
  if (week < 1 || week > 53 || day < 1 || day > 7) return kRtMissing;
  // For 1960, week 1 starts on day 2, so week 53 would start on day 2 + 364 = 366. Week 1 of 1961
  // starts there too, and the date is refused.
  const int64_t result = ivlSundayWeekOneStart(year) + 7 * (week - 1) + (day - 1);
  // A week 53 that starts where the next year's week 1 starts does not exist.
  if (week == 53 && result >= ivlSundayWeekOneStart(int64_t{year} + 1)) return kRtMissing;
  if (!ivlIsValidDay(result)) return kRtMissing;
  return static_cast<double>(result);
}

std::span<const int32_t> ivlRetailWeekStarts(int32_t pattern) {
  switch (pattern) {
    case 445:
      return kRetail445;
    case 454:
      return kRetail454;
    case 544:
      return kRetail544;
    default:
      return {};
  }
}

int32_t ivlRetailPattern(int32_t kind) {
  switch (kind) {
    case kIvlR445Mon:
    case kIvlR445Qtr:
    case kIvlR445Yr:
      return 445;
    case kIvlR454Mon:
    case kIvlR454Qtr:
    case kIvlR454Yr:
      return 454;
    case kIvlR544Mon:
    case kIvlR544Qtr:
    case kIvlR544Yr:
      return 544;
    default:
      return 0;
  }
}

int32_t ivlDateParts(int32_t* month, int32_t* day, int32_t* year, int32_t date, int32_t pattern) {
  if (!ivlIsValidDay(date)) return -1;
  if (pattern == 0) return ivlDateToMdy(month, day, year, date);
  const std::span<const int32_t> starts = ivlRetailWeekStarts(pattern);
  if (starts.empty()) {
    int32_t y = 0;
    ivlDateToMdy(nullptr, nullptr, &y, date);
    if (year != nullptr) *year = y;
    return -2;
  }
  int32_t weekYear = 0, week = 0, weekday = 0;
  ivlWeekOfDate(date, u'V', &weekYear, &week, &weekday);
  int32_t m = 12;
  // Finds the first month whose successor starts after this week. Under 445, week 5 fails 4 >= 5
  // and passes 8 >= 5, so m is 2. Week 53 matches nothing and stays in month 12, whose days then
  // run past 35.
  for (int32_t candidate = 1; candidate <= 11; ++candidate) {
    if (starts[candidate] >= week) {
      m = candidate;
      break;
    }
  }
  if (month != nullptr) *month = m;
  if (day != nullptr) *day = 7 * (week - 1 - starts[m - 1]) + weekday;
  if (year != nullptr) *year = weekYear;
  return 0;
}

double ivlJulianFromMdy(int32_t year, int32_t month, int32_t day) {
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 0) return kRtMissing;
  if (year > 99 && (year < 1582 || year > 20000)) return kRtMissing;
  // The cutoff is applied before the month length is looked up, since 29 February can be judged
  // only on the full year.
  if (year <= 99) year = ivlApplyYearCutoff(year, ivlYearCutoff(1950, true));
  if (day > monthLength(year, month)) return kRtMissing;
  const int64_t dayOfYear =
      kDaysBefore[month - 1] + ((month > 2 && ivlIsLeapYear(year)) ? 1 : 0) + day;
  return static_cast<double>(int64_t{year} * 1000 + dayOfYear);
}

namespace {

// Year and day of year of a Julian date, validated; false when it is not one.
bool splitJulian(double julian, int64_t& year, int64_t& dayOfYear) {
  if (rtIsMissing(julian) || !(julian > 0 && julian <= 20000365)) return false;
  const auto whole = static_cast<int64_t>(std::floor(julian));
  if (whole < 1) return false;
  year = whole / 1000;
  dayOfYear = whole % 1000;
  if (!(year < 100 || year > 1581) || dayOfYear > 366) return false;
  // 60061 splits into 60 and 61, and a cutoff of 1950 makes that day 61 of 1960. The exact day
  // limit has to wait for the full year, so the test above rules out only days past 366.
  if (year < 100) year = ivlApplyYearCutoff(static_cast<int32_t>(year), ivlYearCutoff(1950, true));
  return dayOfYear <= 365 + (ivlIsLeapYear(year) ? 1 : 0);
}

}  // namespace

double ivlDateFromJulian(double julian) {
  int64_t year = 0, dayOfYear = 0;
  if (!splitJulian(julian, year, dayOfYear)) return kRtMissing;
  const int64_t result = ivlDayFromYmd(year, 1, 1) - 1 + dayOfYear;
  return ivlIsValidDay(result) ? static_cast<double>(result) : kRtMissing;
}

int32_t ivlJulianToYmd(double* year, double* month, double* day, double julian) {
  int64_t y = 0, dayOfYear = 0;
  // splitJulian lets day 0 through, which the month loop would give out as day 0 of January. The
  // return value is 0 either way, so a caller recognises failure by the missing outputs.
  if (!splitJulian(julian, y, dayOfYear) || dayOfYear < 1) {
    if (year != nullptr) *year = kRtMissing;
    if (month != nullptr) *month = kRtMissing;
    if (day != nullptr) *day = kRtMissing;
    return 0;
  }
  int32_t m = 1;
  int64_t rest = dayOfYear;
  while (m < 12 && rest > monthLength(y, m)) rest -= monthLength(y, m++);
  if (year != nullptr) *year = static_cast<double>(y);
  if (month != nullptr) *month = m;
  if (day != nullptr) *day = static_cast<double>(rest);
  return 0;
}

double ivlJulianFromDate(double date) {
  // A missing value is passed back as it came, while a date out of range gives kRtMissing.
  if (rtIsMissing(date)) return date;
  if (!(date >= kIvlFirstDay && date < kIvlLastDay + 1)) return kRtMissing;
  const auto d = static_cast<int64_t>(std::floor(date));
  const int64_t y = yearOfDay(d);
  return static_cast<double>(y * 1000 + (d - ivlDayFromYmd(y, 1, 1) + 1));
}
