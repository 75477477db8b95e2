// Season cycles, season indexes and the 52-week seasonal arithmetic of weekly data.
#include "interval/season_cycles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <string_view>

#include "interval/calendar.h"
#include "interval/counting.h"
#include "interval/custom_intervals.h"
#include "interval/increments.h"
#include "interval/inference.h"
#include "interval/interval_math.h"
#include "interval/kind_names.h"
#include "interval/name_parser.h"
#include "interval/nesting.h"
#include "runtime/missing.h"

namespace {

// Finds the cycle an interval repeats in and its season length, numbers the seasons of a run of
// dates, and steps or counts weeks so that a 53rd week falls into a neighbouring season. Regular
// kinds look up a rule here; multipliers without a fixed length are measured between two cycle
// boundaries, and custom intervals take theirs from their table. The season indexes, cycle
// increments and cycle counts all build on that lookup. No state is kept: results go through
// output pointers with an integer status, or come back as a double that is missing on failure.
struct CycleRule {
  uint8_t kind;
  uint8_t cycleKind;
  int32_t periods;     // intervals of multiplier 1 per cycle
  uint32_t fixedMask;  // bit m set: multiplier m has the fixed length periods / m
};

// Builds the mask at compile time. Multipliers must stay below 32, the width of the mask: bits({1,
// 2}) is binary 110, bit 0 staying clear.
constexpr uint32_t bits(std::initializer_list<int> multipliers) {
  uint32_t mask = 0;
  for (int m : multipliers) mask |= uint32_t{1} << m;
  return mask;
}

constexpr uint32_t kSixtyParts = bits({1, 2, 3, 4, 5, 6, 10, 12, 15, 20, 30});
constexpr uint32_t kTwelveParts = bits({1, 2, 3, 4, 6});

// Each multiplier in a mask divides the row's periods, so periods / m is exact. The weekday row
// has neither periods nor mask because its length comes from the interval's own count of workdays.
constexpr std::array<CycleRule, 23> kCycleRules = {{
    {kIvlSecond, kIvlMinute, 60, kSixtyParts},
    {kIvlMinute, kIvlHour, 60, kSixtyParts},
    {kIvlHour, kIvlDay, 24, bits({1, 2, 3, 4, 6, 8, 12})},
    {kIvlDay, kIvlWeek, 7, bits({1})},
    {kIvlWeekday, kIvlWeek, 0, 0},
    {kIvlWeek, kIvlYear, 52, bits({1, 2, 4, 13, 26})},
    {kIvlWeekV, kIvlYearV, 52, bits({1, 2, 4, 13, 26})},
    {kIvlTenday, kIvlYear, 36, bits({1, 2, 3, 4, 6, 9, 12, 18})},
    {kIvlSemimonth, kIvlYear, 24, bits({1, 2, 3, 4, 6, 8, 12})},
    {kIvlMonth, kIvlYear, 12, kTwelveParts},
    {kIvlR445Mon, kIvlR445Yr, 12, kTwelveParts},
    {kIvlR454Mon, kIvlR454Yr, 12, kTwelveParts},
    {kIvlR544Mon, kIvlR544Yr, 12, kTwelveParts},
    {kIvlQtr, kIvlYear, 4, bits({1, 2})},
    {kIvlR445Qtr, kIvlR445Yr, 4, bits({1, 2})},
    {kIvlR454Qtr, kIvlR454Yr, 4, bits({1, 2})},
    {kIvlR544Qtr, kIvlR544Yr, 4, bits({1, 2})},
    {kIvlSemiyear, kIvlYear, 2, bits({1})},
    {kIvlYear, kIvlYear, 1, bits({1})},
    {kIvlR445Yr, kIvlR445Yr, 1, bits({1})},
    {kIvlR454Yr, kIvlR454Yr, 1, bits({1})},
    {kIvlR544Yr, kIvlR544Yr, 1, bits({1})},
    {kIvlYearV, kIvlYearV, 1, bits({1})},
}};

const CycleRule* cycleRule(int32_t kind) {
  for (const CycleRule& rule : kCycleRules)
    if (rule.kind == kind) return &rule;
  return nullptr;
}

// Clearing the descriptor first keeps fields of an earlier parse from surviving. The custom path
// does not come through here, as it must hand its table to the parser inside the descriptor.
bool parseText(const char16_t* text, int64_t length, TimeInterval& out) {
  out = TimeInterval{};
  return ivlParseName(text, length, &out) == kIvlOk;
}

// Parses "DT" (for datetimes) + the base name of kind + an optional number.
bool parseKind(int32_t kind, bool datetime, int64_t number, TimeInterval& out) {
  std::array<char16_t, 40> text{};
  int64_t length = 0;
  if (datetime) {
    text[length++] = u'D';
    text[length++] = u'T';
  }
  for (const char16_t* c = ivlKindBaseName(kind); c != nullptr && *c != 0; ++c) text[length++] = *c;
  // A number of 1 or less adds no digits, so the plain base name is parsed.
  if (number > 1) length += ivlFormatInt(static_cast<int32_t>(number), text.data() + length);
  return parseText(text.data(), length, out);
}

// Names the cycle by multiplying the interval's multiplier by the table's largest season:
// multiplier 2 with 12 seasons gives the base name followed by 24 and a season length of 12. When
// the largest season is missing, not above 1 or too large for 32 bits, the interval becomes its
// own cycle with length 1. Status 1 means the product overflows or the name does not parse.
int32_t customCycle(const TimeInterval& interval, TimeInterval* cycle, int32_t* seasonLength) {
  TimeInterval copy = interval;
  const double maxSeason = ivlCustomMaxSeason(&copy);
  if (!rtIsMissing(maxSeason) && maxSeason > 1 && maxSeason < 2147483647.0) {
    const auto length = static_cast<int64_t>(maxSeason);
    const int64_t multiple = int64_t{std::max(interval.multiplier, 1)} * length;
    const int64_t base = ivlCustomBaseLength(interval);
    std::array<char16_t, 48> text{};
    std::copy(interval.name, interval.name + base, text.begin());
    if (multiple > 2147483647) return 1;
    const int64_t total = base + ivlFormatInt(static_cast<int32_t>(multiple), text.data() + base);
    // Kind, table and service are filled in before parsing, and come from the copy that
    // ivlCustomMaxSeason was given rather than from the caller's descriptor.
    TimeInterval result{};
    result.kind = kIvlCustom;
    result.customTable = copy.customTable;
    result.customService = copy.customService;
    if (ivlParseName(text.data(), total, &result) != kIvlOk) return 1;
    *cycle = result;
    *seasonLength = static_cast<int32_t>(length);
    return 0;
  }
  *cycle = copy;
  *seasonLength = 1;
  return 0;
}

// Sunday weeks: the number of weeks of a year, and the week-year and week of a day.
int64_t weeksInYear(int64_t year) {
  // Both dates start a week one, so the difference is a whole number of weeks.
  return (ivlSundayWeekOneStart(year + 1) - ivlSundayWeekOneStart(year)) / 7;
}

void sundayWeek(int64_t day, int64_t& weekYear, int64_t& week) {
  int32_t year = 0;
  ivlDateToMdy(nullptr, nullptr, &year, static_cast<int32_t>(day));
  weekYear = year;
  // The calendar year is only a first guess. Days before its week one belong to the previous
  // week-year, and days from the next week one on belong to the following one. The week is then
  // counted from 1.
  if (day < ivlSundayWeekOneStart(weekYear))
    --weekYear;
  else if (day >= ivlSundayWeekOneStart(weekYear + 1))
    ++weekYear;
  week = (day - ivlSundayWeekOneStart(weekYear)) / 7 + 1;
}

// The cycle and season length that the seasonal increments and counts use.
void cycleFor(const TimeInterval& interval, double date, TimeInterval& cycle, int32_t& length) {
  // A positive season length on the interval overrides whatever is derived. Without an attached
  // cycle one is worked out at the date, or at 0 when the date is missing. If that fails the
  // length is 0 unless the interval carries its own, so callers test both the cycle's kind and the
  // length.
  length = interval.seasonLength;
  if (interval.cycle != nullptr) {
    cycle = *interval.cycle;
  } else {
    int32_t preferred = interval.seasonLength;
    cycle = TimeInterval{};
    if (ivlCycleOfInterval(&interval, rtIsMissing(date) ? 0 : date, &cycle, &preferred) != 0)
      preferred = 0;
    length = preferred;
  }
  if (interval.seasonLength > 0) length = interval.seasonLength;
}

// Datetime values count seconds and other values count days; this factor lets the day arithmetic
// below serve both.
double unitOf(const TimeInterval& d) {
  return d.domain == kIvlDomainDatetime ? kIvlSecondsPerDay : 1.0;
}

bool dayOf(const TimeInterval& d, double value, int64_t& day) {
  if (rtIsMissing(value)) return false;
  // Floor, not truncation, puts times before day 0 on the right day: one second before midnight of
  // day 0 is day -1. The negated range test also rejects NaN, and the cast to integer is reached
  // only by days in range.
  const double v = std::floor(value / unitOf(d));
  if (!(v >= kIvlFirstDay && v <= kIvlLastDay)) return false;
  day = static_cast<int64_t>(v);
  return true;
}

double dayValue(const TimeInterval& d, int64_t day) {
  return ivlIsValidDay(day) ? static_cast<double>(day) * unitOf(d) : kRtMissing;
}

// The week-folding arithmetic holds only for single weeks inside the matching year kind; other
// multipliers or cycles go to the ordinary increments and counts.
bool isPlainWeekly(const TimeInterval& d, int32_t kind, int32_t cycleKind,
                   const TimeInterval& cycle) {
  return d.kind == kind && d.multiplier == 1 && cycle.kind == cycleKind;
}

// Weekly season indexes: weeks counted from the week holding 4 January of their year; the
// earlier of two weeks with the same index (the 53rd of a year) gets the extra index.
int32_t weeklyIndexes(const TimeInterval& d, double start, int32_t extra, int64_t count,
                      int32_t* indexes, int32_t length) {
  const double unit = unitOf(d);
  const auto firstOfYear = [&](int64_t year) {
    // Day 1 January plus 3 is 4 January, and the increment by 0 moves back to the start of the
    // week holding it.
    return ivlIncrement(&d, static_cast<double>(ivlDayFromYmd(year, 1, 1) + 3) * unit, 0);
  };
  const auto rawIndex = [&](double t, int64_t& index) {
    int64_t day = 0;
    if (!dayOf(d, t, day)) return false;
    int32_t y = 0;
    ivlDateToMdy(nullptr, nullptr, &y, static_cast<int32_t>(day));
    int64_t year = y;
    double first = firstOfYear(year);
    if (rtIsMissing(first)) return false;
    // A date early in January can precede its own year's first week, and one late in December can
    // already lie in the next year's, so the anchor moves by a year before weeks are counted.
    if (t < first) {
      first = firstOfYear(--year);
    } else {
      const double next = firstOfYear(year + 1);
      if (!rtIsMissing(next) && t >= next) first = next;
    }
    const double n = ivlCountIntervals(&d, first, t);
    if (rtIsMissing(first) || rtIsMissing(n)) return false;
    // With length 52 the 53rd week is 52 weeks after the first, so its index wraps to 0, the same
    // as the week after it. The loop below recognises a 53rd week by that repetition.
    index = ivlFloorMod(static_cast<int64_t>(n), length);
    return true;
  };
  int64_t previous = 0;
  const double t0 = ivlIncrement(&d, start, 0);
  if (!rawIndex(t0, previous)) {
    std::fill(indexes, indexes + count, 0);
    return -1;
  }
  // Each index is written only once the following week's raw index is known. For raw indexes 51,
  // 0, 0, 1 the first 0 is the 53rd week and gets the extra index, while the second stays 0.
  for (int64_t i = 0; i < count; ++i) {
    int64_t next = -1;
    const double t = ivlIncrement(&d, t0, static_cast<double>(i + 1));
    if (!rtIsMissing(t) && !rawIndex(t, next)) next = -1;
    indexes[i] = static_cast<int32_t>(next == previous ? extra : previous);
    previous = next;
    // A failed look-ahead matters only while more indexes are due. After the last one it is
    // ignored, so a series may end where the next week can no longer be computed.
    if (next < 0 && i + 1 < count) {
      std::fill(indexes, indexes + count, 0);
      return -1;
    }
  }
  return 0;
}

}  // namespace

// Status 0 gives a cycle, 1 means the interval has none, and 2 a null pointer. The outputs are
// cleared before the interval is read, so the cycle must not be the interval's own descriptor;
// every status 1 leaves them empty and 0.
int32_t ivlSeasonCycle(const TimeInterval* interval, double referenceDate, TimeInterval* cycle,
                       int32_t* seasonLength) {
  if (interval == nullptr || cycle == nullptr || seasonLength == nullptr) return 2;
  *cycle = TimeInterval{};
  *seasonLength = 0;
  const TimeInterval& d = *interval;
  if (d.kind == kIvlNone || d.kind == kIvlObs) return 1;
  if (d.kind == kIvlCustom) {
    if (customCycle(d, cycle, seasonLength) == 0) return 0;
    *cycle = TimeInterval{};
    *seasonLength = 0;
    return 1;
  }
  const CycleRule* rule = cycleRule(d.kind);
  if (rule == nullptr) return 1;
  const bool datetime = d.domain == kIvlDomainDatetime;
  TimeInterval result{};
  if (!parseKind(rule->cycleKind, datetime, 1, result)) return 1;
  const int32_t m = std::max(d.multiplier, 1);
  if (d.kind == kIvlWeekday) {
    *cycle = result;
    *seasonLength = d.workdays;
    return 0;
  }
  // The test against 32 keeps the shift within the mask's width. Three-month intervals find bit 3
  // set and get 12 / 3 = 4 seasons; five-month ones find no bit and are measured below.
  if (m < 32 && (rule->fixedMask & (uint32_t{1} << m)) != 0) {
    *cycle = result;
    *seasonLength = rule->periods / m;
    return 0;
  }
  // No fixed length: the cycle must start and end on the interval's own boundaries.
  const double reference = rtIsMissing(referenceDate) ? 0 : referenceDate;
  double s = ivlIncrement(&result, reference, 0);
  if (rtIsMissing(s)) s = 0;
  const double e = ivlIncrement(&result, s, 1);
  // An increment by 0 that leaves a date unchanged shows that an interval starts there. Both ends
  // of the cycle must pass, or seasons would drift from one cycle to the next. A 12-month interval
  // that starts with the year passes and counts 1.
  if (rtIsMissing(e) || ivlIncrement(&d, s, 0) != s || ivlIncrement(&d, e, 0) != e) return 1;
  const double length = ivlCountIntervals(&d, s, e);
  if (rtIsMissing(length) || length <= 0 || length > 2147483647.0) return 1;
  *cycle = result;
  *seasonLength = static_cast<int32_t>(length);
  return 0;
}

// Extends ivlSeasonCycle with observation intervals and a choice between 52 and 53 weeks. The
// season length is read as well as written, so it must be initialised on entry; it is saved first
// because ivlSeasonCycle sets it to 0.
int32_t ivlCycleOfInterval(const TimeInterval* interval, double referenceDate, TimeInterval* cycle,
                           int32_t* seasonLength) {
  if (interval == nullptr || cycle == nullptr || seasonLength == nullptr) return 2;
  const int32_t preferred = *seasonLength;
  if (interval->kind == kIvlNone) return 2;
  if (interval->kind == kIvlObs) {
    // The cycle is OBS with the multiplier always written (OBS1 too).
    std::array<char16_t, 24> text{u'O', u'B', u'S'};
    const int32_t length = 3 + ivlFormatInt(std::max(interval->multiplier, 1), text.data() + 3);
    if (!parseText(text.data(), length, *cycle)) return 2;
    *seasonLength = 1;
    return 0;
  }
  const int32_t status = ivlSeasonCycle(interval, referenceDate, cycle, seasonLength);
  if (status == 0 && interval->multiplier == 1) {
    // Sunday weeks give 52 unless the caller asked for 53, and ISO weeks give 53 unless the caller
    // asked for 52. Any other preference has no effect.
    if (interval->kind == kIvlWeek) *seasonLength = preferred == 53 ? 53 : 52;
    if (interval->kind == kIvlWeekV) *seasonLength = preferred == 52 ? 52 : 53;
  }
  return status;
}

// The date is ignored and 0 stands in for it, so the answer does not vary with the caller's date.
// The season length still carries a preference in.
int32_t ivlCycleOfIntervalFixed(const TimeInterval* interval, double, TimeInterval* cycle,
                                int32_t* seasonLength) {
  return ivlCycleOfInterval(interval, 0, cycle, seasonLength);
}

// Builds the interval n times as long and, where possible, restates it in a coarser kind. Status
// is 0 or 2, and the result is written only on 0. The result's cycle pointer is read on entry and
// kept, so the descriptor must be initialised beforehand.
int32_t ivlMultipleInterval(const TimeInterval* interval, int64_t n, TimeInterval* result,
                            int32_t weekly) {
  if (interval == nullptr || result == nullptr) return 2;
  const TimeInterval& d = *interval;
  const int64_t multiple = int64_t{std::max(d.multiplier, 1)} * n;
  if (n < 1 || multiple > 2147483647) return 2;
  TimeInterval* keptCycle = result->cycle;
  TimeInterval r = d;
  r.multiplier = static_cast<int32_t>(multiple);
  const bool named = d.kind != kIvlCustom && d.kind != kIvlR445Yr && d.kind != kIvlR454Yr &&
                     d.kind != kIvlR544Yr && ivlKindBaseName(d.kind) != nullptr;
  // Formats the descriptor to a name and parses it back, so that name and fields agree. The parsed
  // descriptor is fresh, hence the cycle pointer is carried over by hand; on failure the argument
  // stays as it was.
  const auto rename = [](TimeInterval& t) {
    std::array<char16_t, 22> text{};
    int32_t capacity = 22;
    if (ivlFormatName(text.data(), &capacity, &t) != 0) return false;
    TimeInterval parsed{};
    if (ivlParseName(text.data(), capacity, &parsed) != kIvlOk) return false;
    parsed.cycle = t.cycle;
    t = parsed;
    return true;
  };
  if (named && !rename(r)) return 2;
  r.seasonLength = 0;
  r.cycle = keptCycle;

  if (multiple != 1 && named && d.kind != kIvlWeekV && d.kind != kIvlYearV) {
    const int32_t k = d.kind;
    const bool retailMonth = k == kIvlR445Mon || k == kIvlR454Mon || k == kIvlR544Mon;
    const bool retailQuarter = k == kIvlR445Qtr || k == kIvlR454Qtr || k == kIvlR544Qtr;
    if (retailMonth || retailQuarter) {
      // The offset selects the 4-4-5, 4-5-4 or 5-4-4 pattern and relies on the month, quarter and
      // year enumerators listing the patterns consecutively in the same order. Months times 24
      // become 2 years, times 6 become 2 quarters, and times 5 stay months.
      const int32_t offset = retailMonth ? k - kIvlR445Mon : k - kIvlR445Qtr;
      const int64_t perYear = retailMonth ? 12 : 4;
      if (multiple % perYear == 0) {
        r.kind = static_cast<uint8_t>(kIvlR445Yr + offset);
        r.multiplier = static_cast<int32_t>(multiple / perYear);
      } else if (retailMonth && multiple % 3 == 0) {
        r.kind = static_cast<uint8_t>(kIvlR445Qtr + offset);
        r.multiplier = static_cast<int32_t>(multiple / 3);
      }
      if (r.kind != k && !rename(r)) return 2;
    } else {
      // Compare with the interval inferred from two consecutive boundaries of the multiple.
      const double b0 = ivlIncrementInCycle(&r, 0, 0, &d);
      const double b1 = rtIsMissing(b0) ? kRtMissing : ivlIncrementInCycle(&r, b0, 1, &d);
      TimeInterval inferred{};
      IntervalInfo info{};
      if (!rtIsMissing(b1) && ivlInferInterval(b0, b1, d.domain, &inferred, &info) == 0) {
        const bool same = ivlRelateIntervals(&r, &inferred) == 0;
        // For days, a different interval is accepted too when its kind is coarser than a week,
        // which relies on the order of the kind enumerators. A caller passing weekly as nonzero
        // gets only an equivalent interval.
        const bool coarserDays = !weekly && d.kind == kIvlDay && inferred.kind > kIvlWeek;
        if (same || coarserDays) {
          // The inferred week takes its starting day from where the sample boundaries fell;
          // clearing the shift gives the plain week instead.
          if (!weekly && inferred.kind == kIvlWeek &&
              (d.kind == kIvlDay || (d.kind == kIvlWeekday && d.shift == 0)))
            inferred.shift = 0;
          // Renaming parses a fresh descriptor: the format is set on the parsed one.
          if (!rename(inferred)) return 2;
          inferred.formatNameLength = std::min<int16_t>(info.formatNameLength, 9);
          std::copy(info.formatName, info.formatName + inferred.formatNameLength,
                    inferred.formatName);
          inferred.formatWidth = info.formatWidth;
          r = inferred;
          r.seasonLength = 0;
          r.cycle = keptCycle;
        }
      }
    }
  }
  *result = r;
  return 0;
}

// Numbers count consecutive intervals from start with zero-based seasons. A season length of 2 or
// more on entry overrides the cycle's, and a negative one asks for the length used to be written
// back. Extra index -2 makes the cycle a multiple of the interval, and 0 or more goes to repeated
// weeks. Status 1 means no usable season and -1 a failure; once the arguments are accepted, both
// leave the indexes all 0.
int32_t ivlSeasonIndexes(const TimeInterval* interval, double start, int32_t extraIndex,
                         int64_t count, int32_t* indexes, int32_t* seasonLength) {
  if (interval == nullptr || seasonLength == nullptr || count < 0 ||
      (count > 0 && indexes == nullptr))
    return -1;
  const auto zeros = [&](int32_t result) {
    std::fill(indexes, indexes + count, 0);
    return result;
  };
  const int32_t callerLength = *seasonLength;
  TimeInterval copy = *interval;
  TimeInterval cycle{};
  copy.cycle = &cycle;
  const bool weekly = copy.kind == kIvlWeek || copy.kind == kIvlWeekV;

  bool haveCycle = false;
  int32_t cycleLength = 0;
  // Observation numbers have no calendar to supply a cycle, so only the caller's length can define
  // seasons, and the first index is then 0.
  if (copy.domain == kIvlDomainObs) {
    if (callerLength < 2) return zeros(1);
  } else if (extraIndex == -2) {
    int64_t length = callerLength;
    if (weekly && length < 1) length = 52;
    if (length >= 1) {
      if (ivlMultipleInterval(&copy, length, &cycle, weekly ? 1 : 0) == 2) return zeros(-1);
      haveCycle = true;
      cycleLength = static_cast<int32_t>(length);
    }
  } else {
    const int32_t status = ivlSeasonCycle(&copy, start, &cycle, &cycleLength);
    if (status == 2) return zeros(-1);
    // Status 1 is not yet a failure, since the caller's length may still define seasons counted
    // from start.
    haveCycle = status == 0;
  }
  int32_t length = 0;
  if (!haveCycle || cycleLength < 2) {
    if (callerLength < 2) return zeros(1);
    length = callerLength;
    haveCycle = false;
  } else {
    length = callerLength >= 2 ? callerLength : cycleLength;
  }
  if (callerLength < 0) *seasonLength = length;

  if (weekly && extraIndex >= 0 && copy.domain != kIvlDomainObs) {
    // An extra index equal to the length is allowed and gives the 53rd week a season of its own:
    // with length 52 it is 52. Arrays indexed by the result then need length + 1 places.
    const int32_t extra = extraIndex > length ? 0 : extraIndex;
    copy.cycle = nullptr;
    if (weeklyIndexes(copy, start, extra, count, indexes, length) != 0) return zeros(-1);
    return 0;
  }

  int64_t position = 0;
  if (copy.kind == kIvlCustom) {
    TimeInterval custom = *interval;
    custom.cycle = nullptr;
    if (callerLength < 0) {
      // The table's own season numbers, which must name seasons 1..length of its cycle: an
      // index outside 0..length-1 would send callers past their seasonal arrays.
      for (int64_t i = 0; i < count; ++i) {
        const double season = ivlCustomIncrementSeason(&custom, start, static_cast<double>(i));
        if (rtIsMissing(season) || !(season >= 1 && season < length + 1.0)) return zeros(1);
        indexes[i] = static_cast<int32_t>(season) - 1;
      }
      return 0;
    }
    // With a length from the caller only the first season number is read, and the rest follow by
    // counting. Season 15 with length 12 is position 14, which wraps to index 2.
    double season = ivlCustomIncrementSeason(&custom, start, 0);
    // A number beyond the 32-bit range is no season either (and has no integer to wrap).
    if (rtIsMissing(season) || !(std::fabs(season) < 2147483648.0)) {
      if (callerLength < 2) return zeros(1);
      season = 1;
    }
    position = static_cast<int64_t>(season) - 1;
  } else if (copy.domain != kIvlDomainObs && haveCycle) {
    const double c = ivlIncrement(&cycle, start, 0);
    double f = rtIsMissing(c) ? kRtMissing : ivlIncrement(&copy, c, 0);
    if (rtIsMissing(c) || rtIsMissing(f)) return zeros(-1);
    // The interval holding the cycle's start may begin before it; the first season is then the
    // next interval. A start date inside that straddling interval counts as -1, which the floor
    // modulus turns into the last season, 11 for length 12.
    if (c > f) f = ivlIncrement(&copy, f, 1);
    const double n = rtIsMissing(f) ? kRtMissing : ivlCountIntervals(&copy, f, start);
    if (rtIsMissing(n)) return zeros(-1);
    position = static_cast<int64_t>(n);
  }
  // Extra index -1 puts a 53rd ISO week on the last season: the modulus turns -1 into 51 for
  // length 52, and the following week gets 0.
  if (copy.kind == kIvlWeekV && position >= length) position = extraIndex;
  int64_t index = ivlFloorMod(position, length);
  for (int64_t i = 0; i < count; ++i) {
    indexes[i] = static_cast<int32_t>(index);
    index = index + 1 == length ? 0 : index + 1;
  }
  return 0;
}

// Without a sub-interval, steps are taken in seasons of the interval's cycle, so a 53rd week uses
// up no step of its own. With one, the result is placed on that sub-interval's boundaries for the
// pairs handled below; everything else goes to ivlIncrement.
double ivlIncrementInCycle(const TimeInterval* interval, double date, double n,
                           const TimeInterval* sub) {
  if (interval == nullptr) return kRtMissing;
  const TimeInterval& d = *interval;
  if (rtIsMissing(date) || rtIsMissing(n) || !(std::fabs(n) <= 2147483647.0))
    return ivlIncrement(interval, date, n);
  // The small addend keeps a step count that rounding left just under a whole number from losing a
  // step. Other fractions go down, so -0.5 becomes -1.
  const int64_t steps = static_cast<int64_t>(std::floor(n + 1e-12));
  TimeInterval cycle{};
  int32_t length = 0;

  if (sub == nullptr) {
    cycleFor(d, date, cycle, length);
    int64_t day = 0;
    if (isPlainWeekly(d, kIvlWeek, kIvlYear, cycle) && length >= 1 && length <= 52) {
      if (!dayOf(d, date, day)) return kRtMissing;
      int64_t weekYear = 0, week = 0;
      sundayWeek(day, weekYear, week);
      int64_t position = week - 1;
      // The 53rd Sunday week counts as the first season of the next year. With length 52, week 50
      // plus 5 steps is position 54, so k = 1 and r = 2: week 3 of the next year.
      if (week == 53) ++weekYear, position = 0;
      const int64_t t = position + steps;
      const int64_t k = ivlFloorDiv(t, length);
      const int64_t r = t - k * length;
      const int64_t target = weekYear + k;
      if (target < 1581 || target > 20001) return kRtMissing;
      const int64_t h = ivlSundayWeekOneStart(target);
      if (r != 0)
        return ivlIncrementAligned(&d, dayValue(d, h), static_cast<double>(r), u'S', nullptr);
      // The first season begins a week early when the year before has 53 weeks, because that last
      // week was folded into it.
      return dayValue(d, weeksInYear(target - 1) > 52 ? h - 7 : h);
    }
    if (isPlainWeekly(d, kIvlWeekV, kIvlYearV, cycle) && length >= 1) {
      TimeInterval isoYear{};
      parseKind(kIvlYearV, d.domain == kIvlDomainDatetime, 1, isoYear);
      double c = ivlIncrement(&isoYear, date, 0);
      const double count = ivlCountIntervals(&d, c, date);
      if (rtIsMissing(c) || rtIsMissing(count)) return kRtMissing;
      int64_t p = static_cast<int64_t>(count);
      const double at = ivlIncrementAligned(&d, c, count, u'S', nullptr);
      // The aligned date can lie after the given one when the count included a week not yet begun,
      // so the position drops by one. If the week before does not reach back to the date either,
      // the result is missing.
      if (!rtIsMissing(at) && date < at) {
        const double before = ivlIncrementAligned(&d, c, count - 1, u'S', nullptr);
        if (rtIsMissing(before) || date < before) return kRtMissing;
        p -= 1;
      }
      // Unlike Sunday weeks, a 53rd ISO week joins the season before it: with length 52, position
      // 52 becomes 51, and one step on is the first week of the next ISO year.
      if (p >= length) p -= 1;
      const int64_t t = steps + p;
      const int64_t k = ivlFloorDiv(t, length);
      const int64_t r = t - k * length;
      if (k != 0) c = ivlIncrement(&isoYear, c, static_cast<double>(k));
      if (rtIsMissing(c)) return kRtMissing;
      return ivlIncrementAligned(&d, c, static_cast<double>(r), u'S', nullptr);
    }
    return ivlIncrement(interval, date, n);
  }

  if (d.kind == kIvlYear && sub->kind == kIvlWeek) {
    int32_t subLength = sub->seasonLength;
    if (subLength <= 0) {
      TimeInterval subCycle{};
      subLength = 0;
      ivlCycleOfInterval(sub, date, &subCycle, &subLength);
    }
    // Unless 53 weeks are in force, years are folded: a day in week 53 belongs to the next year,
    // whose start is then a week earlier. The year moves on before the steps are added, so that
    // the start is recomputed even for 0 steps.
    const bool folded = subLength < 53;
    int64_t day = 0;
    if (!dayOf(d, date, day)) return kRtMissing;
    int64_t weekYear = 0, week = 0;
    sundayWeek(day, weekYear, week);
    int64_t start = ivlSundayWeekOneStart(weekYear);
    bool moved = false;
    if (folded && day >= start + 52 * 7) {
      ++weekYear;
      moved = true;
    }
    if (steps != 0 || moved) {
      weekYear += steps * std::max(d.multiplier, 1);
      if (weekYear < 1581 || weekYear > 20001) return kRtMissing;
      start = ivlSundayWeekOneStart(weekYear);
    }
    return dayValue(d, (folded && weeksInYear(weekYear - 1) > 52) ? start - 7 : start);
  }
  if ((d.kind == kIvlYear || d.kind == kIvlSemimonth) && sub->kind == kIvlWeekday) {
    const double r = ivlIncrement(interval, date, n);
    double w = ivlIncrement(sub, r, 0);
    // The weekday interval holding the date may have begun earlier, as when the period starts on a
    // weekend; the next one is then the first workday of the period.
    if (!rtIsMissing(w) && w < r) w = ivlIncrement(sub, w, 1);
    return w;
  }
  if (d.kind == kIvlWeek && sub->kind == kIvlWeekday) {
    // Weeks are restarted on the first day not marked as weekend. With entry 0 marked and entry 1
    // not, first is 1 and the name ends in .2, as shifts count from 1. If all seven are marked, no
    // shift is written.
    int first = 0;
    while (first < 7 && sub->weekend[first] != 0) ++first;
    std::array<char16_t, 40> text{};
    int64_t length2 = 0;
    if (d.domain == kIvlDomainDatetime) text[length2++] = u'D', text[length2++] = u'T';
    for (char16_t c : std::u16string_view(u"WEEK")) text[length2++] = c;
    length2 += ivlFormatInt(std::max(d.multiplier, 1), text.data() + length2);
    if (first + 1 <= 7) {
      text[length2++] = u'.';
      length2 += ivlFormatInt(first + 1, text.data() + length2);
    }
    TimeInterval week{};
    if (!parseText(text.data(), length2, week)) return kRtMissing;
    return ivlIncrement(&week, date, n);
  }
  return ivlIncrement(interval, date, n);
}

// Counterpart of ivlIncrementInCycle, using the same folding so that counts agree with steps. A
// missing date, or a pair without special treatment, goes to ivlCountIntervals.
double ivlCountInCycle(const TimeInterval* interval, double a, double b, const TimeInterval* sub) {
  if (interval == nullptr) return kRtMissing;
  const TimeInterval& d = *interval;
  if (rtIsMissing(a) || rtIsMissing(b)) return ivlCountIntervals(interval, a, b);
  if (sub == nullptr) {
    TimeInterval cycle{};
    int32_t length = 0;
    cycleFor(d, a, cycle, length);
    int64_t dayA = 0, dayB = 0;
    if (isPlainWeekly(d, kIvlWeek, kIvlYear, cycle) && length >= 1 && length <= 52) {
      if (!dayOf(d, a, dayA) || !dayOf(d, b, dayB)) return kRtMissing;
      int64_t ya = 0, wa = 0, yb = 0, wb = 0;
      sundayWeek(dayA, ya, wa);
      sundayWeek(dayB, yb, wb);
      if (wa == 53) ++ya, wa = 1;
      if (wb == 53) ++yb, wb = 1;
      // Week 50 to week 3 of the next year is 52 + 3 - 50 = 5, the reverse of the increment's
      // arithmetic. A 53rd week has already been renamed week 1 of the following year.
      return static_cast<double>((yb - ya) * 52 + wb - wa);
    }
    if (isPlainWeekly(d, kIvlWeekV, kIvlYearV, cycle) && length >= 1 && length <= 52) {
      if (!dayOf(d, a, dayA) || !dayOf(d, b, dayB)) return kRtMissing;
      int32_t ya = 0, wa = 0, yb = 0, wb = 0;
      ivlWeekOfDate(static_cast<int32_t>(dayA), u'V', &ya, &wa, nullptr);
      ivlWeekOfDate(static_cast<int32_t>(dayB), u'V', &yb, &wb, nullptr);
      // The 53rd ISO week shares the 52nd week's season, as the increments place it.
      return static_cast<double>((int64_t{yb} - ya) * 52 + std::min(wb, 52) - std::min(wa, 52));
    }
    return ivlCountIntervals(interval, a, b);
  }
  if (d.kind == kIvlYear && sub->kind == kIvlWeek) {
    int32_t subLength = sub->seasonLength;
    if (subLength <= 0) {
      TimeInterval subCycle{};
      subLength = 0;
      ivlCycleOfInterval(sub, a, &subCycle, &subLength);
    }
    // Both dates are first moved to the start of their year. A missing start is caught by the day
    // conversion that follows.
    const double startA = ivlIncrementInCycle(interval, a, 0, sub);
    const double startB = ivlIncrementInCycle(interval, b, 0, sub);
    int64_t dayA = 0, dayB = 0;
    if (!dayOf(d, startA, dayA) || !dayOf(d, startB, dayB)) return kRtMissing;
    int64_t ya = 0, wa = 0, yb = 0, wb = 0;
    sundayWeek(dayA, ya, wa);
    sundayWeek(dayB, yb, wb);
    if (subLength < 53) {
      // A folded year can start in the 53rd week of the week-year before, so its start date
      // reports the earlier year and must be moved up by one.
      if (wa == 53) ++ya;
      if (wb == 53) ++yb;
    }
    return static_cast<double>(yb - ya) / std::max(d.multiplier, 1);
  }
  return ivlCountIntervals(interval, a, b);
}
