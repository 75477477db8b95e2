// Series and cross-product routines of the diagnosis numerics: differencing, missing-value
// filling, span statistics and the sweeps of packed cross products (see series_routines.h).
#include "diagnose/series_routines.h"

#include <algorithm>
#include <vector>

#include "engines/esm/weight_estimation.h"
#include "framework/fit_statistics.h"
#include "interval/packed_index.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "statespace/vector_kernels.h"

namespace {

// A column whose sum of squares about its mean is at most this fraction of its raw sum of
// squares (a spread below 1e-6 of its level) is taken as constant.
constexpr double kConstantColumnRatio = 1e-12;

// Statistics whose definition reaches back before the span: RW_RSQ, MAXRE .. GMRAE, MASE.
bool needsWholeSeries(int32_t code) {
  return code == 13 || (code >= 61 && code <= 65) || code == 85;
}

}  // namespace

int32_t dgsHasMissing(const double* values, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    if (rtIsMissing(values[i])) return 1;
  }
  return 0;
}

void dgsDifferenceSeries(const double* source, int64_t n, double* target, int64_t* length,
                         const DifferenceList& lags) {
  std::copy(source, source + n, target);
  int64_t start = 0;
  for (int32_t l = 0; l < lags.lagCount; ++l) {
    const int64_t lag = lags.lags[l];
    for (int64_t j = n - 1; j >= start + lag; --j) {
      const double a = target[j];
      const double b = target[j - lag];
      target[j] = rtIsMissing(a) || rtIsMissing(b) ? kRtMissing : a - b;
    }
    start += lag;
    *length -= lag;
  }
}

int32_t dgsFillMissing(const double* source, int64_t n, double w, double* target) {
  int64_t valid = 0;
  for (int64_t i = 0; i < n; ++i) valid += rtIsMissing(source[i]) ? 0 : 1;
  if (valid == 0) return 0;
  if (valid == n) {
    std::copy(source, source + n, target);
    return 0;
  }
  const int64_t head = std::min<int64_t>(n, n - valid + 2);
  double sum = 0.0;
  int64_t count = 0;
  for (int64_t i = 0; i < head; ++i) {
    if (!rtIsMissing(source[i])) {
      sum += source[i];
      ++count;
    }
  }
  double level = count > 0 ? sum / static_cast<double>(count) : 0.0;
  double error = 0.0;
  for (int64_t i = 0; i < n; ++i) {
    if (!rtIsMissing(error)) level += w * error;
    if (rtIsMissing(source[i])) {
      target[i] = level;
      error = kRtMissing;
    } else {
      target[i] = source[i];
      error = source[i] - level;
    }
  }
  return 0;
}

int32_t dgsSpanStatistic(int64_t s, int64_t e, const double* actual, const double* predicted,
                         int32_t parameters, int32_t code, double* work, double* out) {
  *out = kRtMissing;
  if (actual == nullptr || predicted == nullptr || s < 0 || e <= s) {
    return moFitStatistic(kRtMissing, actual, predicted, 0, parameters,
                          static_cast<FitStatisticCode>(code), work, out);
  }
  if (needsWholeSeries(code)) {
    double* masked = work + e;
    std::fill(masked, masked + s, kRtMissing);
    std::copy(predicted + s, predicted + e, masked + s);
    return moFitStatistic(kRtMissing, actual, masked, static_cast<int32_t>(e), parameters,
                          static_cast<FitStatisticCode>(code), work, out);
  }
  return moFitStatistic(kRtMissing, actual + s, predicted + s, static_cast<int32_t>(e - s),
                        parameters, static_cast<FitStatisticCode>(code), work, out);
}

int32_t dgsSweepRank(double* packed, int32_t k, int32_t m, char* flags, double f, double* work) {
  for (int32_t i = 0; i < k; ++i) work[i] = packed[ivlPackedIndex(i, i)];
  std::fill(flags, flags + m, '0');
  for (int32_t i = 0; i < k; ++i) {
    ssnPackedSweep(packed, i, m, flags, work + m, work[i] * f);
  }
  return static_cast<int32_t>(std::count(flags, flags + k, '1'));
}

void dgsCrossProductSweep(const double* columns, int64_t n, int32_t k, double* work, char* flags) {
  const int32_t order = k + 1;
  double* diagonal = work;
  double* scratch = work + order;
  double* packed = work + 2 * order;
  std::fill(packed, packed + order * (order + 1) / 2, 0.0);
  // Each column is taken less its value in the first complete row (held in the diagonal's
  // place until the diagonal is copied): with the constant in every fit this leaves the flags
  // as they are, and it spares the constant's sweep the cancellation between the raw sums of a
  // column with a large level.
  double* shift = diagonal + 1;
  std::fill(shift, shift + k, 0.0);
  for (int64_t t = 0; t < n; ++t) {
    bool complete = true;
    for (int32_t j = 0; j < k && complete; ++j) complete = !rtIsMissing(columns[j * n + t]);
    if (!complete) continue;
    for (int32_t j = 0; j < k; ++j) shift[j] = columns[j * n + t];
    break;
  }
  for (int64_t t = 0; t < n; ++t) {
    scratch[0] = 1.0;
    for (int32_t j = 0; j < k; ++j) {
      const double v = columns[j * n + t];
      scratch[j + 1] = rtIsMissing(v) ? v : v - shift[j];
    }
    esmPackedScaledOuterUpdate(scratch, order, 1.0, packed);
  }
  std::fill(flags, flags + order, '0');
  // The constant first: every later pivot is then judged on its deviations from the mean, so a
  // column that is a combination of the constant and the columns before it (complementary 0/1
  // dummies, a shifted copy) falls below its tolerance. The tolerance is taken from the centred
  // sum of squares, not the raw one: a column with a large level and a small spread (1000 times
  // 1 +- 1e-4) has a centred sum of squares 1e-8 of its raw one and is not collinear. (With the
  // shift above, the raw sums here are those about the first complete row.)
  // The raw sums of squares of the columns as given: sum (x - s)^2 + 2 s sum (x - s) + rows s^2.
  const double rows = packed[0];
  for (int32_t i = 1; i < order; ++i) {
    const double s = shift[i - 1];
    diagonal[i] =
        packed[ivlPackedIndex(i, i)] + s * (2.0 * packed[ivlPackedIndex(i, 0)] + rows * s);
  }
  diagonal[0] = rows;
  ssnPackedSweep(packed, 0, order, flags, scratch, rows * kRtSqrtHalfEpsilonRounded);
  for (int32_t i = 1; i < order; ++i) {
    // A column constant up to a spread of 1e-6 of its level keeps its raw sum of squares as
    // the reference, which its remainder after the constant's sweep cannot pass.
    const double centred = packed[ivlPackedIndex(i, i)];
    if (centred > diagonal[i] * kConstantColumnRatio) diagonal[i] = centred;
  }
  for (int32_t i = 1; i < order; ++i) {
    ssnPackedSweep(packed, i, order, flags, scratch, diagonal[i] * kRtSqrtHalfEpsilonRounded);
  }
  flags[0] = '1';
}
