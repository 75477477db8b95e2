// moSeriesStatistic: the minimum, maximum, sum, mean, median or geometric mean of a series
// over its non-missing values. Sums go through the guarded accumulation, the median through
// the order-statistic selection on a compacted copy; nothing is allocated.
#include "framework/series_statistics.h"

#include <cmath>
#include <cstdint>

#include "framework/guarded_sum.h"
#include "runtime/missing.h"
#include "runtime/trap_math.h"

namespace {

struct Statistic {
  int32_t status;
  double value;
  int32_t used;
};

constexpr Statistic failure(int32_t status) { return {status, kRtMissing, 0}; }

// Minimum or maximum. The scan starts from the first value, so that an infinity is its own
// extreme; a NaN (a value gone wrong, not a missing value) makes the result NaN, as it makes
// the sum and the mean.
Statistic extremeOf(const double* values, int32_t n, bool largest) {
  double best = 0.0;
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double v = values[i];
    if (rtIsMissing(v)) continue;
    if (count++ == 0 || (largest ? v > best : v < best) || std::isnan(v)) best = v;
  }
  if (count == 0) return failure(kMoStatNoValues);
  return {kMoStatOk, best, count};
}

// Guarded sum, or the mean when `mean` is set.
Statistic sumOf(const double* values, int32_t n, bool mean) {
  double sum = 0.0;
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double v = values[i];
    if (rtIsMissing(v)) continue;
    if (!moGuardedAdd(sum, v)) return failure(kMoStatOverflow);
    ++count;
  }
  if (count == 0) return failure(kMoStatNoValues);
  return {kMoStatOk, mean ? sum / count : sum, count};
}

// Median of the non-missing values, compacted in order into `compact` (which may be `values`:
// a value is read before its place can be written). An odd count selects the middle rank; an
// even count selects the lower middle rank with its following value in the same call.
Statistic medianOf(const double* values, int32_t n, double* compact) {
  int32_t count = 0;
  bool sawNaN = false;
  double nanSeen = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double v = values[i];
    if (rtIsMissing(v)) continue;
    if (std::isnan(v) && !sawNaN) {
      sawNaN = true;
      nanSeen = v;
    }
    compact[count++] = v;
  }
  if (count == 0) return failure(kMoStatNoValues);
  if (sawNaN) return {kMoStatOk, nanSeen, count};  // NaN has no place in an order

  const double rank = count / 2 - (count % 2 == 0 ? 1 : 0);
  double lower = 0.0;
  double upper = 0.0;
  if (moSelectOrderStatistic(count, compact, 1, &rank, &lower, &upper) != 0) {
    return failure(kMoStatNoRatio);
  }
  if (count % 2 == 1) return {kMoStatOk, lower, count};
  // The halves are added first for precision; when that sum overflows (two values near the
  // largest double) they are halved first instead, so the median stays between them.
  double median = (lower + upper) * 0.5;
  if (!std::isfinite(median)) median = lower * 0.5 + upper * 0.5;
  return {kMoStatOk, median, count};
}

// exp of the mean logarithm. A zero contributes the logarithm of the smallest value that the
// exponential function gives back, -ln(largest double), so that the result stays defined.
Statistic geometricMeanOf(const double* values, int32_t n) {
  double logSum = 0.0;
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double v = values[i];
    if (rtIsMissing(v)) continue;
    if (v < 0.0) return failure(kMoStatNegativeLog);
    const double logarithm = v == 0.0 ? -kRtLogLargestDouble : std::log(v);
    if (!moGuardedAdd(logSum, logarithm)) return failure(kMoStatOverflow);
    ++count;
  }
  if (count == 0) return failure(kMoStatNoValues);
  const double meanLog = logSum / count;
  // A mean logarithm at ln(largest double) is taken as overflow too: there the exponential's
  // result rounds past the largest double and would trap, which must not end a statistic.
  if (meanLog >= kRtLogLargestDouble) return failure(kMoStatOverflow);
  return {kMoStatOk, rtExp(meanLog), count};
}

}  // namespace

int32_t moSeriesStatistic(const double* values, int32_t n, int32_t code, double* compact,
                          double* out, int32_t* used) {
  if (out != nullptr) *out = kRtMissing;
  if (used != nullptr) *used = 0;
  if (values == nullptr || n < 1 || out == nullptr || used == nullptr) return kMoStatBadArguments;

  Statistic result;
  switch (code) {
    case kMoStatMinimum:
      result = extremeOf(values, n, false);
      break;
    case kMoStatMaximum:
      result = extremeOf(values, n, true);
      break;
    case kMoStatSum:
      result = sumOf(values, n, false);
      break;
    case kMoStatMean:
      result = sumOf(values, n, true);
      break;
    case kMoStatMedian:
      if (compact == nullptr) return kMoStatBadArguments;
      result = medianOf(values, n, compact);
      break;
    case kMoStatGeometricMean:
      result = geometricMeanOf(values, n);
      break;
    default:
      return kMoStatBadArguments;
  }
  *out = result.value;
  *used = result.used;
  return result.status;
}
