// The summary every smoothing state and forecast pass starts from: which observations are
// usable (a missing value, a value beyond HUGE in magnitude or not a number is not), and the
// minimum, maximum, mean and scale of the usable ones.
#pragma once

#include <cstdint>

struct EsmSeriesSummary {
  int32_t validCount = 0;
  int32_t missingCount = 0;  // missing or invalid observations
  int32_t hugeCount = 0;     // observations beyond HUGE in magnitude (counted as invalid too)
  double minValue;           // missing when nothing is valid, as the three below
  double maxValue;
  double meanValue;
  double scale;  // max(|minValue|, |maxValue|)
};

// Flags each of y[0..n) in missing[0..n) (1: missing or invalid) and summarises the valid ones.
// The sum behind the mean saturates at the largest double instead of overflowing.
EsmSeriesSummary esmSummariseSeries(const double* y, int32_t n, uint8_t* missing);
