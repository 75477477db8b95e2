// The rounding level of a series: the variation its values can show from the rounding of double
// arithmetic alone. A series (or its differences) whose variance is at or below this level is
// constant for every purpose of a fit, whatever the data's units: the test scales with the
// values, so y and c·y get the same verdict, and a smooth series of large values (a slow trend
// of values near 10^9, say) is not mistaken for a constant one, since only its variation is
// compared, with the rounding of its largest value.
//
// The level is (kRtRoundingUnits · ε · max|x|)², with ε = 2^-52 the spacing of doubles at 1. A
// value of magnitude m carries an error of up to ε·m/2; d-fold differences add up to 2^d of
// these, and the mean removed before the variance is a sum of n values whose rounding grows like
// √n (like n in the worst case). 2^16 units cover twelve differences of a series of a billion
// values, and still leave a relative variation of 1.5e-11 of the largest value, eleven digits
// below the level, to count as a series' own.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

inline constexpr double kRtRoundingUnits = 65536.0;

// (kRtRoundingUnits · ε · magnitude)²: the variance of rounding in values up to `magnitude`.
inline double rtRoundingVariance(double magnitude) {
  const double level = kRtRoundingUnits * DBL_EPSILON * std::fabs(magnitude);
  return level * level;
}

// The largest |x_t| of n values with the given stride, skipping NaNs (the missing values).
inline double rtLargestMagnitude(const double* x, int64_t n, int64_t stride = 1) {
  double largest = 0.0;
  for (int64_t t = 0; t < n; ++t) {
    const double a = std::fabs(x[t * stride]);
    if (a > largest) largest = a;
  }
  return largest;
}

// True when a variance of values up to `magnitude` is rounding only. An exactly constant series
// (variance 0) is constant at every magnitude, 0 included.
inline bool rtVarianceIsRounding(double variance, double magnitude) {
  return variance <= rtRoundingVariance(magnitude);
}
