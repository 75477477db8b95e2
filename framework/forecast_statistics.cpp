// The statistics of a forecast span (one pass with its own accumulators, as the model manager
// asks for them over a holdout) and the summary of one series (counts, missing runs, moments)
// that every variable keeps and that scales the standard-deviation-scaled errors.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "framework/fit_statistics.h"
#include "framework/guarded_sum.h"
#include "framework/shifted_moments.h"
#include "runtime/guarded_ratio.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace {

// Below this corrected sum of squares of the actual values the span's R-square is not formed.
constexpr double kMinimumSpread = kRtSqrtSmallestRounded;

// x / y that saturates at ±kMoSquareGuard instead of overflowing; missing when either is missing.
// Unlike rtGuardedRatio, an overflow gives a number, which saturated() recognises so that the
// span's statistics leave it out, and a zero numerator gives +0 whatever the denominator.
double saturatingRatio(double x, double y) {
  if (rtIsMissing(x) || rtIsMissing(y)) return kRtMissing;
  return rtClampedRatio(x, y);
}

bool saturated(double q) { return std::fabs(q) >= kMoSquareGuard; }

// The running extremes of a value stream.
struct Extremes {
  double minimum = kRtMissing;
  double maximum = kRtMissing;
  bool any = false;
  void add(double v) {
    if (!any || v < minimum) minimum = v;
    if (!any || v > maximum) maximum = v;
    any = true;
  }
};

// Every count 0 and every statistic the ordinary missing value.
void clearSpanStatistics(ForecastSpanStatistics* out) {
  using S = ForecastSpanStatistics;
  constexpr double S::*kStatistics[] = {
      &S::ussActual, &S::cssActual, &S::SSE, &S::MSE,     &S::RMSE,    &S::UMSE,
      &S::URMSE,     &S::MAPE,      &S::MAE, &S::RSQUARE, &S::ADJ_RSQ, &S::A_ADJ_RSQ,
      &S::RW_RSQ,    &S::AIC,       &S::SBC, &S::APC,     &S::MAXERR,  &S::MINERR,
      &S::MAXPE,     &S::MINPE,     &S::ME,  &S::MPE};
  static_assert(std::size(kStatistics) == 22);
  *out = S{};
  for (double S::*field : kStatistics) out->*field = kRtMissing;
}

}  // namespace

int32_t moForecastStatistics(double b0, const double* actual, const double* predicted, int32_t n,
                             int32_t k, ForecastSpanStatistics* out) {
  if (out == nullptr) return kMoStatBadArguments;
  clearSpanStatistics(out);
  if (n <= 0) return 0;
  if (actual == nullptr || predicted == nullptr || k < 0) return kMoStatBadArguments;

  int32_t begin = 0;
  int32_t end = n;
  rtTrimMissing(predicted, begin, end);

  int32_t presentActual = 0;
  int32_t missingPredicted = n - (end - begin);
  for (int32_t i = 0; i < n; ++i) {
    if (!rtIsMissing(actual[i])) ++presentActual;
  }

  MoShiftedMoments actuals;      // present actual values of the span
  MoShiftedMoments differences;  // d = a - p, the one-step changes
  double sse = 0.0, sumError = 0.0, sumAbsError = 0.0;
  bool sseOverflow = false, errorOverflow = false, absErrorOverflow = false;
  Extremes errors;
  int64_t m = 0;
  double sumPercent = 0.0, sumAbsPercent = 0.0;
  bool percentOverflow = false;
  Extremes percents;
  int64_t t = 0;
  double previous = b0;
  for (int32_t i = begin; i < end; ++i) {
    const double a = actual[i];
    const double f = predicted[i];
    if (rtIsMissing(f)) ++missingPredicted;
    if (!rtIsMissing(a)) {
      actuals.add(a);
      if (!rtIsMissing(previous)) differences.add(a - previous);
      if (!rtIsMissing(f)) {
        const double e = a - f;
        sseOverflow = sseOverflow || !moGuardedAdd(sse, moGuardedSquare(e));
        errorOverflow = errorOverflow || !moGuardedAdd(sumError, e);
        absErrorOverflow = absErrorOverflow || !moGuardedAdd(sumAbsError, std::fabs(e));
        errors.add(e);
        ++m;
        const double q = saturatingRatio(e, a);
        if (!rtIsMissing(q) && !saturated(q)) {
          percentOverflow = percentOverflow || !moGuardedAdd(sumPercent, q) ||
                            !moGuardedAdd(sumAbsPercent, std::fabs(q));
          percents.add(q);
          ++t;
        }
      }
    }
    previous = a;  // a missing value suppresses the next difference
  }

  out->dfError = static_cast<int32_t>(m - k);
  out->nobsSpan = end - begin;
  out->nobs = n;
  out->nmissActual = n - presentActual;
  out->nmissPredicted = missingPredicted;
  out->nparms = k;
  if (m == 0) return presentActual;

  const double count = static_cast<double>(m);
  if (!actuals.squaresOverflow) out->ussActual = actuals.sumSquares;
  // The corrected sum of squares of the span's actual values over their own count, so that it is
  // never negative when some of them have no predicted value.
  if (!actuals.shiftedOverflow) out->cssActual = actuals.correctedSquares();
  if (!sseOverflow) {
    const double mse = sse / count;
    out->SSE = sse;
    out->MSE = mse;
    out->RMSE = mse > 0.0 ? std::sqrt(mse) : 0.0;
    if (m > k) {
      const double umse = sse / static_cast<double>(m - k);
      out->UMSE = umse;
      out->URMSE = umse > 0.0 ? std::sqrt(umse) : 0.0;
      const double apc = (k + count) / static_cast<double>(m - k) / count * sse;
      if (std::isfinite(apc)) out->APC = apc;
    }
    if (mse >= kRtSmallestNormalRounded) {
      out->AIC = 2.0 * k + count * std::log(mse);
      out->SBC = count * std::log(mse) + k * std::log(count);
    }
    const double spread = out->cssActual;
    if (!rtIsMissing(spread) && spread > kMinimumSpread) {
      double ratio = 0.0;
      if (moSafeRatio(sse, spread, &ratio) == kMoStatOk) {
        const double rsquare = 1.0 - ratio;
        out->RSQUARE = rsquare;
        if (m > k) {
          out->ADJ_RSQ = 1.0 - (count - 1.0) * (1.0 - rsquare) / static_cast<double>(m - k);
          out->A_ADJ_RSQ = 1.0 - (k + count) * (1.0 - rsquare) / static_cast<double>(m - k);
        }
      }
    }
    if (differences.count >= 2 && !differences.shiftedOverflow) {
      const double variance =
          differences.correctedSquares() / static_cast<double>(differences.count);
      // A saturated ratio (no variation in the changes) has no R-square to give.
      const double ratio = saturatingRatio(mse, variance);
      if (!saturated(ratio)) out->RW_RSQ = 1.0 - ratio;
    }
  }
  if (!absErrorOverflow) out->MAE = sumAbsError / count;
  if (!errorOverflow) out->ME = sumError / count;
  out->MAXERR = errors.maximum;
  out->MINERR = errors.minimum;
  if (t > 0 && !percentOverflow) {
    out->MAPE = 100.0 * sumAbsPercent / static_cast<double>(t);
    out->MPE = 100.0 * sumPercent / static_cast<double>(t);
    out->MAXPE = 100.0 * percents.maximum;
    out->MINPE = 100.0 * percents.minimum;
  }
  return presentActual;
}

void moSeriesSummary(const double* values, int32_t n, SeriesSummary* out) {
  if (out == nullptr) return;
  *out = SeriesSummary{0, 0, 0, 0, 0, kRtMissing, kRtMissing, kRtMissing, kRtMissing, kRtMissing};
  if (values == nullptr || n <= 0) return;

  // Plain sums (the summary reports no status): a sum that leaves the doubles is detected at the
  // end instead. The spread is formed from the values relative to the first one, so that a
  // constant series has exactly 0.
  int32_t present = 0;
  double sum = 0.0;
  double first = 0.0;
  double shiftedSum = 0.0;
  double shiftedSquares = 0.0;
  Extremes extremes;
  int32_t run = 0;
  int32_t shortestRun = 0;
  int32_t longestRun = 0;
  auto closeRun = [&] {
    if (run == 0) return;
    shortestRun = longestRun == 0 ? run : std::min(shortestRun, run);
    longestRun = std::max(longestRun, run);
    run = 0;
  };
  for (int32_t i = 0; i < n; ++i) {
    const double v = values[i];
    if (rtIsMissing(v)) {
      ++run;
      continue;
    }
    closeRun();
    if (present == 0) first = v;
    ++present;
    sum += v;
    const double d = v - first;
    shiftedSum += d;
    shiftedSquares += d * d;
    extremes.add(v);
  }
  closeRun();

  out->nobs = n;
  out->nonmissing = present;
  out->nmiss = n - present;
  out->minMissingRun = shortestRun;
  out->maxMissingRun = longestRun;
  if (present == 0) return;
  out->minimum = extremes.minimum;
  out->maximum = extremes.maximum;
  if (std::isfinite(sum)) {
    out->sum = sum;
    out->mean = sum / present;
  }
  if (present >= 2) {
    const double spread = shiftedSquares - shiftedSum * (shiftedSum / present);
    if (std::isfinite(spread)) out->stdDev = spread > 0.0 ? std::sqrt(spread / (present - 1)) : 0.0;
  }
}
