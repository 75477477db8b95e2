// The rational transfer-function filter in its two forms: the unmasked true filter (numerator
// factors applied top down so that it works in place, denominator factors as forward
// recursions, a pre-sample level carried through each factor's gain) and the masked
// prediction-error recursion that fills not-valid positions with their predictions.
#include "engines/arima/transfer_filter.h"

#include <algorithm>
#include <cmath>

#include "engines/arima/arima_status.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "runtime/pool_array.h"

namespace {

// Beyond this (divided by the length) a filtered value is taken as an overflow: squares and
// sums of such values would leave the double range.
constexpr double kOverflowLimit = kRtSqrtLargestRounded;

bool factorsUsable(int32_t count, const LagFactor* factors) {
  if (count > 0 && factors == nullptr) return false;
  for (int32_t f = 0; f < count; ++f) {
    const LagFactor& factor = factors[f];
    if (factor.termCount <= 0) continue;
    if (factor.lags == nullptr || factor.coefficients == nullptr) return false;
    for (int32_t k = 0; k < factor.termCount; ++k) {
      if (factor.lags[k] < 1) return false;
    }
  }
  return true;
}

double coefficientSum(const LagFactor& factor) {
  double sum = 0.0;
  for (int32_t k = 0; k < factor.termCount; ++k) sum += factor.coefficients[k];
  return sum;
}

// A numerator factor at the positions from n - 1 down to `first`, where every lag stays inside
// the series (first is at least the longest lag): the sum of the general loop, term by term in
// the same order, without its tests for the series' start. Top down, so that it works in place.
// False when a value is infinite.
template <bool Scaled>
bool numeratorInside(const double* q, const LagFactor& factor, double scale, int32_t first,
                     int32_t n, double* out) {
  const int32_t terms = factor.termCount;
  const int32_t* lags = factor.lags;
  const double* c = factor.coefficients;
  for (int32_t j = n - 1; j >= first; --j) {
    double e = Scaled ? scale * q[j] : q[j];
    for (int32_t k = 0; k < terms; ++k) e -= c[k] * q[j - lags[k]];
    if (std::isinf(e)) return false;
    out[j] = e;
  }
  return true;
}

// A denominator recursion out_k = q_k + sum d_t out_(k - lag_t) at the positions from `first` on,
// where every lag stays inside the series (first is at least the longest lag). It is a chain:
// each output waits for the one before it. The terms are added from the longest lag to the
// shortest, so that only the last multiply and add wait for the newest output (the other
// terms are ready earlier), and a lag-1 output is carried in a register rather than read back.
// On a long series this is the cost of the conditional residuals. False when a value passes the
// overflow bound.
bool denominatorInside(const double* q, const LagFactor& factor, int32_t first, int32_t n,
                       double bound, double* out) {
  const int32_t terms = factor.termCount;
  const int32_t* lags = factor.lags;
  const double* d = factor.coefficients;
  if (terms <= 0) {
    if (q != out) std::copy(q + first, q + n, out + first);
    for (int32_t k = first; k < n; ++k) {
      if (std::fabs(out[k]) > bound) return false;
    }
    return true;
  }
  if (lags[0] == 1) {
    double newest = out[first - 1];
    for (int32_t k = first; k < n; ++k) {
      double e = q[k];
      for (int32_t t = terms - 1; t >= 1; --t) e += d[t] * out[k - lags[t]];
      e += d[0] * newest;
      if (std::fabs(e) > bound) return false;
      out[k] = e;
      newest = e;
    }
    return true;
  }
  for (int32_t k = first; k < n; ++k) {
    double e = q[k];
    for (int32_t t = terms - 1; t >= 0; --t) e += d[t] * out[k - lags[t]];
    if (std::fabs(e) > bound) return false;
    out[k] = e;
  }
  return true;
}

// Unmasked form. Numerator factors run from the top position down, so that each position reads
// only source positions that are not yet overwritten; denominator factors run upwards and read
// the values already filtered.
int32_t filterUnmasked(double x0, const double* x, int32_t n, int32_t numeratorCount,
                       const LagFactor* numerator, int32_t denominatorCount,
                       const LagFactor* denominator, bool scaleFirst, double scale, double* out) {
  if (numeratorCount <= 0 && denominatorCount <= 0) {
    if (out != x) std::copy(x, x + n, out);
    return kArmStatusOk;
  }
  const double bound = kOverflowLimit / n;
  for (int32_t i = 0; i < numeratorCount; ++i) {
    const LagFactor& factor = numerator[i];
    const double* q = i == 0 ? x : out;
    const bool scaled = i == 0 && scaleFirst;
    const double lead = scaled ? scale : 1.0;
    int32_t reach = 0;
    for (int32_t k = 0; k < factor.termCount; ++k) reach = std::max(reach, factor.lags[k]);
    const bool inside = scaled ? numeratorInside<true>(q, factor, scale, reach, n, out)
                               : numeratorInside<false>(q, factor, scale, reach, n, out);
    if (!inside) return kArmStatusFilterFailed;
    for (int32_t j = std::min(n, reach) - 1; j >= 0; --j) {
      double e = scaled ? scale * q[j] : q[j];
      for (int32_t k = 0; k < factor.termCount; ++k) {
        const int32_t lag = factor.lags[k];
        if (j >= lag) {
          e -= factor.coefficients[k] * q[j - lag];
        } else if (x0 != 0.0) {
          e -= factor.coefficients[k] * x0;
        } else {
          break;  // zero pre-sample values: the remaining (longer) lags reach before 0 too
        }
      }
      // Only an input near the top of the double range gets here; such a value is no result.
      if (std::isinf(e)) return kArmStatusFilterFailed;
      out[j] = e;
    }
    x0 *= lead - coefficientSum(factor);
  }
  for (int32_t i = 0; i < denominatorCount; ++i) {
    const LagFactor& factor = denominator[i];
    const double* q = (i == 0 && numeratorCount <= 0) ? x : out;
    if (factor.termCount > 0) {
      const double gain = 1.0 - coefficientSum(factor);
      if (gain != 0.0) {
        x0 /= gain;
      } else if (x0 != 0.0) {
        return kArmStatusFilterFailed;  // the level has no finite image through this factor
      }
    }
    // Positions whose longest lag reaches before the series, then the rest.
    int32_t reach = 0;
    for (int32_t t = 0; t < factor.termCount; ++t) reach = std::max(reach, factor.lags[t]);
    const int32_t head = std::min(n, reach);
    for (int32_t k = 0; k < head; ++k) {
      double e = q[k];
      for (int32_t t = 0; t < factor.termCount; ++t) {
        const int32_t lag = factor.lags[t];
        if (k >= lag) {
          e += factor.coefficients[t] * out[k - lag];
        } else if (x0 != 0.0) {
          e += factor.coefficients[t] * x0;
        } else {
          break;
        }
      }
      if (std::fabs(e) > bound) return kArmStatusFilterFailed;
      out[k] = e;
    }
    if (head < n && !denominatorInside(q, factor, head, n, bound, out)) {
      return kArmStatusFilterFailed;
    }
  }
  return kArmStatusOk;
}

// The product of two or more factors as one factor whose arrays come from the pool; one factor
// is used as it stands. False when an allocation fails.
bool expandFactors(int32_t count, const LagFactor* factors, HostPool* pool, LagFactor* product) {
  if (count == 1) {
    *product = factors[0];
    product->termCount = std::max(product->termCount, 0);
    return true;
  }
  int64_t room = 1;
  for (int32_t f = 0; f < count; ++f) {
    const int64_t terms = std::max(factors[f].termCount, 0) + int64_t{1};
    if (__builtin_mul_overflow(room, terms, &room)) return false;
  }
  product->termCount = 0;
  product->lags = rtPoolArray<int32_t>(pool, room);
  product->coefficients = rtPoolArray<double>(pool, room);
  if (product->lags == nullptr || product->coefficients == nullptr) return false;
  for (int32_t f = 0; f < count; ++f) {
    armMultiplyFactor(factors[f].termCount, factors[f].lags, factors[f].coefficients, product);
  }
  return true;
}

// Masked form: with A = 1 - sum a B^l and D = 1 - sum d B^m, the prediction error e = x - s
// solves D e = A x, so s_j = sum a x_(j-l) - sum d (x_(j-m) - s_(j-m)) with zero pre-sample
// values and s_0 = x0.
int32_t filterMasked(double x0, double* x, const uint8_t* mask, int32_t n, int32_t numeratorCount,
                     const LagFactor* numerator, int32_t denominatorCount,
                     const LagFactor* denominator, bool scaleFirst, double scale, double* out,
                     HostPool* pool) {
  int32_t first = 0;
  while (first < n && mask[first] != 1) ++first;
  if (first == n) return kArmStatusOk;  // no valid position: nothing to predict or write
  const int32_t length = n - first;
  double* xs = x + first;
  const uint8_t* valid = mask + first;
  double* result = out + first;

  if (numeratorCount <= 0 && denominatorCount <= 0) {
    for (int32_t j = 0; j < length; ++j) {
      result[j] = valid[j] == 1 ? (scaleFirst ? scale * xs[j] : xs[j]) : kRtMissing;
    }
    return kArmStatusOk;
  }

  LagFactor a{0, nullptr, nullptr};
  LagFactor d{0, nullptr, nullptr};
  if (numeratorCount > 0 && !expandFactors(numeratorCount, numerator, pool, &a)) {
    return kArmStatusNoMemory;
  }
  if (denominatorCount > 0 && !expandFactors(denominatorCount, denominator, pool, &d)) {
    return kArmStatusNoMemory;
  }
  double* s = rtPoolArray<double>(pool, length);
  if (s == nullptr) return kArmStatusNoMemory;

  const double bound = kOverflowLimit / n;
  s[0] = x0;
  int32_t status = kArmStatusOk;
  int32_t filled = 0;  // positions 1 .. filled - 1 of xs may hold predictions
  if (valid[0] == 1 && std::fabs(xs[0] - s[0]) > bound) status = kArmStatusFilterFailed;
  for (int32_t j = 1; j < length && status == kArmStatusOk; ++j) {
    double prediction = 0.0;
    for (int32_t k = 0; k < a.termCount && a.lags[k] <= j; ++k) {
      prediction += a.coefficients[k] * xs[j - a.lags[k]];
    }
    for (int32_t k = 0; k < d.termCount && d.lags[k] <= j; ++k) {
      const int32_t lag = d.lags[k];
      prediction -= d.coefficients[k] * (xs[j - lag] - s[j - lag]);
    }
    s[j] = prediction;
    filled = j + 1;
    if (valid[j] != 1) {
      xs[j] = prediction;  // its prediction error is 0 from here on
    } else if (std::fabs(xs[j] - prediction) > bound) {
      status = kArmStatusFilterFailed;
    }
  }
  if (status != kArmStatusOk) {
    for (int32_t j = 1; j < filled; ++j) {
      if (valid[j] != 1) xs[j] = kRtMissing;
    }
    return status;
  }
  for (int32_t j = 0; j < length; ++j) {
    if (valid[j] == 1) {
      result[j] = xs[j] - s[j];
    } else {
      xs[j] = kRtMissing;
      result[j] = kRtMissing;
    }
  }
  return kArmStatusOk;
}

}  // namespace

int32_t armRationalFilter(double x0, double* x, const uint8_t* mask, int32_t n,
                          int32_t numeratorCount, const LagFactor* numerator,
                          int32_t denominatorCount, const LagFactor* denominator,
                          int32_t scaleFirst, double scale, double* out, HostPool* pool) {
  if (n <= 0) return kArmStatusOk;
  if (x == nullptr || out == nullptr || !factorsUsable(numeratorCount, numerator) ||
      !factorsUsable(denominatorCount, denominator)) {
    return kArmStatusFilterFailed;
  }
  if (mask == nullptr) {
    return filterUnmasked(x0, x, n, numeratorCount, numerator, denominatorCount, denominator,
                          scaleFirst == 1, scale, out);
  }
  return filterMasked(x0, x, mask, n, numeratorCount, numerator, denominatorCount, denominator,
                      scaleFirst == 1, scale, out, pool);
}

int32_t armFilterInput(const ArimaInputPart& part, const ArimaSeriesSet& set, int32_t i,
                       int32_t last, HostPool* pool, double* factor) {
  *factor = 1.0;
  const int32_t s = set.inputStarts[i];
  if (s >= last) return kArmStatusOk;
  double* x = set.inputs[i];
  if (rtIsMissing(x[s])) return kArmStatusInputFilterFailed;
  const uint8_t* mask = set.inputMasks[i] != nullptr ? set.inputMasks[i] + s : nullptr;
  const bool scaleFirst = part.numFactorCount != 0;
  const int32_t status = armRationalFilter(x[s], x + s, mask, last - s, part.numFactorCount,
                                           part.numFactors, part.denFactorCount, part.denFactors,
                                           scaleFirst ? 1 : 0, part.scale, x + s, pool);
  if (status != kArmStatusOk) return kArmStatusInputFilterFailed;
  *factor = scaleFirst ? 1.0 : part.scale;
  return kArmStatusOk;
}
