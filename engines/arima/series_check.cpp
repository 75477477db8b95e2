// The set-up's judgement of one series before anything is fitted: transform it (a LOGIT scale
// from the values, kept local), difference it, and say whether anything usable is left, whether
// it is constant, and whether missing values remain.
#include <algorithm>

#include "engines/arima/series_preparation.h"
#include "runtime/missing.h"
#include "runtime/rounding_level.h"
#include "statespace/vector_kernels.h"

namespace {

// Differences by (1 - B^d) for each positive lag, treating missing values as invalid (a
// difference touching one is missing) when there is no mask to read. Values move to the front.
int32_t differenceByValue(double* x, int32_t n, const DifferenceList& list) {
  for (int32_t k = 0; k < list.lagCount; ++k) {
    const int32_t d = list.lags[k];
    if (d <= 0) continue;
    if (d >= n) return 0;
    for (int32_t t = n - 1; t >= d; --t) {
      x[t] = (rtIsMissing(x[t]) || rtIsMissing(x[t - d])) ? kRtMissing : x[t] - x[t - d];
    }
    std::copy(x + d, x + n, x);
    n -= d;
  }
  return n;
}

}  // namespace

int32_t armCheckSeries(const SeriesTransform* transform, const DifferenceList* differencing,
                       const double* values, int32_t count, double* work, uint8_t* mask) {
  if (count <= 0 || values == nullptr || work == nullptr || transform == nullptr) return -1;
  std::copy_n(values, count, work);
  double parameter = transform->parameter;
  if (transform->code == kArmTransformLogit && armLogitScale(work, count, &parameter) != 0) {
    return -1;
  }
  const int32_t transformStatus = armTransformSeries(work, count, transform->code, parameter, work);
  if (transformStatus < 0) return transformStatus;

  int32_t missing = 0;
  for (int32_t t = 0; t < count; ++t) {
    const bool valid = !rtIsMissing(work[t]);
    if (mask != nullptr) mask[t] = valid ? 1 : 0;
    if (!valid) ++missing;
  }
  if (missing >= count) return 2;
  // The level the differences' rounding is judged against: the transformed values' largest.
  const double magnitude = rtLargestMagnitude(work, count);

  double* x = work;
  int32_t length = count;
  if (differencing != nullptr && differencing->lags != nullptr && differencing->lagCount > 0) {
    if (missing > 0 && mask != nullptr) {
      uint8_t* m = mask;
      armApplyDifferencing(&x, &length, differencing->lagCount, differencing->lags, &m);
    } else if (missing > 0) {
      length = differenceByValue(x, length, *differencing);
    } else {
      armApplyDifferencing(&x, &length, differencing->lagCount, differencing->lags, nullptr);
    }
  }
  if (length <= 0) return 1;

  double mean = 0.0;
  int32_t valid = length;
  bool holdsMissing = false;
  if (missing > 0) {
    valid = 0;
    double sum = 0.0;
    for (int32_t t = 0; t < length; ++t) {
      if (rtIsMissing(x[t])) continue;
      sum += x[t];
      ++valid;
    }
    if (valid == 0) return 1;
    holdsMissing = valid < length;
    mean = sum / valid;
  } else {
    mean = ssnVectorSum(x, length) / length;
  }
  double squares = 0.0;
  for (int32_t t = 0; t < length; ++t) {
    if (rtIsMissing(x[t])) continue;
    const double deviation = x[t] - mean;
    squares += deviation * deviation;
  }
  // Constant when the differenced series varies no more than the rounding of its values.
  if (rtVarianceIsRounding(squares / valid, magnitude)) return 1;
  return holdsMissing ? 3 : 0;
}
