/*
 * Turns the future input values of n periods and a stored final filter state into forecasts on the
 * response's own scale. The inputs' values first become one matrix of n rows with a column per
 * input, each column built by regressorsOf. The engine then fills predicted and variance from the
 * state and that matrix, and the dependent's inverse transform works on those two arrays last. A
 * step that fails ends the run with a nonzero status.
 */
#include "score/ucm_scoring.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engines/arima/arima_status.h"
#include "engines/arima/stored_state_forecast.h"
#include "engines/ucm/state_forecast.h"
#include "runtime/missing.h"
#include "score/ucm_score_record.h"

namespace {

// Regressor k of one input: its series of past and future values transformed, differenced by
// its lags, and read `delay` periods back. Without past values the future value itself.
int32_t regressorsOf(const UcmScore& score, int32_t i, const std::vector<double>& future, int32_t n,
                     double* rows, int32_t stride) {
  // Entry 0 belongs to the dependent, so input i finds its transform at i + 1.
  const SeriesTransform& t = score.transforms[size_t(i) + 1];
  const std::vector<double>& past = score.pastX[size_t(i)];
  const bool transformed = t.code != kArmTransformNone;
  // On this path the lags and the delay are not applied: future value k goes straight to row k.
  if (past.empty()) {
    for (int32_t k = 0; k < n; ++k) {
      double x = future[size_t(k)];
      if (transformed &&
          (rtIsMissing(x) || armTransformSeries(&x, 1, t.code, t.parameter, &x) != 0 ||
           rtIsMissing(x)))
        return kScUcmInputTransformFailed;
      if (rtIsMissing(x)) return kScUcmRegressorMissing;
      rows[int64_t{k} * stride] = x;
    }
    return kScUcmOk;
  }
  const int64_t p = static_cast<int64_t>(past.size());
  std::vector<double> x(past);
  x.insert(x.end(), future.begin(), future.begin() + n);
  for (double& value : x) {
    // A missing value stays missing here and fails the run only if a forecast row reads it or a
    // difference taken from it.
    if (!transformed || rtIsMissing(value)) continue;
    if (armTransformSeries(&value, 1, t.code, t.parameter, &value) != 0)
      return kScUcmInputTransformFailed;
  }
  int64_t start = 0;  // values before it were used up by the differencing
  for (const int32_t lag : score.differencing[size_t(i)].lags) {
    if (lag <= 0) continue;
    // Going backward keeps x[j - lag] undifferenced until it has been used: 1, 3, 6, 10 with lag 1
    // becomes 1, 2, 3, 4, and start moves to 1.
    for (int64_t j = static_cast<int64_t>(x.size()) - 1; j >= start + lag; --j)
      x[size_t(j)] = rtIsMissing(x[size_t(j)]) || rtIsMissing(x[size_t(j - lag)])
                         ? kRtMissing
                         : x[size_t(j)] - x[size_t(j - lag)];
    start += lag;
  }
  const int32_t delay = score.differencing[size_t(i)].delay;
  for (int32_t k = 0; k < n; ++k) {
    // With 5 past values and a delay of 2, row 0 reads index 3; lags adding up to 4 put start at
    // 4, so that row is reported missing.
    const int64_t at = p + k - delay;
    if (at < start || rtIsMissing(x[size_t(at)])) return kScUcmRegressorMissing;
    rows[int64_t{k} * stride] = x[size_t(at)];
  }
  return kScUcmOk;
}

}  // namespace

int32_t scUcmKernel(HostPool* pool, const UcmScore& score, int32_t n,
                    const std::vector<std::vector<double>>& inputs, double* predicted,
                    double* variance, double* transformedPredicted, double* transformedVariance) {
  if (n <= 0) return kScUcmOk;
  const int32_t width = score.description.nindep;
  // The loop below and regressorsOf index these vectors by input without further checks, so their
  // sizes must agree first.
  if (width < 0 || static_cast<size_t>(width) > inputs.size() ||
      score.transforms.size() != size_t(width) + 1 || score.pastX.size() != size_t(width) ||
      score.differencing.size() != size_t(width))
    return kScUcmStateMismatch;
  std::vector<double> rows(size_t(width) * size_t(n));
  for (int32_t i = 0; i < width; ++i) {
    if (inputs[size_t(i)].size() < size_t(n)) return kScUcmRegressorMissing;
    if (int32_t st = regressorsOf(score, i, inputs[size_t(i)], n, rows.data() + i, width); st != 0)
      return st;
  }
  const UcmStoredState stored{score.m,
                              score.state.data(),
                              static_cast<int64_t>(score.state.size()),
                              score.covariance.data(),
                              static_cast<int64_t>(score.covariance.size()),
                              score.lastTimeIndex > 0 ? 1 : 0,
                              score.lastTimeIndex};
  // The copy's pointers still lead to the arrays the score owns.
  uv_ucm description = score.description;  // the build may write into its own copy
  if (int32_t st = ucmForecastFromState(pool, description, stored, n,
                                        width > 0 ? rows.data() : nullptr, predicted, variance);
      st != 0)
    return st;
  switch (armInverseForecastPairs(score.transforms[0], n, pool, predicted, variance,
                                  transformedPredicted, transformedVariance)) {
    case kArmStatusOk:
      return kScUcmOk;
    case kArmStatusNoMemory:
      return kScUcmNoMemory;
    case kArmStatusForecastVarianceLost:
      return kScUcmVarianceMissing;
    default:
      return kScUcmInputTransformFailed;
  }
}
