// The building blocks of the statistics of fit: the guarded division, the error series of an
// actual and a predicted series (plain, absolute, squared, percent, symmetric, relative to a
// benchmark, and scaled errors), and the four R-square forms.
#include <bit>
#include <cmath>
#include <cstdint>

#include "framework/fit_statistics.h"
#include "framework/guarded_sum.h"
#include "framework/shifted_moments.h"
#include "runtime/guarded_ratio.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace {

bool isKnownKind(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kError:
    case ErrorKind::kAbsoluteError:
    case ErrorKind::kSquaredError:
    case ErrorKind::kPercentError:
    case ErrorKind::kAbsolutePercentError:
    case ErrorKind::kPredictedPercentError:
    case ErrorKind::kAbsolutePredictedPercentError:
    case ErrorKind::kSymmetricPercentError:
    case ErrorKind::kAbsoluteSymmetricPercentError:
    case ErrorKind::kRelativeError:
    case ErrorKind::kAbsoluteRelativeError:
    case ErrorKind::kStdDevScaledError:
    case ErrorKind::kNaiveScaledError:
      return true;
  }
  return false;
}

bool isAbsoluteKind(ErrorKind kind) {
  return kind == ErrorKind::kAbsolutePercentError ||
         kind == ErrorKind::kAbsolutePredictedPercentError ||
         kind == ErrorKind::kAbsoluteSymmetricPercentError ||
         kind == ErrorKind::kAbsoluteRelativeError || kind == ErrorKind::kStdDevScaledError;
}

bool usesBenchmark(ErrorKind kind) {
  return kind == ErrorKind::kRelativeError || kind == ErrorKind::kAbsoluteRelativeError;
}

bool sameBits(double x, double y) {
  return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(y);
}

// e / denominator for the ratio kinds; false when the quotient could not be formed (the value is
// then ordinary missing, or ".I" / ".M" for an overflow). An absolute quotient that overflows is
// ".I" whatever the signs: its magnitude is what overflowed.
bool ratioValue(double e, double denominator, bool absolute, double* value) {
  if (std::fabs(e) < kMoTinyError) {
    *value = 0.0;
    return true;
  }
  const int32_t status = moSafeRatio(e, denominator, value);
  if (status == kMoStatOk) {
    if (absolute) *value = std::fabs(*value);
    return true;
  }
  if (absolute && sameBits(*value, rtMissingFromChar(u'M'))) *value = rtMissingFromChar(u'I');
  return false;
}

void fillMissing(double* out, int32_t n) {
  for (int32_t i = 0; i < n; ++i) out[i] = kRtMissing;
}

// |e| / q, q the mean over consecutive present pairs of max(|a[j+1] - a[j]|, floor): the scale of
// the mean absolute scaled error.
int32_t naiveScaledErrors(const double* actual, const double* predicted, int32_t n, double* out) {
  double changes = 0.0;
  int64_t pairs = 0;
  for (int32_t j = 0; j + 1 < n; ++j) {
    if (rtIsMissing(actual[j]) || rtIsMissing(actual[j + 1])) continue;
    const double change = std::fmax(std::fabs(actual[j + 1] - actual[j]), kMoMinimumNaiveChange);
    if (!moGuardedAdd(changes, change)) {
      fillMissing(out, n);
      return kMoStatOverflow;
    }
    ++pairs;
  }
  if (pairs == 0) {  // also n < 2: no scale, and no value may be mistaken for a scaled error
    fillMissing(out, n);
    return kMoStatNoRatio;
  }
  const double scale = changes / static_cast<double>(pairs);
  int32_t result = kMoStatOk;
  for (int32_t i = 0; i < n; ++i) {
    const double a = actual[i];
    const double f = predicted[i];
    if (rtIsMissing(a) || rtIsMissing(f)) {
      out[i] = kRtMissing;
    } else if (!ratioValue(std::fabs(a - f), scale, true, &out[i])) {
      result = kMoStatQuotientMissing;
    }
  }
  return result;
}

}  // namespace

int32_t moSafeRatio(double numerator, double denominator, double* out) {
  if (out == nullptr) return kMoStatBadArguments;
  if (rtIsMissing(numerator) || rtIsMissing(denominator)) {
    *out = kRtMissing;
    return kMoStatNoRatio;
  }
  const double x = numerator;
  const double y = denominator;
  if (rtRatioFits(x, y)) {
    *out = x / y;
    return kMoStatOk;
  }
  // A zero denominator makes the ratio undefined, not infinite; a zero numerator gets here only
  // over a denominator that is not a number. Any other overflow gives .I or .M by the signs.
  if (y == 0.0) {
    *out = kRtMissing;
  } else if (x == 0.0) {
    *out = 0.0;
  } else {
    *out = rtGuardedRatio(x, y);
  }
  return kMoStatNoRatio;
}

int32_t moErrorSeries(double b0, const double* actual, const double* predicted, int32_t n,
                      ErrorKind kind, double* out) {
  if (actual == nullptr || predicted == nullptr || out == nullptr || n <= 0 || !isKnownKind(kind)) {
    return kMoStatBadArguments;
  }
  if (kind == ErrorKind::kNaiveScaledError) return naiveScaledErrors(actual, predicted, n, out);

  double scale = kRtMissing;  // s of the standard-deviation-scaled errors
  if (kind == ErrorKind::kStdDevScaledError) {
    SeriesSummary summary;
    moSeriesSummary(actual, n, &summary);
    scale = summary.stdDev;
  }
  const bool absolute = isAbsoluteKind(kind);
  const bool fixedBenchmark = !rtIsMissing(b0);
  bool haveBenchmark = fixedBenchmark;
  double benchmark = b0;
  int32_t result = kMoStatOk;

  for (int32_t i = 0; i < n; ++i) {
    const double a = actual[i];
    const double f = predicted[i];
    double& value = out[i];
    if (rtIsMissing(a) || rtIsMissing(f) || (usesBenchmark(kind) && !haveBenchmark) ||
        (kind == ErrorKind::kStdDevScaledError && rtIsMissing(scale))) {
      value = kRtMissing;
    } else {
      const double e = a - f;
      double denominator = 0.0;
      switch (kind) {
        case ErrorKind::kError:
          value = e;
          break;
        case ErrorKind::kAbsoluteError:
          value = std::fabs(e);
          break;
        case ErrorKind::kSquaredError:
          value = moGuardedSquare(e);
          break;
        case ErrorKind::kStdDevScaledError:
          if (std::fabs(scale) < kRtSmallestNormalRounded) {
            value = 0.0;  // no spread to scale by: every error counts as none
          } else if (!ratioValue(e, scale, true, &value)) {
            result = kMoStatQuotientMissing;
          }
          break;
        default:
          if (kind == ErrorKind::kPercentError || kind == ErrorKind::kAbsolutePercentError) {
            denominator = a;
          } else if (kind == ErrorKind::kPredictedPercentError ||
                     kind == ErrorKind::kAbsolutePredictedPercentError) {
            denominator = f;
          } else if (kind == ErrorKind::kSymmetricPercentError ||
                     kind == ErrorKind::kAbsoluteSymmetricPercentError) {
            denominator = (a + f) * 0.5;
            // Halve first when the sum itself overflows, so huge values keep a finite mean.
            if (!std::isfinite(denominator)) denominator = a * 0.5 + f * 0.5;
          } else {
            denominator = a - benchmark;
          }
          if (!ratioValue(e, denominator, absolute, &value)) result = kMoStatQuotientMissing;
          break;
      }
    }
    // The one-step naive benchmark: the last present actual value.
    if (!fixedBenchmark && !rtIsMissing(a)) {
      benchmark = a;
      haveBenchmark = true;
    }
  }
  return result;
}

int32_t moRSquare(double b0, const double* actual, const double* predicted, int32_t n, int32_t k,
                  FitStatisticCode code, double* out) {
  if (out != nullptr) *out = kRtMissing;
  if (actual == nullptr || predicted == nullptr || out == nullptr || n <= 0 || k < 0) {
    return kMoStatBadArguments;
  }
  if (code != FitStatisticCode::RSQUARE && code != FitStatisticCode::ADJ_RSQ &&
      code != FitStatisticCode::A_ADJ_RSQ && code != FitStatisticCode::RW_RSQ) {
    return kMoStatBadArguments;
  }
  int32_t firstPredicted = 0;
  while (firstPredicted < n && rtIsMissing(predicted[firstPredicted])) ++firstPredicted;

  MoShiftedMoments actuals;     // the present actual values (m of them)
  MoShiftedMoments benchmarks;  // g = a - b from the first predicted value on (K of them)
  double sse = 0.0;
  int64_t pairs = 0;  // l
  const bool fixedBenchmark = !rtIsMissing(b0);
  bool haveBenchmark = fixedBenchmark;
  double benchmark = b0;
  for (int32_t i = 0; i < n; ++i) {
    const double a = actual[i];
    if (rtIsMissing(a)) continue;
    actuals.add(a);
    if (!rtIsMissing(predicted[i])) {
      ++pairs;
      if (!moGuardedAdd(sse, moGuardedSquare(a - predicted[i]))) return kMoStatOverflow;
    }
    if (i >= firstPredicted && haveBenchmark) benchmarks.add(a - benchmark);
    if (actuals.overflow() || benchmarks.overflow()) return kMoStatOverflow;
    if (!fixedBenchmark) {
      benchmark = a;
      haveBenchmark = true;
    }
  }
  const int64_t m = actuals.count;
  if (m < 1) return kMoStatNoValues;
  if (pairs < 1) return kMoStatNoRatio;
  const double meanSquaredError = sse / static_cast<double>(pairs);

  double value = kRtMissing;
  if (code == FitStatisticCode::RW_RSQ) {
    const int64_t count = benchmarks.count;  // K
    if (count <= 1) return kMoStatNoRatio;
    const double variance = benchmarks.correctedSquares() / static_cast<double>(count);
    double ratio = 0.0;
    if (moSafeRatio(meanSquaredError, variance, &ratio) != kMoStatOk) return kMoStatNoRatio;
    value = 1.0 - ratio;
  } else {
    const double totalSquares = m == 1 ? 0.0 : actuals.correctedSquares();
    double ratio = 0.0;  // R
    if (moSafeRatio(meanSquaredError, totalSquares / static_cast<double>(m), &ratio) != kMoStatOk) {
      return kMoStatNoRatio;
    }
    const double l = static_cast<double>(pairs);
    if (code == FitStatisticCode::RSQUARE) {
      value = 1.0 - ratio;
    } else {
      if (k >= m) return kMoStatNoRatio;
      const double dfTotal = static_cast<double>(m - k);
      value = code == FitStatisticCode::ADJ_RSQ ? 1.0 - (l - 1.0) * ratio / dfTotal
                                                : 1.0 - (l + k) * ratio / dfTotal;
    }
  }
  if (!std::isfinite(value)) return kMoStatOverflow;  // a ratio near the guard times a count
  *out = value;
  return kMoStatOk;
}
