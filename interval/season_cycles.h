// Season cycles: the coarser interval one seasonal pattern spans (YEAR for months, DAY for
// hours, WEEK for working days), the number of intervals per cycle, the season index of
// consecutive observations, and increments and counts that keep weekly data in 52-week
// seasonal years.
#pragma once

#include <cstdint>

#include "interval/time_interval.h"

// 0 cycle and season length set; 1 no cycle (length 0, cycle cleared); 2 a null argument.
// NONE and OBS intervals have no cycle.
int32_t ivlSeasonCycle(const TimeInterval* interval, double referenceDate, TimeInterval* cycle,
                       int32_t* seasonLength);

// As ivlSeasonCycle, with the caller's preferred weekly season (52 or 53) in *seasonLength:
// WEEK gives 53 only when 53 is asked for, WEEKV 52 only when 52 is; NONE gives 2; OBS gives
// the cycle OBS<m> with one season.
int32_t ivlCycleOfInterval(const TimeInterval* interval, double referenceDate, TimeInterval* cycle,
                           int32_t* seasonLength);
// The same at day 0 whatever the date.
int32_t ivlCycleOfIntervalFixed(const TimeInterval* interval, double referenceDate,
                                TimeInterval* cycle, int32_t* seasonLength);

// Season indexes of count consecutive intervals, the first holding the start date. On entry
// *seasonLength is the caller's length (negative: the cycle's, returned). extraIndex is the
// index of the extra week of a 53-week year (0 when it exceeds the length); -2 builds the cycle
// from the season length. 0 written; 1 no seasonality (all 0); -1 failure (all 0).
int32_t ivlSeasonIndexes(const TimeInterval* interval, double start, int32_t extraIndex,
                         int64_t count, int32_t* indexes, int32_t* seasonLength);

// The interval spanning n consecutive intervals, re-expressed as a simpler named interval where
// one fits (MONTH3 as QTR, R445MON12 as R445YR, DAY7 as WEEK). 0, or 2 for a null argument or
// a multiple out of range.
int32_t ivlMultipleInterval(const TimeInterval* interval, int64_t n, TimeInterval* result,
                            int32_t weekly);

// ivlIncrement keeping weekly data in 52-week seasonal years, and aligning to a sub-interval
// (null for none) for YEAR on WEEK, YEAR or SEMIMONTH on WEEKDAY, and WEEK on WEEKDAY.
double ivlIncrementInCycle(const TimeInterval* interval, double date, double n,
                           const TimeInterval* subInterval);
// ivlCountIntervals counting weekly intervals in 52-week seasonal years.
double ivlCountInCycle(const TimeInterval* interval, double a, double b,
                       const TimeInterval* subInterval);
