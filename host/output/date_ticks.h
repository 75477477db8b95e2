// Ticks of a time axis on round calendar values: the first of a month whose number is a
// multiple of 1, 3 or 6 months, or the first of January of years divisible by a round step
// (1, 2, 5, 10, 20, 50, ...); short spans tick on days, weeks (Mondays) or round clock times.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

enum class TimeScale { kDays, kSeconds };  // day numbers, or datetimes in seconds

// The ticks inside [lo, hi] (days since 1 January 1960, or seconds since its midnight): the
// finest round calendar step that gives from 2 to maxTicks ticks. Empty when no calendar step
// fits (a span too short or too long, or values outside the calendar); the caller then ticks
// the axis as numbers.
std::vector<double> dateAxisTicks(double lo, double hi, TimeScale scale, int32_t maxTicks);

}  // namespace host
