// Flags and summary of a series for the smoothing state operations.
#include "engines/esm/series_summary.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engines/esm/esm_conventions.h"

// Classifies every observation in one pass, writing its flag and feeding only the usable ones into
// running extremes and a sum, from which the mean and scale are derived after the loop. Each
// element lands in exactly one of the valid and missing counts, so together they equal n.
EsmSeriesSummary esmSummariseSeries(const double* y, int32_t n, uint8_t* missing) {
  constexpr double kLargest = std::numeric_limits<double>::max();
  EsmSeriesSummary summary;
  double minValue = 0.0, maxValue = 0.0, sum = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double value = y[i];
    const bool huge = !rtIsMissing(value) && std::fabs(value) > kEsmHuge;
    const bool invalid = rtIsMissing(value) || std::isnan(value) || huge;
    missing[i] = invalid ? 1 : 0;
    if (invalid) {
      ++summary.missingCount;
      if (huge) ++summary.hugeCount;
      continue;
    }
    // The first valid value seeds both extremes; starting from 0 would give 5, 7 a minimum of 0.
    if (summary.validCount == 0) {
      minValue = maxValue = value;
    } else {
      minValue = std::min(minValue, value);
      maxValue = std::max(maxValue, value);
    }
    ++summary.validCount;
    // The remaining room is tested before adding, because the sum itself could already overflow.
    if (value > 0 && sum > kLargest - value) {
      sum = kLargest;
    } else if (value < 0 && sum < -kLargest - value) {
      sum = -kLargest;
    } else {
      sum += value;
    }
  }
  summary.minValue = summary.maxValue = summary.meanValue = summary.scale = kRtMissing;
  if (summary.validCount > 0) {
    summary.minValue = minValue;
    summary.maxValue = maxValue;
    summary.meanValue = sum / summary.validCount;
    summary.scale = std::max(std::fabs(minValue), std::fabs(maxValue));
  }
  return summary;
}
