// The statistics of fit of a model: moFitStatistics fills the whole FitStatistics record, and
// moFitStatistic computes one statistic by its selection code (how a holdout is scored). Both
// build error series (error_series.cpp) and take their descriptive statistics
// (series_statistics.h) in caller scratch.
#include "framework/fit_statistics.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "framework/guarded_sum.h"
#include "framework/series_statistics.h"
#include "framework/shifted_moments.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace {

using F = FitStatistics;

// One descriptive statistic of a series, with the number of values it came from.
struct Taken {
  int32_t status = kMoStatOk;
  double value = kRtMissing;
  int32_t used = 0;
  // Only an exact kMoStatOk counts, so a statistic that comes with a warning is treated as not
  // taken.
  bool ok() const { return status == kMoStatOk; }
};

Taken takeStatistic(double* series, int32_t n, int32_t code, double* compact) {
  Taken taken;
  taken.status = moSeriesStatistic(series, n, code, compact, &taken.value, &taken.used);
  // The value becomes missing on every status but OK, whatever moSeriesStatistic left in it, so
  // callers may use value without seeing a partial result.
  if (!taken.ok()) taken.value = kRtMissing;
  return taken;
}

// The information criteria and error variances from the sum of squared errors over `used`
// errors and k parameters; each is missing where it is undefined.
double unbiasedMse(double sse, int32_t used, int32_t k) {
  // With used equal to k no degrees of freedom remain and the division would be by zero. An SSE of
  // 40 from 10 errors and 2 parameters gives 40 / 8 = 5.
  return used > k ? sse / static_cast<double>(used - k) : kRtMissing;
}

double rootOf(double value) {
  return !rtIsMissing(value) && value >= 0.0 ? std::sqrt(value) : kRtMissing;
}

double logMse(double sse, int32_t used) {  // ln(SSE / n'), missing below the smallest normal
  if (used < 1) return kRtMissing;
  const double mse = sse / used;
  // A perfect fit has an SSE of 0 and no logarithm, so AIC, SBC and AICC all come out missing for
  // it.
  return mse >= kRtSmallestNormalRounded ? std::log(mse) : kRtMissing;
}

double aicOf(double sse, int32_t used, int32_t k) {
  const double logged = logMse(sse, used);
  // For SSE 40, 10 errors and k = 2, this is 10 * ln(4) + 4, about 17.86; sbcOf replaces the 4 by
  // 2 * ln(10) and gives about 18.47.
  return rtIsMissing(logged) ? kRtMissing : used * logged + 2.0 * k;
}

double sbcOf(double sse, int32_t used, int32_t k) {
  const double logged = logMse(sse, used);
  return rtIsMissing(logged) ? kRtMissing : used * logged + k * std::log(static_cast<double>(used));
}

double aiccOf(double aic, int32_t used, int32_t k) {
  // At used = k + 1 the divisor below would be 0, so the correction needs at least two more errors
  // than parameters.
  if (rtIsMissing(aic) || static_cast<int64_t>(used) - k < 2) return kRtMissing;
  // For 10 errors and k = 2 the correction is 2 * 2 * 3 / 7, about 1.71.
  const double correction = 2.0 * k * (k + 1.0) / (static_cast<double>(used) - k - 1.0);
  // Comparing against the largest double less the correction detects an overflow without
  // performing the addition that would overflow.
  return aic > kRtLargestDouble - correction ? kRtMissing : aic + correction;
}

double apcOf(double sse, int32_t used, int32_t k) {
  if (used <= k) return kRtMissing;
  const double total = static_cast<double>(used) + k;
  // Dividing the limit by total tests the product before it is formed, so total * sse below stays
  // finite. For SSE 40, 10 errors and k = 2, the result is 12 * 40 / 8 / 10 = 6.
  if (sse >= kRtLargestDouble / total) return kRtMissing;
  return total * sse / static_cast<double>(used - k) / used;
}

// A family of statistics taken from one error series into the record.
struct FieldStatistic {
  int32_t code = 0;  // moSeriesStatistic code
  double F::*field = nullptr;
};
// One error series is built per family and up to five statistics are read from it. Unused slots
// keep a null field, which ends the loop in FitPass::family, so entries must be filled from the
// front without gaps.
struct Family {
  ErrorKind kind;
  bool wholeArrays;  // over all n observations rather than the span
  double scale;      // 100 for the percent statistics
  FieldStatistic statistics[5];
};

// Plain and absolute errors, taken before the squared errors.
constexpr Family kErrorFamilies[] = {
    {ErrorKind::kError,
     false,
     1.0,
     {{kMoStatMean, &F::ME}, {kMoStatMinimum, &F::MINERR}, {kMoStatMaximum, &F::MAXERR}}},
    {ErrorKind::kAbsoluteError, false, 1.0, {{kMoStatMean, &F::MAE}}},
};

// Percent, scaled and relative errors, taken after the R-square forms, in this order.
constexpr Family kRatioFamilies[] = {
    {ErrorKind::kPercentError,
     false,
     100.0,
     {{kMoStatMean, &F::MPE}, {kMoStatMinimum, &F::MINPE}, {kMoStatMaximum, &F::MAXPE}}},
    {ErrorKind::kAbsolutePercentError,
     false,
     100.0,
     {{kMoStatMean, &F::MAPE}, {kMoStatGeometricMean, &F::GMAPE}, {kMoStatMedian, &F::MDAPE}}},
    {ErrorKind::kStdDevScaledError,
     false,
     100.0,
     {{kMoStatMean, &F::MAPES},
      {kMoStatGeometricMean, &F::GMAPES},
      {kMoStatMedian, &F::MDAPES},
      {kMoStatMinimum, &F::MINAPES},
      {kMoStatMaximum, &F::MAXAPES}}},
    {ErrorKind::kPredictedPercentError,
     false,
     100.0,
     {{kMoStatMean, &F::MPPE}, {kMoStatMinimum, &F::MINPPE}, {kMoStatMaximum, &F::MAXPPE}}},
    {ErrorKind::kAbsolutePredictedPercentError,
     false,
     100.0,
     {{kMoStatMean, &F::MAPPE}, {kMoStatGeometricMean, &F::GMAPPE}, {kMoStatMedian, &F::MDAPPE}}},
    {ErrorKind::kSymmetricPercentError,
     false,
     100.0,
     {{kMoStatMean, &F::MSPE}, {kMoStatMinimum, &F::MINSPE}, {kMoStatMaximum, &F::MAXSPE}}},
    {ErrorKind::kAbsoluteSymmetricPercentError,
     false,
     100.0,
     {{kMoStatMean, &F::SMAPE}, {kMoStatGeometricMean, &F::GMASPE}, {kMoStatMedian, &F::MDASPE}}},
    {ErrorKind::kRelativeError,
     true,
     1.0,
     {{kMoStatMean, &F::MRE}, {kMoStatMinimum, &F::MINRE}, {kMoStatMaximum, &F::MAXRE}}},
    {ErrorKind::kAbsoluteRelativeError,
     true,
     1.0,
     {{kMoStatMean, &F::MRAE}, {kMoStatGeometricMean, &F::GMRAE}, {kMoStatMedian, &F::MDRAE}}},
};

// clearFitStatistics walks this table to mark statistics as missing. A statistic left out of it
// would keep the value FitStatistics{} gives it, and a failed computation could then pass for a
// result.
constexpr double F::*kFitStatisticFields[] = {
    &F::meanActual, &F::ussActual, &F::cssActual, &F::SSE,       &F::MSE,    &F::RMSE,   &F::UMSE,
    &F::URMSE,      &F::RSQUARE,   &F::ADJ_RSQ,   &F::A_ADJ_RSQ, &F::RW_RSQ, &F::AIC,    &F::AICC,
    &F::SBC,        &F::APC,       &F::MAE,       &F::ME,        &F::MAXERR, &F::MINERR, &F::MASE,
    &F::GMAPE,      &F::MDAPE,     &F::MAPE,      &F::MPE,       &F::MAXPE,  &F::MINPE,  &F::GMAPES,
    &F::MDAPES,     &F::MAPES,     &F::MAXAPES,   &F::MINAPES,   &F::GMASPE, &F::MDASPE, &F::SMAPE,
    &F::MSPE,       &F::MAXSPE,    &F::MINSPE,    &F::GMRAE,     &F::MDRAE,  &F::MRAE,   &F::MRE,
    &F::MAXRE,      &F::MINRE,     &F::GMAPPE,    &F::MDAPPE,    &F::MAPPE,  &F::MPPE,   &F::MAXPPE,
    &F::MINPPE};
// This counts table entries, not members of the struct: a new statistic needs its own entry here
// and a higher number.
static_assert(std::size(kFitStatisticFields) == 50);

void clearFitStatistics(FitStatistics* out) {
  *out = FitStatistics{};
  // The assignment above resets the counts; the doubles then need a pass of their own, because
  // missing is a distinct marker that callers test with rtIsMissing.
  for (double F::*field : kFitStatisticFields) out->*field = kRtMissing;
  for (double& value : out->reservedValues) value = kRtMissing;
}

// The scratch and failure bookkeeping of one moFitStatistics call.
class FitPass {
 public:
  // The scratch belongs to the caller and must hold 2n doubles. The split is at n, the full number
  // of observations, because some series cover the whole arrays and not just the span.
  FitPass(double* work, int32_t n) : series_(work), compact_(work + n) {}

  // Builds an error series into the first half of the scratch; false when it failed.
  bool build(double b0, const double* actual, const double* predicted, int32_t n, ErrorKind kind) {
    // A warning is not negative, so a series in which some quotients are missing still counts as
    // built and its statistics are taken.
    return note(moErrorSeries(b0, actual, predicted, n, kind, series_)) >= 0;
  }

  // Takes one statistic of the last series built, compacting into the second half.
  Taken take(int32_t n, int32_t code) {
    // Compacting into a separate buffer keeps the series whole, so family can take several
    // statistics one after another from a single build.
    Taken taken = takeStatistic(series_, n, code, compact_);
    note(taken.status);
    return taken;
  }

  void family(const Family& family, double b0, const double* actual, const double* predicted,
              int32_t n, FitStatistics* out) {
    // When the build fails, the family's fields keep the missing value set at the start and the
    // pass goes on with the next family.
    if (!build(b0, actual, predicted, n, family.kind)) return;
    for (const FieldStatistic& statistic : family.statistics) {
      if (statistic.field == nullptr) break;
      const Taken taken = take(n, statistic.code);
      // Scaling happens after the statistic is taken, so a mean ratio of 0.05 is stored as 5 in a
      // percent family.
      if (taken.ok()) out->*statistic.field = taken.value * family.scale;
    }
  }

  // Keeps the last failure; warnings do not count.
  int32_t note(int32_t status) {
    // A later failure replaces an earlier one, so the order of the steps in moFitStatistics
    // decides which status is returned. Fields already filled stay valid alongside it.
    if (status < 0) status_ = status;
    return status;
  }
  int32_t status() const { return status_; }

 private:
  double* series_;
  double* compact_;
  int32_t status_ = kMoStatOk;
};

// How moFitStatistic turns the statistic of the error series into its value.
enum class Finish { kPlain, kPercent, kRoot, kUnbiased, kUnbiasedRoot, kAic, kSbc, kApc, kAicc };

struct CodeRule {
  FitStatisticCode code;
  ErrorKind kind;
  int32_t statistic;  // moSeriesStatistic code
  Finish finish;
};

// The statistic and the finish of a row must agree. The finishes that use k or a logarithm expect
// the sum of squared errors and divide by the count themselves; given the mean, they would divide
// twice. kRoot takes the mean, since it only extracts the root.
constexpr CodeRule kCodeRules[] = {
    {FitStatisticCode::SSE, ErrorKind::kSquaredError, kMoStatSum, Finish::kPlain},
    {FitStatisticCode::MSE, ErrorKind::kSquaredError, kMoStatMean, Finish::kPlain},
    {FitStatisticCode::RMSE, ErrorKind::kSquaredError, kMoStatMean, Finish::kRoot},
    {FitStatisticCode::UMSE, ErrorKind::kSquaredError, kMoStatSum, Finish::kUnbiased},
    {FitStatisticCode::URMSE, ErrorKind::kSquaredError, kMoStatSum, Finish::kUnbiasedRoot},
    {FitStatisticCode::AIC, ErrorKind::kSquaredError, kMoStatSum, Finish::kAic},
    {FitStatisticCode::SBC, ErrorKind::kSquaredError, kMoStatSum, Finish::kSbc},
    {FitStatisticCode::APC, ErrorKind::kSquaredError, kMoStatSum, Finish::kApc},
    {FitStatisticCode::AICC, ErrorKind::kSquaredError, kMoStatSum, Finish::kAicc},
    {FitStatisticCode::MINERR, ErrorKind::kError, kMoStatMinimum, Finish::kPlain},
    {FitStatisticCode::MAXERR, ErrorKind::kError, kMoStatMaximum, Finish::kPlain},
    {FitStatisticCode::ME, ErrorKind::kError, kMoStatMean, Finish::kPlain},
    {FitStatisticCode::MAE, ErrorKind::kAbsoluteError, kMoStatMean, Finish::kPlain},
    {FitStatisticCode::MINPE, ErrorKind::kPercentError, kMoStatMinimum, Finish::kPercent},
    {FitStatisticCode::MAXPE, ErrorKind::kPercentError, kMoStatMaximum, Finish::kPercent},
    {FitStatisticCode::MPE, ErrorKind::kPercentError, kMoStatMean, Finish::kPercent},
    {FitStatisticCode::MAPE, ErrorKind::kAbsolutePercentError, kMoStatMean, Finish::kPercent},
    {FitStatisticCode::MDAPE, ErrorKind::kAbsolutePercentError, kMoStatMedian, Finish::kPercent},
    {FitStatisticCode::GMAPE, ErrorKind::kAbsolutePercentError, kMoStatGeometricMean,
     Finish::kPercent},
    {FitStatisticCode::MINSPE, ErrorKind::kSymmetricPercentError, kMoStatMinimum, Finish::kPercent},
    {FitStatisticCode::MAXSPE, ErrorKind::kSymmetricPercentError, kMoStatMaximum, Finish::kPercent},
    {FitStatisticCode::MSPE, ErrorKind::kSymmetricPercentError, kMoStatMean, Finish::kPercent},
    {FitStatisticCode::SMAPE, ErrorKind::kAbsoluteSymmetricPercentError, kMoStatMean,
     Finish::kPercent},
    {FitStatisticCode::MDASPE, ErrorKind::kAbsoluteSymmetricPercentError, kMoStatMedian,
     Finish::kPercent},
    {FitStatisticCode::GMASPE, ErrorKind::kAbsoluteSymmetricPercentError, kMoStatGeometricMean,
     Finish::kPercent},
    {FitStatisticCode::MINRE, ErrorKind::kRelativeError, kMoStatMinimum, Finish::kPlain},
    {FitStatisticCode::MAXRE, ErrorKind::kRelativeError, kMoStatMaximum, Finish::kPlain},
    {FitStatisticCode::MRE, ErrorKind::kRelativeError, kMoStatMean, Finish::kPlain},
    {FitStatisticCode::MRAE, ErrorKind::kAbsoluteRelativeError, kMoStatMean, Finish::kPlain},
    {FitStatisticCode::MDRAE, ErrorKind::kAbsoluteRelativeError, kMoStatMedian, Finish::kPlain},
    {FitStatisticCode::GMRAE, ErrorKind::kAbsoluteRelativeError, kMoStatGeometricMean,
     Finish::kPlain},
    {FitStatisticCode::MINPPE, ErrorKind::kPredictedPercentError, kMoStatMinimum, Finish::kPercent},
    {FitStatisticCode::MAXPPE, ErrorKind::kPredictedPercentError, kMoStatMaximum, Finish::kPercent},
    {FitStatisticCode::MPPE, ErrorKind::kPredictedPercentError, kMoStatMean, Finish::kPercent},
    {FitStatisticCode::MAPPE, ErrorKind::kAbsolutePredictedPercentError, kMoStatMean,
     Finish::kPercent},
    {FitStatisticCode::MDAPPE, ErrorKind::kAbsolutePredictedPercentError, kMoStatMedian,
     Finish::kPercent},
    {FitStatisticCode::GMAPPE, ErrorKind::kAbsolutePredictedPercentError, kMoStatGeometricMean,
     Finish::kPercent},
    {FitStatisticCode::MINAPES, ErrorKind::kStdDevScaledError, kMoStatMinimum, Finish::kPercent},
    {FitStatisticCode::MAXAPES, ErrorKind::kStdDevScaledError, kMoStatMaximum, Finish::kPercent},
    {FitStatisticCode::MAPES, ErrorKind::kStdDevScaledError, kMoStatMean, Finish::kPercent},
    {FitStatisticCode::MDAPES, ErrorKind::kStdDevScaledError, kMoStatMedian, Finish::kPercent},
    {FitStatisticCode::GMAPES, ErrorKind::kStdDevScaledError, kMoStatGeometricMean,
     Finish::kPercent},
    {FitStatisticCode::MASE, ErrorKind::kNaiveScaledError, kMoStatMean, Finish::kPlain},
};

// Returns null for a code without a row. The R-square codes have none, which is why moFitStatistic
// sends them to moRSquare before it looks here.
const CodeRule* findRule(FitStatisticCode code) {
  for (const CodeRule& rule : kCodeRules) {
    if (rule.code == code) return &rule;
  }
  return nullptr;
}

// The value of a rule from the statistic taken; *status may turn into -2 (k not below n') or the
// warning 4 (an undefined criterion).
double finishRule(Finish finish, const Taken& taken, int32_t k, int32_t* status) {
  const double value = taken.value;
  const int32_t used = taken.used;
  double result = kRtMissing;
  switch (finish) {
    case Finish::kPlain:
      return value;
    case Finish::kPercent:
      return value * 100.0;
    case Finish::kRoot:
      return rootOf(value);
    case Finish::kUnbiased:
    case Finish::kUnbiasedRoot:
    case Finish::kApc:
      // Checked before the formulas run, so that too many parameters are reported as a missing
      // ratio and not confused with the overflow reported for APC below.
      if (k >= used) {
        *status = kMoStatNoRatio;
        return kRtMissing;
      }
      if (finish == Finish::kUnbiased) return unbiasedMse(value, used, k);
      if (finish == Finish::kUnbiasedRoot) return rootOf(unbiasedMse(value, used, k));
      result = apcOf(value, used, k);
      // Since k is below used here, a missing APC can only come from the overflow guard in apcOf.
      if (rtIsMissing(result)) *status = kMoStatOverflow;
      return result;
    case Finish::kAic:
      result = aicOf(value, used, k);
      break;
    case Finish::kSbc:
      result = sbcOf(value, used, k);
      break;
    case Finish::kAicc:
      // A missing AIC passes straight through aiccOf, so both an undefined logarithm and too few
      // errors end in the warning below.
      result = aiccOf(aicOf(value, used, k), used, k);
      break;
  }
  if (rtIsMissing(result)) *status = kMoStatCriterionMissing;
  return result;
}

}  // namespace

int32_t moFitStatistics(double* work, double b0, const double* actual, const double* predicted,
                        int32_t n, int32_t k, FitStatistics* out) {
  // Clearing comes before the argument checks, so a rejected call with a usable out leaves missing
  // values and not those of an earlier call.
  if (out != nullptr) clearFitStatistics(out);
  if (actual == nullptr || predicted == nullptr || out == nullptr || n < 0 || k < 0) {
    return kMoStatBadArguments;
  }
  // Tested before work, so an empty series reports no values even when no scratch was supplied.
  if (n == 0) return kMoStatNoValues;
  if (work == nullptr) return kMoStatBadArguments;

  // Trim: the span runs from the first to the last present predicted value.
  int32_t begin = 0;
  int32_t end = n;
  auto countTrimmed = [&](int32_t i) {
    ++out->nmissPredicted;
    if (rtIsMissing(actual[i])) ++out->nmissActual;
  };
  while (begin < end && rtIsMissing(predicted[begin])) countTrimmed(begin++);
  while (end > begin && rtIsMissing(predicted[end - 1])) countTrimmed(--end);
  // With predicted values (missing, 3, missing, 4, missing), begin is 1, end is 4 and the span
  // holds 3 observations. Trimming has counted two missing predictions and the loop below adds the
  // inner one, so the counts cover all n observations.
  const int32_t spanN = end - begin;
  const double* spanActual = actual + begin;
  const double* spanPredicted = predicted + begin;
  out->nobs = n;
  out->nobsSpan = spanN;
  out->nparms = k;

  MoShiftedMoments actuals;
  int32_t pairs = 0;
  for (int32_t i = 0; i < spanN; ++i) {
    const bool actualMissing = rtIsMissing(spanActual[i]);
    const bool predictedMissing = rtIsMissing(spanPredicted[i]);
    if (actualMissing) ++out->nmissActual;
    if (predictedMissing) ++out->nmissPredicted;
    if (!actualMissing) actuals.add(spanActual[i]);
    if (!actualMissing && !predictedMissing) ++pairs;
  }
  // Set before the return for an empty span, and negative when k exceeds the complete pairs. If
  // every prediction is missing, the span is empty and this is -k.
  out->dfError = pairs - k;
  if (actuals.count == 0) return kMoStatNoValues;

  FitPass pass(work, n);
  // The sum, the squares and the shifted sums overflow independently. A single value of 1e200 has
  // a finite mean although its square exceeds the double range, so meanActual can be present while
  // ussActual is missing.
  if (actuals.sumOverflow) {
    pass.note(kMoStatOverflow);
  } else {
    out->meanActual = actuals.sum / static_cast<double>(actuals.count);
  }
  if (actuals.squaresOverflow) {
    pass.note(kMoStatOverflow);
  } else {
    out->ussActual = actuals.sumSquares;
  }
  // Second pass: squared deviations from the mean, taken relative to the first value so that a
  // constant series gives exactly 0.
  if (!actuals.shiftedOverflow) {
    // For actuals 10, 12 and 14 the shift is 10 and the shifted sum 0 + 2 + 4 = 6, so the centre
    // is 2, the deviations are -2, 0 and 2, and the result is 8.
    const double centre = actuals.shiftedSum / static_cast<double>(actuals.count);
    double css = 0.0;
    bool cssOk = true;
    for (int32_t i = 0; i < spanN && cssOk; ++i) {
      if (rtIsMissing(spanActual[i])) continue;
      cssOk = moGuardedAdd(css, moGuardedSquare((spanActual[i] - actuals.shift) - centre));
    }
    if (cssOk) out->cssActual = css;
  }
  // The loop stops at the first overflow and leaves cssActual missing, so this one test covers a
  // failure in either pass.
  if (actuals.shiftedOverflow || rtIsMissing(out->cssActual)) pass.note(kMoStatOverflow);

  for (std::size_t i = 0; i < 2 * static_cast<std::size_t>(n); ++i) work[i] = 0.0;

  for (const Family& family : kErrorFamilies) {
    pass.family(family, b0, spanActual, spanPredicted, spanN, out);
  }
  int32_t used = 0;  // n', the number of squared errors
  if (pass.build(b0, spanActual, spanPredicted, spanN, ErrorKind::kSquaredError)) {
    const Taken sse = pass.take(spanN, kMoStatSum);
    if (sse.ok()) {
      out->SSE = sse.value;
      used = sse.used;
    }
  }
  // used stays 0 when the series or its sum failed, and the fields below then remain missing. An
  // undefined criterion is also just left missing here, without a status, whereas moFitStatistic
  // reports one.
  if (!rtIsMissing(out->SSE) && used >= 1) {
    const double sse = out->SSE;
    out->MSE = sse / used;
    out->RMSE = rootOf(out->MSE);
    out->UMSE = unbiasedMse(sse, used, k);
    out->URMSE = rootOf(out->UMSE);
    out->AIC = aicOf(sse, used, k);
    out->AICC = aiccOf(out->AIC, used, k);
    out->SBC = sbcOf(sse, used, k);
    out->APC = apcOf(sse, used, k);
  }

  // moRSquare sets its output to missing first and writes a value only on success, so passing the
  // fields directly leaves no partial result after a failure.
  pass.note(
      moRSquare(b0, spanActual, spanPredicted, spanN, k, FitStatisticCode::RSQUARE, &out->RSQUARE));
  pass.note(
      moRSquare(b0, spanActual, spanPredicted, spanN, k, FitStatisticCode::ADJ_RSQ, &out->ADJ_RSQ));
  pass.note(moRSquare(b0, spanActual, spanPredicted, spanN, k, FitStatisticCode::A_ADJ_RSQ,
                      &out->A_ADJ_RSQ));
  // The benchmark of the random-walk R-square may come from before the span.
  pass.note(moRSquare(b0, actual, predicted, n, k, FitStatisticCode::RW_RSQ, &out->RW_RSQ));

  for (const Family& family : kRatioFamilies) {
    if (family.wholeArrays) {
      // When b0 is missing, the benchmark is the last present actual before each observation,
      // which may lie before the span. For actuals 10, 12, 15 with only the last predicted, as 14,
      // the whole arrays give (15 - 14) / (15 - 12) = 1/3; the span alone would have no benchmark.
      pass.family(family, b0, actual, predicted, n, out);
    } else {
      pass.family(family, b0, spanActual, spanPredicted, spanN, out);
    }
  }

  // The scale of MASE draws on every consecutive pair of actual values.
  if (!pass.build(b0, actual, predicted, n, ErrorKind::kNaiveScaledError)) return pass.status();
  // For those actuals the changes are 2 and 3; if both exceed the floor the scale is 2.5, and the
  // one error of 1 gives 0.4. Without two neighbouring present actuals the build fails, and the
  // call has already returned with MASE missing.
  const Taken mase = pass.take(n, kMoStatMean);
  if (mase.ok()) out->MASE = mase.value;
  return pass.status();
}

int32_t moFitStatistic(double b0, const double* actual, const double* predicted, int32_t n,
                       int32_t k, FitStatisticCode code, double* work, double* out) {
  // Written before the checks, so each failing return below leaves a missing value in a non-null
  // out.
  if (out != nullptr) *out = kRtMissing;
  if (actual == nullptr || predicted == nullptr || work == nullptr || out == nullptr || n <= 0 ||
      k < 0) {
    return kMoStatBadArguments;
  }
  // These forms need sums over the actual values and perhaps a benchmark, not one statistic of an
  // error series, so they bypass the rule table. They leave work untouched, though it must still
  // be non-null.
  if (code == FitStatisticCode::RSQUARE || code == FitStatisticCode::ADJ_RSQ ||
      code == FitStatisticCode::A_ADJ_RSQ || code == FitStatisticCode::RW_RSQ) {
    return moRSquare(b0, actual, predicted, n, k, code, out);
  }
  const CodeRule* rule = findRule(code);
  if (rule == nullptr) return kMoStatBadArguments;
  // The arrays are used as given, without the trimming moFitStatistics does, and work needs only n
  // doubles since a single statistic is taken.
  const int32_t built = moErrorSeries(b0, actual, predicted, n, rule->kind, work);
  // Only a failure stops here. A warning about missing quotients lets the statistic be taken from
  // the series and is not passed on to the caller.
  if (built < 0) return built;
  // The median and geometric mean compact the series into the same n doubles.
  const Taken taken = takeStatistic(work, n, rule->statistic, work);
  if (!taken.ok()) return taken.status;
  int32_t status = kMoStatOk;
  *out = finishRule(rule->finish, taken, k, &status);
  // An undefined criterion returns its status together with a missing *out, so the caller can tell
  // it from a computed value either way.
  return status;
}
