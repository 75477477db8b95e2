// The usable-element sums of the summary regressions, each gathered in one pass. Power sums are
// summed directly rather than taken from closed forms less the masked elements: the same values
// without the cancellation that subtracting from the full sums would bring on long series.
#include "engines/esm/regression_sums.h"

#include "engines/esm/esm_conventions.h"

EsmTrendSums esmTrendSums(const double* y, const uint8_t* mask, int64_t n) {
  EsmTrendSums s;
  for (int64_t k = 0; k < n; ++k) {
    if (esmIsFlagged(mask, k)) continue;
    const double t = static_cast<double>(k) + 1.0;
    const double t2 = t * t;
    s.count += 1.0;
    s.t1 += t;
    s.t2 += t2;
    s.t3 += t2 * t;
    s.t4 += t2 * t2;
    s.y += y[k];
    s.ty += t * y[k];
    s.t2y += t2 * y[k];
    s.yy += y[k] * y[k];
  }
  return s;
}

bool esmPositionSums(const double* y, const uint8_t* mask, int64_t n, int32_t seasonLength,
                     const EsmPositionSums& sums) {
  for (int32_t j = 0; j < seasonLength; ++j) {
    sums.count[j] = sums.t1[j] = sums.t2[j] = sums.y[j] = sums.ty[j] = 0.0;
  }
  for (int64_t k = 0; k < n; ++k) {
    if (esmIsFlagged(mask, k)) continue;
    const int32_t j = static_cast<int32_t>(k % seasonLength);
    const double t = static_cast<double>(k) + 1.0;
    sums.count[j] += 1.0;
    sums.t1[j] += t;
    sums.t2[j] += t * t;
    sums.y[j] += y[k];
    sums.ty[j] += t * y[k];
  }
  bool empty = false;
  for (int32_t j = 0; j < seasonLength; ++j) empty = empty || sums.count[j] == 0.0;
  return empty;
}
