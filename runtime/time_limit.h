// The time limits a user sets on long work (a search's MAXTIME=): the point of the monotonic
// clock that work starting now must stop by.
#pragma once

#include <chrono>

// Now plus `seconds`, or the clock's largest time (no limit) when `seconds` is missing, not
// finite or not above 0. A bound beyond a year cannot bind; the cap keeps the sum within the
// clock's range.
std::chrono::steady_clock::time_point rtDeadlineAfter(double seconds);
