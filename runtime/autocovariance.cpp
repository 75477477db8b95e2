// Mean and lagged autocovariances with missing values skipped pair by pair; divisor n for a
// lag whose pairs are all complete, the number of complete pairs otherwise. One loop forms
// every lagged-product sum, with or without a validity mask.
#include "runtime/autocovariance.h"

#include "runtime/missing.h"

namespace {

// With n = 0 the loop never reads series, which is why rtMeanVariance lets a null series through
// in that case.
int64_t countPresent(const double* series, int64_t n) {
  int64_t count = 0;
  for (int64_t t = 0; t < n; ++t) {
    if (!rtIsMissing(series[t])) ++count;
  }
  return count;
}

void markNotComputed(int64_t m, double* autocovariances, int64_t* pairCounts) {
  for (int64_t k = 0; k <= m; ++k) {
    autocovariances[k] = kRtMissing;
    pairCounts[k] = 0;
  }
}

}  // namespace

double rtLaggedProductSum(const double* x, const uint8_t* mask, int64_t n, int64_t k, double centre,
                          int64_t* pairs) {
  double sum = 0.0;
  int64_t count = 0;
  for (int64_t t = 0; t + k < n; ++t) {
    // A mask replaces the missing-value test: a missing value whose mask byte is 1 goes into the
    // sum. k must not be negative, or x[t + k] would be read before the array.
    const bool present = mask != nullptr ? mask[t] == 1 && mask[t + k] == 1
                                         : !rtIsMissing(x[t]) && !rtIsMissing(x[t + k]);
    if (!present) continue;
    sum += (x[t] - centre) * (x[t + k] - centre);
    ++count;
  }
  *pairs = count;
  return sum;
}

int64_t rtMeanVariance(double* series, int64_t n, int64_t m, double* mean, double* autocovariances,
                       int64_t* pairCounts) {
  if (n < 0 || m < 0 || autocovariances == nullptr || pairCounts == nullptr) return 0;
  if (series == nullptr && n > 0) return 0;

  const int64_t present = countPresent(series, n);
  if (mean != nullptr) {
    // Returns before *mean is written, so the caller's value stays as it was.
    if (present < 2) {
      markNotComputed(m, autocovariances, pairCounts);
      return present;
    }
    double sum = 0.0;
    for (int64_t t = 0; t < n; ++t) {
      if (!rtIsMissing(series[t])) sum += series[t];
    }
    *mean = sum / static_cast<double>(present);
    for (int64_t t = 0; t < n; ++t) {
      if (!rtIsMissing(series[t])) series[t] -= *mean;
    }
  }

  for (int64_t k = 0; k <= m; ++k) {
    int64_t complete = 0;
    // The centre is 0 because the series is centred by now, either just above or by the caller.
    const double sum = rtLaggedProductSum(series, nullptr, n, k, 0.0, &complete);
    if (complete == 0) {
      autocovariances[k] = kRtMissing;
      pairCounts[k] = 0;
    } else {
      pairCounts[k] = complete;
      // With n = 10 and k = 2 there are 8 pairs: all complete gives divisor 10, 7 complete gives
      // divisor 7.
      const int64_t divisor = complete == n - k ? n : complete;
      autocovariances[k] = sum / static_cast<double>(divisor);
    }
  }
  return rtIsMissing(autocovariances[0]) ? 0 : present;
}
