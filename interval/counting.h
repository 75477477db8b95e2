// Interval counting: the number of interval boundaries after one value and up to and including
// another, for every interval kind; negative when the second value lies before the first.
#pragma once

#include "interval/time_interval.h"

// The count as an integral double, or the ordinary missing value when it is undefined. For a
// custom interval whose descriptor holds no table yet, the table is fetched for the call (the
// descriptor is read-only here, so it does not keep it).
double ivlCountIntervals(const TimeInterval* interval, double from, double to);

// The index of a valid day in a calendar kind's own unit (days, workdays for WEEKDAY, ten-day
// periods, half months, months, weeks of 52-week years for YEARV); false when the kind has no
// such index or the day cannot be split.
bool ivlCalendarIndex(const TimeInterval& interval, int64_t day, int64_t& index);
