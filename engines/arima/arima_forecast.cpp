// The ARIMA forecast driver: transform and prepare the series, add the inputs' filtered
// contributions, run the forecasting core, then turn the variances into standard errors and
// normal confidence limits and inverse-transform everything into the scale of the series.
#include "engines/arima/arima_forecast.h"

#include <algorithm>
#include <cmath>

#include "engines/arima/arima_status.h"
#include "engines/arima/exact_recursion.h"
#include "engines/arima/noise_recursion.h"
#include "interval/probability.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"

namespace {

bool present(double v) { return !rtIsMissing(v); }

// The confidence alpha actually used: out-of-range values mean 0.05, then the clamp.
double effectiveAlpha(double alpha) {
  if (!(alpha <= 0.9999999 && alpha >= 1e-7)) alpha = 0.05;  // also a NaN or missing alpha
  return std::min(std::max(alpha, 1e-6), 0.999999);
}

}  // namespace

int32_t armAllocateForecastWork(const ArimaDependentPart& dependent, int32_t spanEnd,
                                UsableSpan usable, HostPool* pool, ArimaForecastArrays* arrays,
                                ArimaForecastPolynomials* polynomials) {
  const int32_t arCount = dependent.arFactors != nullptr ? dependent.arFactorCount : 0;
  const int32_t maCount = dependent.maFactors != nullptr ? dependent.maFactorCount : 0;
  int32_t arDegree = 0, arTerms = 0, maDegree = 0, maTerms = 0, diffLags = 0;
  armFactorDegree(arCount, dependent.arFactors, &arDegree, &arTerms);
  armFactorDegree(maCount, dependent.maFactors, &maDegree, &maTerms);
  const int32_t diffOrder = armDifferencingOrder(dependent.differencing, &diffLags);
  // Indexed by position: the result may reach the span end or t + n, plus a lead.
  const int32_t n = std::max(usable.leadAvailable, 0);
  const int64_t extent = int64_t{std::max(spanEnd, usable.end + n)} + n + 1;
  const int64_t workLength =
      std::max(extent, armExactRecursionWorkDoubles(arDegree, maDegree) + int64_t{1});
  ArimaForecastArrays& a = *arrays;
  a = {rtPoolArray<double>(pool, extent), rtPoolArray<double>(pool, extent),
       rtPoolArray<double>(pool, extent), rtPoolArray<double>(pool, extent),
       rtPoolArray<double>(pool, workLength)};
  // Multiplying the expanded differencing by one more factor (1 - B^l) needs 2p + 1 terms for
  // the p it has, p at most the total order.
  const int64_t diffRoom = 2 * int64_t{diffLags} + 2 * int64_t{diffOrder} + 2;
  if (a.P == nullptr || a.V == nullptr || a.X == nullptr || a.noise == nullptr || a.W == nullptr ||
      !armAllocateLagList(pool, ssnExpandedTermBound(arCount, dependent.arFactors),
                          &polynomials->ar) ||
      !armAllocateLagList(pool, ssnExpandedTermBound(maCount, dependent.maFactors),
                          &polynomials->ma) ||
      !armAllocateLagList(pool, diffRoom, &polynomials->differencing)) {
    return kArmStatusNoMemory;
  }
  return kArmStatusOk;
}

int32_t armForecastModel(ArimaModel* model, const ArimaSeriesInput* series, FitSpan span,
                         int32_t method, double alpha, HostPool* resultPool, HostPool* workPool,
                         ArimaForecastResult** result) {
  if (model == nullptr || model->dependent == nullptr || series == nullptr ||
      series->dependent == nullptr || result == nullptr) {
    return kArmStatusTooFewObservations;
  }
  const ArimaDependentPart& dependent = *model->dependent;

  // Transform the dependent series (and the inputs) into a copy.
  ArimaSeriesInput transformed{};
  int32_t status = armTransformInputs(model, series, 0, workPool, &transformed);
  if (status == kArmStatusNoMemory) return status;
  if (status != kArmStatusOk) return kArmStatusTransformFailed;
  const double* y = transformed.dependent;
  const int32_t spanEnd = std::min(span.end, transformed.length);

  // Trailing missing values are forecast: each one raises a positive lead by one.
  FitSpan prepared = span;
  for (int32_t e = spanEnd; e > std::max(span.start, 0) && rtIsMissing(y[e - 1]); --e) {
    if (span.lead > 0) ++prepared.lead;
  }

  UsableSpan usable{};
  ArimaSeriesSet set{};
  status = armPrepareSeries(model, prepared, &transformed, workPool, &usable, &set);
  if (status != kArmStatusOk) return status;
  const int32_t f = usable.first;
  const int32_t t = usable.end;
  const int32_t n = std::max(usable.leadAvailable, 0);

  ArimaForecastArrays arrays{};
  ArimaForecastPolynomials polynomials{};
  status = armAllocateForecastWork(dependent, spanEnd, usable, workPool, &arrays, &polynomials);
  if (status != kArmStatusOk) return status;

  // Inputs through their transfer functions.
  status = armAddInputEffects(*model, set, t + n, arrays.X, nullptr, workPool);
  if (status != kArmStatusOk) return status;

  armForecastCore(dependent, y, spanEnd, set.dependent, f, t - f, n, arrays, polynomials,
                  set.combinedMask, method);

  // Extent of the result: the data reach the last present value of the span, the forecasts
  // the last present prediction.
  int32_t u = t;
  for (int32_t i = spanEnd - 1; i >= t; --i) {
    if (present(y[i])) {
      u = i + 1;
      break;
    }
  }
  int32_t m = n;
  if (u >= t + n) {
    m = 0;
  } else if (u > t && n > 0) {
    for (int32_t i = t + n - 1; i >= u; --i) {
      if (present(arrays.P[i])) {
        m = i + 1 - u;
        break;
      }
    }
  }
  const int32_t total = u + m;

  double* block = rtPoolArray<double>(resultPool, 6 * int64_t{total});
  auto* record = rtPoolArray<ArimaForecastResult>(resultPool, 1);
  if (block == nullptr || record == nullptr) return kArmStatusNoMemory;
  *record = ArimaForecastResult{f,
                                u,
                                m,
                                block,
                                block + total,
                                block + 2 * total,
                                block + 5 * total,
                                alpha,
                                block + 3 * total,
                                block + 4 * total,
                                m};
  std::copy(series->dependent, series->dependent + u, record->actual);

  // Standard errors; nothing is predicted before f or past t + n (no forecast exists there).
  double* P = arrays.P;
  double* S = arrays.X;  // the input contributions are no longer needed
  for (int32_t k = 0; k < total; ++k) {
    if (k < f || k >= t + n) P[k] = kRtMissing;
    const bool usableVariance = present(arrays.V[k]) && arrays.V[k] > 0.0 && present(P[k]);
    S[k] = k >= f && usableVariance ? std::sqrt(arrays.V[k]) : kRtMissing;
  }

  // Normal confidence limits on the transformed scale.
  const double q = esmNormalQuantile(1.0 - effectiveAlpha(alpha) * 0.5);
  for (int32_t k = 0; k < total; ++k) {
    const bool both = present(P[k]) && present(S[k]);
    record->lower[k] = both ? P[k] - q * S[k] : kRtMissing;
    record->upper[k] = both ? P[k] + q * S[k] : kRtMissing;
  }

  // Back to the scale of the series.
  const SeriesTransform& transform = dependent.transform;
  if (transform.code == kArmTransformNone) {
    std::copy(P, P + total, record->predicted);
    std::copy(S, S + total, record->standardError);
  } else {
    armInverseForecasts(P, S, total, transform.code, transform.parameter, transform.option,
                        workPool, record->predicted, record->standardError);
    armInverseTransform(record->lower, total, transform.code, transform.parameter, record->lower);
    armInverseTransform(record->upper, total, transform.code, transform.parameter, record->upper);
    // The inverse leaves a value missing when it cannot represent it (the log-normal mean and
    // its standard error grow with the forecast variance): find the first lead that lost one.
    for (int32_t j = 0; j < m; ++j) {
      const int32_t k = u + j;
      if ((present(P[k]) && !present(record->predicted[k])) ||
          (present(S[k]) && !present(record->standardError[k]))) {
        record->transformedLead = j;
        break;
      }
    }
  }
  for (int32_t j = 0; j < total; ++j) {
    const bool both = j < u && present(record->actual[j]) && present(record->predicted[j]);
    record->error[j] = both ? record->actual[j] - record->predicted[j] : kRtMissing;
  }
  *result = record;
  return kArmStatusOk;
}
