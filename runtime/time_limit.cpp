// The time limits a user sets on long work.
#include "runtime/time_limit.h"

#include <algorithm>
#include <cmath>

#include "runtime/missing.h"

std::chrono::steady_clock::time_point rtDeadlineAfter(double seconds) {
  using Clock = std::chrono::steady_clock;
  if (rtIsMissing(seconds) || !std::isfinite(seconds) || !(seconds > 0.0))
    return Clock::time_point::max();
  constexpr double kYear = 3.2e7;
  // The cap is applied while the value is still a double, before the cast to whole clock ticks:
  // 1e300 seconds becomes 3.2e7, about 370 days.
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(std::min(seconds, kYear)));
}
