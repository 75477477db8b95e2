// The nesting test for every pair but those with a WEEKDAY interval (weekday_nesting.cpp):
// both intervals are expressed in a common unit (seconds, days, ten-day periods, half months,
// months, retail months or weeks) and compared by length and boundary offset; pairs without a
// common unit are decided by kind-specific rules.
#include "interval/nesting.h"

#include <algorithm>
#include <numeric>
#include <span>

#include "interval/calendar.h"
#include "interval/name_parser.h"
#include "runtime/missing.h"

namespace {

bool isMonthBased(int32_t kind) {
  return kind == kIvlMonth || kind == kIvlQtr || kind == kIvlSemiyear || kind == kIvlYear;
}
bool isRetail(int32_t kind) {
  // The range tests rely on the three pattern codes of a group being consecutive, with 445 first
  // and 544 last; a kind code inserted between them would count as retail.
  return (kind >= kIvlR445Mon && kind <= kIvlR544Mon) ||
         (kind >= kIvlR445Qtr && kind <= kIvlR544Qtr) || (kind >= kIvlR445Yr && kind <= kIvlR544Yr);
}
// WEEK is left out on purpose: its unshifted periods start on Sunday, while these kinds are built
// from weeks starting on Monday, so it needs its own offsets.
bool isWeekBased(int32_t kind) { return kind == kIvlWeekV || kind == kIvlYearV || isRetail(kind); }

// Months in one period of a month-based kind (1 for any other kind).
int64_t monthsOf(int32_t kind) {
  // ivlShiftUnits gives 7 for the week kinds and 52 for YEARV, which count days and weeks; the
  // test keeps those numbers from being taken for months.
  const bool weekUnits = kind == kIvlWeek || kind == kIvlWeekV || kind == kIvlYearV;
  return weekUnits ? 1 : ivlShiftUnits(kind);
}

// WEEK boundaries fall on days s - 5 (mod 7m) of day 0: Sundays when s is 0.
int64_t weekOffset(int64_t m, int64_t s) { return ivlFloorMod(s + 7 * m - 5, 7 * m); }
// WEEKV starts one day after WEEK: with m = 1 and s = 0 this gives 3, a Monday, where weekOffset
// gives 2. Adding 7 * m does not change the remainder.
int64_t weekVOffset(int64_t m, int64_t s) { return ivlFloorMod(s + 7 * m - 4, 7 * m); }

// The comparison is exact, and ivlParseName stores the name as it was written, so two spellings
// that differ in case count as different. A negative length is treated as empty.
bool sameName(const TimeInterval& p, const TimeInterval& q) {
  return p.nameLength == q.nameLength &&
         std::equal(p.name, p.name + std::max<int16_t>(p.nameLength, 0), q.name);
}

// A time interval against a week-based one (WEEKV, YEARV, retail), seen from the time side:
// the time interval as whole DAY periods, related to the week-based side.
double timeAgainstWeekBased(const TimeInterval& time, const TimeInterval& weekBased) {
  TimeInterval day{};
  // ratio is the number of time periods in one period of day. For HOUR against WEEKV it is 24, the
  // relation of WEEKV to DAY is 7, and the final result is -(7 * 24) = -168.
  const double ratio = ivlTimeAsDays(&time, &day);
  const double relation = rtIsMissing(ratio) ? kRtMissing : ivlRelateIntervals(&weekBased, &day);
  if (rtIsMissing(ratio) || rtIsMissing(relation)) {
    const auto either = [&](char16_t code) {
      return ivlMissingCode(ratio) == code || ivlMissingCode(relation) == code;
    };
    // An .E on either side wins, then .B, then .S. Any other missing result, .M included, is
    // reported as .E.
    double result = kIvlNestUnhandled;
    if (!either(u'E')) {
      if (either(u'B'))
        result = kIvlNestNever;
      else if (either(u'S'))
        result = kIvlNestShift;
    }
    return result;
  }
  double fromWeekSide = 0;
  if (relation == 0) {
    // The DAY period coincides with the week-based one, so the ratio alone decides. HOUR168.73
    // becomes DAY7.4 with ratio 1, which has the boundaries of WEEKV and gives 0.
    fromWeekSide = ratio == 1 ? 0 : ratio;
  } else if (relation == 1 || relation == -1) {
    // A varying number of days stays a varying number of time periods, so the ratio must not be
    // multiplied in.
    fromWeekSide = relation;
  } else if (relation > 1) {
    fromWeekSide = relation * ratio;
  } else {
    // The time period is longer than the week-based one: -relation weeks hold ratio periods.
    const auto weeks = static_cast<int64_t>(-relation);
    const auto periods = static_cast<int64_t>(ratio);
    // HOUR252.73 is 10.5 days long: two periods fill DAY21.4, which is three WEEKV periods. 3 is
    // not divisible by 2, so the result is .M.
    if (weeks % periods != 0) return kIvlNestLength;
    fromWeekSide = weeks / periods == 1 ? 0 : -static_cast<double>(weeks / periods);
  }
  return ivlNegateRelation(fromWeekSide);
}

// The relation of p to q when p's kind code is at most q's (neither is WEEKDAY).
double relateOrdered(const TimeInterval& p, const TimeInterval& q) {
  const int32_t kp = p.kind, kq = q.kind;
  // Multipliers below 1 count as 1. The shifts are zero-based here, as ivlParseName stores them:
  // WEEK.2 arrives with s1 = 1.
  const int64_t m1 = std::max(p.multiplier, 1), s1 = p.shift;
  const int64_t m2 = std::max(q.multiplier, 1), s2 = q.shift;
  if (kp == kIvlNone || kq == kIvlNone) return kRtMissing;
  // This test comes before the custom one, so OBS against a custom interval gives .B and not a
  // plain missing value.
  if (kp == kIvlObs) return kq == kIvlObs ? ivlRelateLengths(m1, s1, m2, s2) : kIvlNestNever;
  // Custom intervals have no length to compare here; equal names are the sole evidence of equal
  // boundaries.
  if (kq == kIvlCustom) return (kp == kIvlCustom && sameName(p, q)) ? 0 : kRtMissing;

  if (ivlIsTimeKind(kp)) {
    // Seconds are the common unit for time kinds, DAY and WEEK. HOUR6 against WEEK compares 21600
    // with 604800; the WEEK offset of 172800 is a multiple of 21600, so the result is -28.
    const int64_t length = m1 * ivlTimeUnitSeconds(kp), offset = s1 * ivlTimeUnitSeconds(kp);
    if (ivlIsTimeKind(kq))
      return ivlRelateLengths(length, offset, m2 * ivlTimeUnitSeconds(kq),
                              s2 * ivlTimeUnitSeconds(kq));
    if (kq == kIvlDay) return ivlRelateLengths(length, offset, 86400 * m2, 86400 * s2);
    if (kq == kIvlWeek)
      return ivlRelateLengths(length, offset, 604800 * m2, 86400 * weekOffset(m2, s2));
    if (isWeekBased(kq)) return timeAgainstWeekBased(p, q);
    // Months vary in length, so the time period must divide a single day and be unshifted to meet
    // their boundaries. HOUR8 gives -1, HOUR5 a plain missing value.
    if (kq == kIvlTenday || kq == kIvlSemimonth || isMonthBased(kq))
      return (length <= 86400 && 86400 % length == 0 && offset == 0) ? -1 : kRtMissing;
    return kRtMissing;
  }
  if (kp == kIvlDay) return ivlRelateDay(&p, &q, m1, s1, kq, m2, s2);
  if (kp == kIvlWeek) {
    if (kq == kIvlWeek) return ivlRelateLengths(7 * m1, s1, 7 * m2, s2);
    // Both offsets are counted from a Sunday, hence the extra day for WEEKV. WEEK.2 against WEEKV
    // compares 1 with 1 and gives 0.
    if (kq == kIvlWeekV) return ivlRelateLengths(7 * m1, s1, 7 * m2, ivlFloorMod(s2 + 1, 7 * m2));
    if (kq == kIvlTenday || kq == kIvlSemimonth || isMonthBased(kq)) return kIvlNestNever;
    // These periods consist of whole weeks from Monday, so a single WEEK fits when shifted by one
    // day (WEEK.2). Longer multiples give .M whatever their shift.
    if (isRetail(kq) || kq == kIvlYearV)
      return m1 > 1 ? kIvlNestLength : s1 == 1 ? -1 : kIvlNestShift;
    return kRtMissing;
  }
  if (kp == kIvlWeekV) return ivlRelateWeekV(&p, &q, m1, s1, kq, m2, s2);
  if (kp == kIvlTenday) {
    if (kq == kIvlTenday) return ivlRelateLengths(m1, s1, m2, s2);
    // A month holds three ten-day periods, and the shift of a month-based kind counts months, so
    // both are scaled by 3. TENDAY against QTR gives -9.
    if (isMonthBased(kq)) return ivlRelateLengths(m1, s1, 3 * monthsOf(kq) * m2, 3 * s2);
    if (kq == kIvlSemimonth || isWeekBased(kq)) return kIvlNestNever;
    return kRtMissing;
  }
  if (kp == kIvlSemimonth) {
    if (kq == kIvlSemimonth) return ivlRelateLengths(m1, s1, m2, s2);
    // Half months work the same way with a factor of 2: SEMIMONTH2 against MONTH gives 0,
    // SEMIMONTH against YEAR gives -24.
    if (isMonthBased(kq)) return ivlRelateLengths(m1, s1, 2 * monthsOf(kq) * m2, 2 * s2);
    if (isWeekBased(kq)) return kIvlNestNever;
    return kRtMissing;
  }
  if (isMonthBased(kp)) {
    // Shifts are in months for these kinds, so they need no scaling. QTR against YEAR compares 3
    // with 12 and gives -4; QTR.2 against YEAR gives .S.
    if (isMonthBased(kq)) return ivlRelateLengths(monthsOf(kp) * m1, s1, monthsOf(kq) * m2, s2);
    if (isWeekBased(kq)) return kIvlNestNever;
    return kRtMissing;
  }
  if (isRetail(kp)) {
    if (isMonthBased(kq)) return kIvlNestNever;
    return ivlRelateRetail(&p, &q, m1, s1, kq, m2, s2);
  }
  if (kp == kIvlYearV) return ivlRelateWeekV(&p, &q, m1, s1, kq, m2, s2);
  return kRtMissing;
}

}  // namespace

double ivlNegateRelation(double relation) {
  // Missing results are returned untouched so that their letter survives, and 0 is returned as it
  // is so that no negative zero appears.
  if (rtIsMissing(relation) || relation == 0) return relation;
  return -relation;
}

double ivlRelateLengths(int64_t length1, int64_t offset1, int64_t length2, int64_t offset2) {
  if (length1 < 1 || length2 < 1) return kRtMissing;
  // Offsets may be negative or exceed the length; only their position within one period matters.
  const int64_t o1 = ivlFloorMod(offset1, length1);
  const int64_t o2 = ivlFloorMod(offset2, length2);
  if (length2 < length1) {
    if (length1 % length2 != 0) return kIvlNestLength;
    // The longer period's boundary must also be one of the shorter's. Lengths 12 and 3 with
    // offsets 4 and 1 give 4, since 4 mod 3 is 1; with offsets 4 and 0 they give .S.
    return ivlFloorMod(o1, length2) == o2 ? static_cast<double>(length1 / length2) : kIvlNestShift;
  }
  if (length1 < length2) {
    if (length2 % length1 != 0) return kIvlNestLength;
    return ivlFloorMod(o2, length1) == o1 ? -static_cast<double>(length2 / length1) : kIvlNestShift;
  }
  return o1 == o2 ? 0 : kIvlNestShift;
}

double ivlRelateIntervals(const TimeInterval* p, const TimeInterval* q) {
  if (p == nullptr || q == nullptr) return kRtMissing;
  const int64_t m1 = std::max(p->multiplier, 1), m2 = std::max(q->multiplier, 1);
  // WEEKDAY is taken out before the kinds are ordered, because its rules expect the WEEKDAY
  // interval first. When it is q, the sides are swapped and the result negated.
  if (p->kind == kIvlWeekday) return ivlRelateWeekday(p, q, m1, p->shift, q->kind, m2, q->shift);
  if (q->kind == kIvlWeekday)
    return ivlNegateRelation(ivlRelateWeekday(q, p, m2, q->shift, p->kind, m1, p->shift));
  // An equal shift cancels out when one length divides the other, so it can be dropped: MONTH2.2
  // against MONTH4.2 gives -2. Custom intervals are excluded because equal numbers do not mean
  // equal calendars.
  if (p->kind == q->kind && p->shift == q->shift && p->kind != kIvlCustom)
    return ivlRelateLengths(m1, 0, m2, 0);
  if (p->kind <= q->kind) return relateOrdered(*p, *q);
  // Ordering by kind code means relateOrdered needs rules for one direction of a pair; negation
  // supplies the other. A new kind needs its rule in the branch of the lower code.
  return ivlNegateRelation(relateOrdered(*q, *p));
}

double ivlRelateDay(const TimeInterval* p, const TimeInterval* q, int64_t m1, int64_t s1,
                    int32_t kind2, int64_t m2, int64_t s2) {
  switch (kind2) {
    case kIvlDay:
      return ivlRelateLengths(m1, s1, m2, s2);
    case kIvlWeek:
      return ivlRelateLengths(m1, s1, 7 * m2, weekOffset(m2, s2));
    case kIvlWeekV:
      return ivlRelateLengths(m1, s1, 7 * m2, weekVOffset(m2, s2));
    case kIvlTenday:
    case kIvlSemimonth:
    case kIvlMonth:
    case kIvlQtr:
    case kIvlSemiyear:
    case kIvlYear:
      // A single unshifted day fits into these periods a varying number of times; DAY groups have
      // no rule against them.
      return (m1 == 1 && s1 == 0) ? -1 : kRtMissing;
    default:
      break;
  }
  if (isRetail(kind2) || kind2 == kIvlYearV) {
    // Retail and ISO years are made of whole weeks starting on Mondays (day 3).
    if (m1 == 1 || (m1 == 7 && s1 == 3)) return -1;
    // DAY7 has the right length but starts on another weekday; other multipliers, such as DAY14,
    // give .M.
    return m1 == 7 ? kIvlNestShift : kIvlNestLength;
  }
  // Finer kinds have their own rules; any other pair has none.
  if (p == nullptr || q == nullptr || !(kind2 < kIvlDay || kind2 == kIvlWeekday)) return kRtMissing;
  // A time kind has a lower code than DAY, so the call swaps the pair and does not return here.
  // DAY against HOUR ends as 24.
  return ivlRelateIntervals(p, q);
}

double ivlRelateWeekV(const TimeInterval* p, const TimeInterval* q, int64_t m1, int64_t s1,
                      int32_t kind2, int64_t m2, int64_t s2) {
  if (p == nullptr || q == nullptr) return kRtMissing;
  if (p->kind == kIvlWeekV) {
    if (kind2 == kIvlWeekV) return ivlRelateLengths(7 * m1, s1, 7 * m2, s2);
    if (kind2 == kIvlYearV || isRetail(kind2)) {
      // Years begin on a Monday but do not hold a fixed number of weeks, so just the single,
      // unshifted WEEKV nests in them.
      if (m1 > 1) return kIvlNestLength;
      return s1 == 0 ? -1 : kIvlNestShift;
    }
  } else if (p->kind == kIvlYearV) {
    // The shift counts weeks, and 52 serves as the nominal year length: YEARV against YEARV2
    // compares 52 with 104 and gives -2, although some ISO years have 53 weeks.
    if (kind2 == kIvlYearV) return ivlRelateLengths(52 * m1, s1, 52 * m2, s2);
    // With the sides exchanged, p is the WEEKV interval and the branch above answers, so the
    // recursion ends after one step.
    if (kind2 == kIvlWeekV) return ivlNegateRelation(ivlRelateWeekV(q, p, m2, s2, p->kind, m1, s1));
    if (isRetail(kind2)) return ivlNegateRelation(ivlRelateRetail(q, p, m2, s2, p->kind, m1, s1));
  } else {
    return kIvlNestUnhandled;
  }
  if (kind2 == kIvlTenday || kind2 == kIvlSemimonth || isMonthBased(kind2) || kind2 == kIvlObs)
    return kIvlNestNever;
  if (!(ivlIsTimeKind(kind2) || kind2 == kIvlDay || kind2 == kIvlWeek || kind2 == kIvlWeekday))
    return kRtMissing;
  // q goes first because its code is lower or it is WEEKDAY, so its own branch decides and control
  // does not come back here with the same pair.
  return ivlNegateRelation(ivlRelateIntervals(q, p));  // DAY, WEEK, WEEKDAY, time: their rules
}

double ivlRelateRetail(const TimeInterval* p, const TimeInterval* q, int64_t m1, int64_t s1,
                       int32_t kind2, int64_t m2, int64_t s2) {
  if (p == nullptr || q == nullptr || !isRetail(p->kind)) return kIvlNestUnhandled;
  // Retail lengths and shifts are counted in retail months: 1, 3 or 12 per period, times the
  // multiplier.
  const int64_t length1 = m1 * monthsOf(p->kind);
  if (isRetail(kind2)) {
    const int64_t length2 = m2 * monthsOf(kind2);
    if (ivlRetailPattern(p->kind) == ivlRetailPattern(kind2))
      return ivlRelateLengths(length1, s1, length2, s2);
    // Patterns agree only on quarter boundaries (13 weeks each).
    if (length1 % 3 != 0 && length2 % 3 != 0) return kIvlNestLength;
    // With different patterns a shift must keep to whole quarters. One side in whole quarters is
    // enough for the length: R445MON against R454QTR gives -3, but against R454MON gives .M.
    if (s1 % 3 != 0 || s2 % 3 != 0) return kIvlNestShift;
    return ivlRelateLengths(length1, s1, length2, s2);
  }
  if (kind2 == kIvlYearV) {
    const std::span<const int32_t> starts = ivlRetailWeekStarts(ivlRetailPattern(p->kind));
    // The YEARV shift counts weeks and must be turned into retail months. With the 445 pattern, 65
    // weeks leave 13 in the year, the start of the fourth month (index 3), so the offset is 3 + 12
    // = 15.
    const int64_t weekInYear = ivlFloorMod(s2, 52);
    const auto found = std::find(starts.begin(), starts.end(), weekInYear);
    // A shift to a week in which no retail month starts cannot share boundaries with p.
    if (found == starts.end()) return kIvlNestShift;
    const int64_t offset = (found - starts.begin()) + 12 * ivlFloorDiv(s2, 52);
    return ivlRelateLengths(length1, s1, 12 * m2, offset);
  }
  if (kind2 == kIvlTenday || kind2 == kIvlSemimonth || isMonthBased(kind2) || kind2 == kIvlObs)
    return kIvlNestNever;
  if (!(ivlIsTimeKind(kind2) || kind2 == kIvlDay || kind2 == kIvlWeek || kind2 == kIvlWeekV ||
        kind2 == kIvlWeekday))
    return kRtMissing;
  return ivlNegateRelation(ivlRelateIntervals(q, p));  // the finer kinds' own rules
}

double ivlTimeAsDays(const TimeInterval* time, TimeInterval* day) {
  if (time == nullptr || day == nullptr || !ivlIsTimeKind(time->kind)) return kIvlNestUnhandled;
  const int64_t perDay = 86400 / ivlTimeUnitSeconds(time->kind);
  const int64_t m = std::max(time->multiplier, 1);
  // The largest divisor of a day's count of periods that divides the multiplier: their gcd.
  const int64_t divisor = std::gcd(perDay, m);
  // DAY can express the shift only in whole days: HOUR36.25 has a shift of 24 hours and passes,
  // HOUR36.2 gives .S.
  if (time->shift % perDay != 0) return kIvlNestShift;
  const int64_t dayShift = time->shift / perDay;
  // For HOUR36 the divisor of 24 and 36 is 12, giving DAY3 and a return value of 2: two periods of
  // 36 hours fill three days.
  const int64_t dayMultiplier = m / divisor;
  // ivlMakeInterval takes a one-based shift and leaves out a 0, so a shift of one day is passed as
  // 2 and no shift as 0.
  if (dayMultiplier > INT32_MAX ||
      ivlMakeInterval(kIvlDay, static_cast<int32_t>(dayMultiplier),
                      static_cast<int32_t>(dayShift == 0 ? 0 : dayShift + 1), day) != kIvlOk)
    return kIvlNestUnhandled;
  return static_cast<double>(perDay / divisor);
}
