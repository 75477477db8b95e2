// Sample autocovariances and cross-covariances with optional validity masks, and the
// Yule-Walker solve by sweeps of the packed system bordered by its right-hand side (the sweep
// operator leaves A^-1 c in the border row), pulled into the stationary region afterwards.
#include "engines/arima/sample_moments.h"

#include <algorithm>
#include <cmath>

#include "engines/arima/arma_kernels.h"
#include "engines/arima/stationarity.h"
#include "runtime/autocovariance.h"
#include "runtime/missing.h"
#include "statespace/vector_kernels.h"

namespace {

bool isValid(const uint8_t* mask, int64_t position) {
  return mask == nullptr || mask[position] == 1;
}

// Centres the n values of v about the mean of its valid positions (at those positions only)
// and gives the variance there (missing when none is valid) and the valid count.
double centre(double* v, const uint8_t* mask, int32_t n, int32_t* validCount) {
  double sum = 0.0;
  int32_t count = 0;
  for (int32_t t = 0; t < n; ++t) {
    if (isValid(mask, t)) {
      sum += v[t];
      ++count;
    }
  }
  *validCount = count;
  if (count == 0) return kRtMissing;
  const double mean = sum / count;
  double squares = 0.0;
  for (int32_t t = 0; t < n; ++t) {
    if (isValid(mask, t)) {
      v[t] -= mean;
      squares += v[t] * v[t];
    }
  }
  return squares / count;
}

}  // namespace

int32_t armSampleAutocov(const double* x, const uint8_t* mask, int32_t n, int32_t maxLag,
                         double* work, int32_t* counts, double* gamma) {
  int32_t status = 0;
  int32_t L = maxLag;
  if (L >= n) {
    status = kArmMomentsLagLowered;
    L = n - 1;
  }
  if (L < 0) return status;
  std::copy(x, x + n, work);

  if (mask == nullptr) {
    const double mean = ssnVectorSum(work, n) / n;
    for (int32_t t = 0; t < n; ++t) work[t] -= mean;
    for (int32_t h = 0; h <= L; ++h) {
      gamma[h] = armDotProduct(work, work + h, n - h) / n;
      counts[h] = n - h;
    }
    return status;
  }

  int32_t valid = 0;
  centre(work, mask, n, &valid);
  for (int32_t h = 0; h <= L; ++h) {
    int64_t pairs = 0;
    const double sum = rtLaggedProductSum(work, mask, n, h, 0.0, &pairs);
    counts[h] = static_cast<int32_t>(pairs);
    if (pairs == 0) {
      gamma[h] = kRtMissing;
      status = kArmMomentsLagWithoutPair;
    } else {
      gamma[h] = sum / pairs;
    }
  }
  return status;
}

int32_t armSampleCrossCov(int32_t maxLag, double* y, const uint8_t* yMask, int32_t yFirst,
                          int32_t yLast, double* x, const uint8_t* xMask, int32_t xFirst,
                          int32_t xLast, int32_t* counts, double* cross, double* varY, double* varX,
                          int32_t* noOverlap) {
  const int32_t first = std::max(yFirst, xFirst);
  const int32_t last = std::min(yLast, xLast);
  if (last < first) {
    *noOverlap = 1;
    return 0;
  }
  *noOverlap = 0;
  const int32_t N = last - first + 1;
  double* ys = y + first;
  double* xs = x + first;
  const uint8_t* ym = yMask != nullptr ? yMask + first : nullptr;
  const uint8_t* xm = xMask != nullptr ? xMask + first : nullptr;
  const bool masked = ym != nullptr || xm != nullptr;

  int32_t yValid = 0;
  int32_t xValid = 0;
  *varY = centre(ys, ym, N, &yValid);
  *varX = centre(xs, xm, N, &xValid);

  const int32_t L = std::max(0, std::min(N - 1, maxLag));
  for (int32_t h = -L; h <= L; ++h) {
    // Pairs (x_t, y_(t+h)) with both positions inside the span.
    const int32_t tFrom = std::max(0, -h);
    const int32_t tTo = std::min(N, N - h);
    double sum = 0.0;
    int32_t pairs = 0;
    if (!masked) {
      sum = armDotProduct(xs + tFrom, ys + tFrom + h, tTo - tFrom);
      pairs = tTo - tFrom;
    } else {
      for (int32_t t = tFrom; t < tTo; ++t) {
        if (isValid(xm, t) && isValid(ym, t + h)) {
          sum += xs[t] * ys[t + h];
          ++pairs;
        }
      }
    }
    counts[L + h] = pairs;
    if (!masked) {
      cross[L + h] = sum / N;
    } else {
      cross[L + h] = pairs == 0 ? kRtMissing : sum / pairs;
    }
  }
  return L;
}

void armYuleWalkerSweep(double tolerance, int32_t p, int32_t k, double* packed, const double* gamma,
                        char* flags, int32_t* lags, double* work, double* border) {
  if (p <= 0) return;
  const int32_t order = p + 1;
  // Toeplitz block: entry (i, j) = gamma(|k + i - j|), j <= i.
  for (int32_t i = 0; i < p; ++i) {
    double* row = packed + static_cast<int64_t>(i) * (i + 1) / 2;
    for (int32_t j = 0; j <= i; ++j) {
      const int32_t lag = k + i - j;
      row[j] = gamma[lag < 0 ? -lag : lag];
    }
  }
  double* last = packed + static_cast<int64_t>(p) * (p + 1) / 2;
  for (int32_t i = 0; i < p; ++i) last[i] = gamma[k + i + 1];
  last[p] = 0.0;
  for (int32_t i = 0; i < order; ++i) flags[i] = '0';
  for (int32_t i = 0; i < p; ++i) lags[i] = i + 1;

  // The pivots are partial variances, in the units of gamma: the tolerance is taken relative to
  // gamma(0) where gamma(0) is below 1, so that a series in small units keeps the pivots it has
  // in ordinary ones (an absolute 1e-7 refused every pivot of a series whose variance is 1e-7).
  const double level =
      std::isfinite(gamma[0]) && std::fabs(gamma[0]) < 1.0 ? std::fabs(gamma[0]) : 1.0;
  const double scaled = tolerance * level;
  for (int32_t i = 0; i < p; ++i) {
    const double diagonal = packed[static_cast<int64_t>(i) * (i + 1) / 2 + i];
    ssnPackedSweep(packed, i, order, flags, work, diagonal >= 0.0 ? scaled : -scaled);
    if (flags[i] == '0') border[i] = 0.1;
  }
  // Missing moments leave undefined coefficients; they count as refused pivots.
  for (int32_t i = 0; i < p; ++i) {
    if (!std::isfinite(border[i])) border[i] = 0.1;
  }
  armShrinkToStationary(lags, border, p, work);
}
