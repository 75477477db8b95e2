// Nesting rules for pairs with a WEEKDAY interval (the WEEKDAY interval first). Its periods
// have no fixed length in days, so they are measured in workdays, in whole weeks where the
// multiplier allows, or checked by comparing actual period starts over a whole cycle of both
// intervals' patterns.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <numeric>

#include "interval/increments.h"
#include "interval/nesting.h"
#include "runtime/missing.h"

namespace {

bool isRetailOrYearV(int32_t kind) {
  return (kind >= kIvlR445Mon && kind <= kIvlR544Mon) ||
         (kind >= kIvlR445Qtr && kind <= kIvlR544Qtr) ||
         (kind >= kIvlR445Yr && kind <= kIvlR544Yr) || kind == kIvlYearV;
}
bool isCalendarMonthly(int32_t kind) {
  return kind == kIvlTenday || kind == kIvlSemimonth || kind == kIvlMonth || kind == kIvlQtr ||
         kind == kIvlSemiyear || kind == kIvlYear;
}

bool usable(const TimeInterval& d) {
  return d.kind == kIvlWeekday && d.workdays >= 1 && d.workdays <= 7 &&
         std::any_of(std::begin(d.weekend), std::end(d.weekend), [](uint8_t f) { return f == 0; });
}

// A copy of a descriptor in the date domain, so that its starts are day numbers.
TimeInterval inDays(const TimeInterval& d) {
  TimeInterval copy = d;
  copy.domain = kIvlDomainDate;
  copy.cycle = nullptr;
  return copy;
}

TimeInterval dayInterval(int64_t multiplier, int64_t shift) {
  TimeInterval day{};
  day.domain = kIvlDomainDate;
  day.kind = kIvlDay;
  day.multiplier = static_cast<int32_t>(multiplier);
  day.shift = static_cast<int32_t>(shift);
  return day;
}

int64_t multiplierOf(const TimeInterval& d) { return std::max(d.multiplier, 1); }

// Weeks after which the period starts of a WEEKDAY interval repeat.
int64_t repeatWeeks(const TimeInterval& d) {
  const int64_t m = multiplierOf(d);
  return std::lcm(m, int64_t{d.workdays}) / d.workdays;
}

// Whether every start of the coarser interval C is a start of the finer F and exactly r F
// periods lie between consecutive C starts, checked over a whole cycle of both patterns.
bool startsAgree(const TimeInterval& coarse, const TimeInterval& fine, int64_t r) {
  const TimeInterval c = inDays(coarse), f = inDays(fine);
  // Periods of C in the common cycle, capped: the products of absurd multipliers would
  // overflow, and 4096 periods show any disagreement of realistic patterns.
  constexpr int64_t kMostPeriods = 4096;
  const int64_t weeks = std::lcm(repeatWeeks(c), repeatWeeks(f));
  int64_t workdays = 0;
  const int64_t periods =
      __builtin_mul_overflow(weeks, int64_t{c.workdays}, &workdays)
          ? kMostPeriods
          : std::min<int64_t>(workdays / multiplierOf(c) + 1, kMostPeriods);
  const double origin = ivlIncrement(&c, 0, 0);
  if (rtIsMissing(origin)) return false;
  for (int64_t k = 0; k <= periods; ++k) {
    const double a = ivlIncrement(&c, origin, static_cast<double>(k));
    const double b = ivlIncrement(&f, origin, static_cast<double>(k * r));
    if (rtIsMissing(a) || rtIsMissing(b) || a != b) return false;
  }
  return true;
}

// Two WEEKDAY intervals of different weekends, neither a whole number of weeks.
double relateUnevenWeekdays(const TimeInterval& p, const TimeInterval& q) {
  const int64_t a = multiplierOf(p) * q.workdays;
  const int64_t b = multiplierOf(q) * p.workdays;
  const TimeInterval* coarse = nullptr;
  const TimeInterval* fine = nullptr;
  int64_t r = 0;
  double sign = 1;
  if (a % b == 0) {
    coarse = &p, fine = &q, r = a / b;
  } else if (b % a == 0) {
    coarse = &q, fine = &p, r = b / a, sign = -1;
  } else {
    return kIvlNestWeekend;
  }
  if (startsAgree(*coarse, *fine, r)) return r == 1 ? 0 : sign * static_cast<double>(r);
  // Would another shift of either make them nest? Then the shifts put them apart. The search
  // needs F grouped r at a time as one interval; a multiplier beyond what a descriptor holds
  // cannot be grouped, and the patterns are then taken as not nesting.
  const int64_t scaledMultiplier = multiplierOf(*fine) * r;
  if (scaledMultiplier > INT32_MAX) return kIvlNestWeekend;
  TimeInterval scaled = *fine;
  scaled.multiplier = static_cast<int32_t>(scaledMultiplier);
  const int64_t scaledShifts = std::min<int64_t>(scaled.multiplier, 512);
  for (int64_t t = 1; t < scaledShifts; ++t) {
    TimeInterval trial = scaled;
    trial.shift = static_cast<int32_t>((scaled.shift + t) % scaled.multiplier);
    if (startsAgree(*coarse, trial, 1)) return kIvlNestShift;
  }
  const int64_t coarseShifts = std::min<int64_t>(multiplierOf(*coarse), 512);
  for (int64_t t = 1; t < coarseShifts; ++t) {
    TimeInterval trial = *coarse;
    trial.shift = static_cast<int32_t>((coarse->shift + t) % multiplierOf(*coarse));
    if (startsAgree(trial, scaled, 1)) return kIvlNestShift;
  }
  return kIvlNestWeekend;
}

// A WEEKDAY interval against a week interval whose weeks start on day `weekStart` (0 Sunday)
// and hold `weeks` weeks.
double relateToWeeks(const TimeInterval& p, const TimeInterval& week, int64_t weekStart) {
  if (!usable(p)) return kIvlNestUnhandled;
  const int64_t m1 = multiplierOf(p);
  const int64_t total = int64_t{p.workdays} * multiplierOf(week);
  double ratio = 0;
  if (total % m1 == 0)
    ratio = -static_cast<double>(total / m1);
  else if (m1 % total == 0)
    ratio = static_cast<double>(m1 / total);
  else
    return kIvlNestLength;
  if (p.weekend[ivlFloorMod(weekStart, 7)] != 0) return kIvlNestShift;
  if (m1 == 1) return total == 1 ? 0 : -static_cast<double>(total);
  // The patterns repeat over the longer period, so one start decides for all of them.
  const TimeInterval wd = inDays(p), wk = inDays(week);
  if (ratio < 0) {
    const double boundary = ivlIncrement(&wk, 0, 0);
    if (rtIsMissing(boundary) || ivlIncrement(&wd, boundary, 0) != boundary) return kIvlNestShift;
  } else {
    const double start = ivlIncrement(&wd, 0, 0);
    if (rtIsMissing(start) || ivlIncrement(&wk, start, 0) != start) return kIvlNestShift;
  }
  return (ratio == 1 || ratio == -1) ? 0 : ratio;
}

double relateWeekdayPair(const TimeInterval& p, const TimeInterval& q) {
  if (!usable(p) || !usable(q)) return kIvlNestUnhandled;
  const int64_t m1 = multiplierOf(p), m2 = multiplierOf(q);
  if (p.workdays == q.workdays && std::equal(p.weekend, p.weekend + 7, q.weekend))
    return ivlRelateLengths(m1, p.shift, m2, q.shift);
  int common = 0;
  for (int day = 0; day < 7; ++day) common += (p.weekend[day] == 0 && q.weekend[day] == 0);
  if (common == 0) return kIvlNestWeekend;
  const bool wholeP = m1 % p.workdays == 0, wholeQ = m2 % q.workdays == 0;
  if (wholeP && wholeQ) {
    const double o1 = ivlWeekdayStartOffset(&p), o2 = ivlWeekdayStartOffset(&q);
    return ivlRelateLengths(7 * m1 / p.workdays, static_cast<int64_t>(o1), 7 * m2 / q.workdays,
                            static_cast<int64_t>(o2));
  }
  if (wholeP != wholeQ) {
    const TimeInterval& whole = wholeP ? p : q;
    const TimeInterval& other = wholeP ? q : p;
    const int64_t weeks = multiplierOf(whole) / whole.workdays;
    if ((int64_t{other.workdays} * weeks) % multiplierOf(other) != 0) return kIvlNestLength;
    const auto start = static_cast<int64_t>(ivlWeekdayStartOffset(&whole));
    if (other.weekend[ivlFloorMod(start, 7)] != 0) return kIvlNestShift;
    TimeInterval week{};
    week.domain = kIvlDomainDate;
    week.kind = kIvlWeek;
    week.multiplier = static_cast<int32_t>(weeks);
    week.shift = static_cast<int32_t>(ivlFloorMod(start, 7 * weeks));
    const double relation = ivlRelateWeekdayWeek(&other, &week);
    return wholeP ? ivlNegateRelation(relation) : relation;
  }
  return relateUnevenWeekdays(p, q);
}

}  // namespace

double ivlWeekdayStartOffset(const TimeInterval* weekday) {
  if (weekday == nullptr || !usable(*weekday)) return kIvlNestUnhandled;
  const TimeInterval& d = *weekday;
  const int64_t w = d.workdays;
  int64_t day = 0;
  while (!ivlIsWorkday(d, day)) --day;
  // Pass `shift` workdays (the starting day counts), then any weekend days.
  int64_t rest = d.shift;
  day += 7 * (rest / w);
  rest %= w;
  while (rest > 0) {
    if (ivlIsWorkday(d, day)) --rest;
    ++day;
  }
  while (!ivlIsWorkday(d, day)) ++day;
  const int64_t period = 7 * (multiplierOf(d) / w);
  if (day > 0) day -= period;
  if (day < -5) day += period;
  return static_cast<double>(day + 5);
}

double ivlRelateWeekdayDay(const TimeInterval* weekday, const TimeInterval* day) {
  if (weekday == nullptr || day == nullptr || !usable(*weekday) || day->kind != kIvlDay)
    return kIvlNestUnhandled;
  const TimeInterval& p = *weekday;
  const int64_t w = p.workdays, m1 = multiplierOf(p);
  const int64_t m2 = multiplierOf(*day), s2 = day->shift;
  if (w == 7) return ivlRelateLengths(m1, p.shift, m2, s2);
  if (w == 6) return kRtMissing;
  // Offsets counted from Sunday 27 December 1959 (day -5).
  const auto start = static_cast<int64_t>(ivlWeekdayStartOffset(&p));
  const int64_t dayOffset = ivlFloorMod(s2 + 5, m2);
  if (w == 1) return ivlRelateLengths(7 * m1, start, m2, dayOffset);
  if (m1 % w != 0) return m2 == 1 ? 1 : kRtMissing;  // periods of a varying number of days
  return ivlRelateLengths(7 * (m1 / w), start, m2, dayOffset);
}

double ivlRelateWeekdayWeek(const TimeInterval* weekday, const TimeInterval* week) {
  if (weekday == nullptr || week == nullptr || week->kind != kIvlWeek) return kIvlNestUnhandled;
  return relateToWeeks(*weekday, *week, week->shift);
}

double ivlRelateWeekdayWeekV(const TimeInterval* weekday, const TimeInterval* week) {
  if (weekday == nullptr || week == nullptr || week->kind != kIvlWeekV) return kIvlNestUnhandled;
  return relateToWeeks(*weekday, *week, week->shift + 1);
}

double ivlRelateWeekday(const TimeInterval* p, const TimeInterval* q, int64_t m1, int64_t s1,
                        int32_t kind2, int64_t m2, int64_t s2) {
  if (p == nullptr || q == nullptr || !usable(*p)) return kIvlNestUnhandled;
  (void)m2;
  (void)s2;
  if (ivlIsTimeKind(kind2)) {
    const TimeInterval unitDay = dayInterval(1, 0);
    const double r = ivlRelateIntervals(&unitDay, q);
    if (rtIsMissing(r)) return r;
    if (r < -1) {
      const TimeInterval longer = dayInterval(static_cast<int64_t>(-r), 0);
      return ivlRelateWeekdayDay(p, &longer);
    }
    const double toDay = ivlRelateWeekdayDay(p, &unitDay);
    if (r == 0 || rtIsMissing(toDay)) return toDay;
    if (r == 1 || r == -1) return r;
    if (toDay == 0) return r;  // the WEEKDAY interval is DAY itself
    return toDay == 1 ? 1 : toDay * r;
  }
  switch (kind2) {
    case kIvlDay:
      return ivlRelateWeekdayDay(p, q);
    case kIvlWeek:
      return ivlRelateWeekdayWeek(p, q);
    case kIvlWeekV:
      return ivlRelateWeekdayWeekV(p, q);
    case kIvlWeekday:
      return relateWeekdayPair(*p, *q);
    case kIvlObs:
      return kIvlNestNever;
    default:
      break;
  }
  if (isCalendarMonthly(kind2)) return kIvlNestNever;
  if (isRetailOrYearV(kind2)) {
    // Retail and ISO years are whole weeks starting on Mondays (day 3).
    if (p->weekend[1] != 0) return kIvlNestNever;
    if (p->workdays % m1 != 0) return kIvlNestLength;
    if (m1 > 1) {
      const TimeInterval wd = inDays(*p);
      if (ivlIncrement(&wd, 3, 0) != 3) return kIvlNestShift;
    }
    (void)s1;
    return -1;
  }
  return kRtMissing;
}
