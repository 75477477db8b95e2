// Date increments and alignment: move a date, datetime or observation number by n intervals
// and give the start of the interval reached, or its middle, its end, or the same position as
// the start held in its own interval. Working-day and month-based arithmetic (the retail
// calendars included) are the two families behind it.
#pragma once

#include <cstdint>

#include "interval/time_interval.h"

// Largest product of |n| and an interval's width (in days, or day bound times months) that
// the arithmetic accepts; larger steps give the missing value instead of overflowing.
inline constexpr int64_t kIvlStepGuard = 2140894312;

// The start of the interval n intervals after the one holding start (n = 0: start's own).
// The ordinary missing value for a missing or invalid start, |n| above 2147483647, or a result
// outside the valid range.
double ivlIncrement(const TimeInterval* interval, double start, double n);

// As ivlIncrement, then aligned: 'B' beginning (any other character too), 'M' middle, 'E' end,
// 'S' the same position as start in its own interval, measured in the sub-interval (null: the
// default of ivlAlignmentInterval; a record of kind NONE receives the default).
double ivlIncrementAligned(const TimeInterval* interval, double start, double n, char16_t alignment,
                           TimeInterval* subInterval);

// Whether a day is a working day of a WEEKDAY interval (not flagged in its weekend).
bool ivlIsWorkday(const TimeInterval& interval, int64_t day);

// Working-day steps of a WEEKDAY interval; a day number, or missing.
double ivlAdvanceWeekdays(const TimeInterval* interval, int64_t start, int64_t n,
                          int64_t multiplier, int64_t shift);

// Month-based steps: TENDAY, SEMIMONTH, MONTH, QTR, SEMIYEAR, YEAR and the retail kinds.
double ivlIncrementMonths(int32_t kind, int64_t start, int64_t n, int64_t multiplier,
                          int64_t shift);

// The sub-interval in which 'S' alignment measures positions; 0, or 2 (output cleared).
int32_t ivlAlignmentInterval(const TimeInterval* interval, TimeInterval* subInterval);

// Seconds since midnight of a valid datetime, in [0, 86400); missing otherwise.
double ivlTimeOfDay(double datetime);
