// The guarded accumulation of the descriptive and fit statistics: a running sum refuses a term
// that could carry it past the largest double, so that an overflowing series gives a status
// instead of an infinity, and squares of huge values saturate instead of overflowing.
#pragma once

#include <cmath>

#include "runtime/numeric_limits.h"

// Magnitude beyond which a sum and a term of the same sign are not added.
inline constexpr double kMoSumGuard = 1.7976931348623155e304;
// Magnitude at and beyond which a value's square is not formed (the square root of the largest
// double).
inline constexpr double kMoSquareGuard = kRtSqrtLargestRounded;

// sum += v unless sum and v have the same sign and either exceeds kMoSumGuard in magnitude;
// false (sum unchanged) when the guard trips.
inline bool moGuardedAdd(double& sum, double v) {
  const bool sameSign = (sum >= 0.0) == (v >= 0.0);
  if (sameSign && (std::fabs(sum) > kMoSumGuard || std::fabs(v) > kMoSumGuard)) return false;
  sum += v;
  return true;
}

// v * v, or the largest double when |v| is at least kMoSquareGuard (which then trips the guard
// of any sum it is added to).
inline double moGuardedSquare(double v) {
  return std::fabs(v) < kMoSquareGuard ? v * v : kRtLargestDouble;
}
