// Accuracy helpers for the numeric tests: the relative error of a double against a long-double
// reference, and the non-finite values the bad-input cases pass.
#pragma once

#include <cmath>
#include <limits>

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

// |got - reference| / |reference|; the absolute error when the reference is 0.
inline double relativeError(double got, long double reference) {
  if (reference == 0) return std::fabs(got);
  return static_cast<double>(fabsl((static_cast<long double>(got) - reference) / reference));
}
