// Interval nesting: how the periods of two intervals p and q nest. 0 the same boundaries; n > 1
// every p period is exactly n q periods with p's boundaries among q's; -n the other way round;
// 1 (-1) p (q) periods are made of a varying number of whole q (p) periods. Special missing
// values say why they do not nest: .B never, .M lengths not multiples, .S shifts apart, .E a
// combination no rule handles, .W WEEKDAY weekends that cannot be reconciled; "." no rule.
// Exchanging p and q negates a non-zero number and keeps 0 and every missing result.
#pragma once

#include <cstdint>

#include "interval/interval_math.h"
#include "interval/time_interval.h"

inline constexpr double kIvlNestNever = ivlMissingLetter(u'B');      // .B
inline constexpr double kIvlNestLength = ivlMissingLetter(u'M');     // .M
inline constexpr double kIvlNestShift = ivlMissingLetter(u'S');      // .S
inline constexpr double kIvlNestUnhandled = ivlMissingLetter(u'E');  // .E
inline constexpr double kIvlNestWeekend = ivlMissingLetter(u'W');    // .W

double ivlRelateIntervals(const TimeInterval* p, const TimeInterval* q);

// The comparison of two lengths in one unit with boundary offsets (taken modulo the lengths).
double ivlRelateLengths(int64_t length1, int64_t offset1, int64_t length2, int64_t offset2);
// A relation seen from the other side: non-zero numbers negated, 0 and missing kept.
double ivlNegateRelation(double relation);

// Kind-specific parts, p first: (p, q, p's multiplier, p's shift, q's kind, multiplier, shift).
double ivlRelateDay(const TimeInterval* p, const TimeInterval* q, int64_t m1, int64_t s1,
                    int32_t kind2, int64_t m2, int64_t s2);
double ivlRelateRetail(const TimeInterval* p, const TimeInterval* q, int64_t m1, int64_t s1,
                       int32_t kind2, int64_t m2, int64_t s2);
double ivlRelateWeekV(const TimeInterval* p, const TimeInterval* q, int64_t m1, int64_t s1,
                      int32_t kind2, int64_t m2, int64_t s2);
// The DAY interval whose periods are whole groups of a time interval's periods, and how many
// time periods one DAY period holds; .S when the time shift is not a whole number of days.
double ivlTimeAsDays(const TimeInterval* time, TimeInterval* day);

// WEEKDAY intervals, p being the WEEKDAY interval.
double ivlRelateWeekday(const TimeInterval* p, const TimeInterval* q, int64_t m1, int64_t s1,
                        int32_t kind2, int64_t m2, int64_t s2);
double ivlRelateWeekdayDay(const TimeInterval* weekday, const TimeInterval* day);
double ivlRelateWeekdayWeek(const TimeInterval* weekday, const TimeInterval* week);
double ivlRelateWeekdayWeekV(const TimeInterval* weekday, const TimeInterval* week);
// The day (counted from Sunday 27 December 1959) on which the WEEKDAY interval's periods start;
// .E for another kind.
double ivlWeekdayStartOffset(const TimeInterval* weekday);
