// The component decomposition of a fitted ARIMA model: the inputs through their transfer
// functions, the noise through the ARMA recursion of the fit method (its one-step predictions
// and forecasts), the part the differencing carries over (from the forecasting core's
// predictions of the series), or everything integrated to the level; then the inverse transform.
#include "engines/arima/arima_components.h"

#include <algorithm>

#include "engines/arima/arima_forecast.h"
#include "engines/arima/arima_status.h"
#include "engines/arima/noise_recursion.h"
#include "engines/arima/transfer_filter.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"

namespace {

bool present(double v) { return !rtIsMissing(v); }

// x through 1 / D(B) from position 0 with zero pre-sample values, D the expanded differencing;
// a missing value makes every position that builds on it missing.
int32_t integrateSeries(double* x, int32_t n, const LagFactor& differencing, uint8_t* missing,
                        HostPool* pool) {
  if (n <= 0) return kArmStatusOk;
  for (int32_t k = 0; k < n; ++k) {
    bool gone = rtIsMissing(x[k]);
    for (int32_t j = 0; j < differencing.termCount && !gone; ++j) {
      const int32_t source = k - differencing.lags[j];
      gone = source >= 0 && missing[source] != 0;
    }
    missing[k] = gone ? 1 : 0;
    if (gone) x[k] = 0.0;
  }
  const int32_t status =
      armRationalFilter(0.0, x, nullptr, n, 0, nullptr, 1, &differencing, 0, 1.0, x, pool);
  if (status != kArmStatusOk) return kArmStatusInputFilterFailed;
  for (int32_t k = 0; k < n; ++k) {
    if (missing[k] != 0) x[k] = kRtMissing;
  }
  return kArmStatusOk;
}

}  // namespace

int32_t armComponents(const ArimaModel* fitted, const ArimaSeriesInput* series, FitSpan span,
                      int32_t method, int32_t integrate, HostPool* resultPool, HostPool* workPool,
                      ArimaComponents** components) {
  if (fitted == nullptr || fitted->dependent == nullptr || series == nullptr ||
      series->dependent == nullptr || components == nullptr) {
    return kArmStatusTooFewObservations;
  }
  // The transform of a LOGIT series stores its scale in the model: work on a copy so that the
  // fitted model is only read.
  ArimaModel* model = nullptr;
  int32_t status = armCopyModel(workPool, fitted, &model);
  if (status != kArmStatusOk) return status;
  if (model == nullptr) return kArmStatusNoMemory;
  const ArimaDependentPart& dependent = *model->dependent;

  int32_t diffLags = 0;
  const int32_t D = armDifferencingOrder(dependent.differencing, &diffLags);

  // 1-3. Transform, prepare and the work arrays.
  ArimaSeriesInput y{};
  status = armTransformInputs(model, series, 0, workPool, &y);
  if (status == kArmStatusNoMemory) return status;
  if (status != kArmStatusOk) return kArmStatusTransformFailed;
  UsableSpan usable{};
  ArimaSeriesSet set{};
  status = armPrepareSeries(model, span, &y, workPool, &usable, &set);
  if (status != kArmStatusOk) return status;
  const int32_t f = usable.first;
  const int32_t t = usable.end;
  const int32_t n = std::max(usable.leadAvailable, 0);
  const int32_t total = t + n;
  const int32_t spanEnd = std::min(span.end, y.length);

  ArimaForecastArrays a{};
  ArimaForecastPolynomials poly{};
  status = armAllocateForecastWork(dependent, spanEnd, usable, workPool, &a, &poly);
  if (status != kArmStatusOk) return status;
  auto* flags = rtPoolArray<uint8_t>(workPool, total);
  if (flags == nullptr) return kArmStatusNoMemory;

  // 4. The record and its block.
  const int32_t inputCount = set.inputCount;
  auto* record = rtPoolArray<ArimaComponents>(resultPool, 1);
  auto* block = rtPoolArray<double>(resultPool, int64_t{total} * (inputCount + 3));
  auto* inputArrays = rtPoolArray<double*>(resultPool, inputCount);
  if (record == nullptr || block == nullptr || inputArrays == nullptr) return kArmStatusNoMemory;
  const double mu = armNoiseMean(dependent);
  for (int32_t i = 0; i < inputCount; ++i) inputArrays[i] = block + int64_t{total} * (i + 3);
  ArimaComponents c{f,           t,         n, mu, block, block + total, block + 2 * int64_t{total},
                    inputArrays, inputCount};
  if (mu != 0.0) std::fill(c.meanSeries, c.meanSeries + total, mu);

  // 5. Inputs through their transfer functions, each kept and summed into X.
  status = armAddInputEffects(*model, set, total, a.X, c.inputSeries, workPool);
  if (status != kArmStatusOk) return status;

  // 6-8. The noise on the fit positions, the AR and MA products and the recursion of the
  // method; a failed recursion leaves every prediction missing.
  const double* z = set.dependent;
  uint8_t* mask = set.combinedMask;
  armNoiseRecursion(dependent, z, usable, a, poly, mask, method);

  // 9. The ARMA part: noise less innovation, the predictions and forecasts as they stand.
  for (int32_t k = f; k < total; ++k) {
    const bool both = k < t && present(a.noise[k]) && present(a.P[k]);
    c.armaSeries[k] = both ? a.noise[k] - a.P[k] : a.P[k];
  }

  if (D > 0 && integrate == 0) {
    // 10. What the differencing carries over: sum c_j v_j with v_j the series value at
    // k - l_j (inside the data) or its prediction.
    armForecastCore(dependent, y.dependent, spanEnd, z, f, t - f, n, a, poly, mask, method);
    const LagFactor& d = poly.differencing;
    armExpandDifferencing(dependent.differencing->lags, dependent.differencing->lagCount,
                          &poly.differencing);
    for (int32_t k = f; k < total; ++k) {
      double sum = present(a.P[k]) ? 0.0 : kRtMissing;
      for (int32_t j = 0; j < d.termCount && present(sum); ++j) {
        const int32_t source = k - d.lags[j];
        double v = kRtMissing;
        if (source >= 0) {
          v = source < t && present(y.dependent[source]) ? y.dependent[source] : a.P[source];
        }
        sum = present(v) ? sum + d.coefficients[j] * v : kRtMissing;
      }
      c.differencingSeries[k] = sum;
    }
  } else if (D > 0) {
    // 11. Everything on the level of the series.
    armExpandDifferencing(dependent.differencing->lags, dependent.differencing->lagCount,
                          &poly.differencing);
    status = integrateSeries(c.armaSeries + f, total - f, poly.differencing, flags, workPool);
    if (status != kArmStatusOk) return status;
    status = armLevelInputEffects(model, workPool, &y, span, 0, c.inputSeries, total);
    if (status != kArmStatusOk) return status;
    if (mu != 0.0) {
      status = integrateSeries(c.meanSeries + f, total - f, poly.differencing, flags, workPool);
      if (status != kArmStatusOk) return status;
    }
  }

  // 12. Each component back to the scale of the series on its own.
  const SeriesTransform& transform = dependent.transform;
  if (transform.code != kArmTransformNone && total > 0) {
    double* zeros = rtPoolArray<double>(workPool, total);
    double* scratch = rtPoolArray<double>(workPool, total);
    if (zeros == nullptr || scratch == nullptr) return kArmStatusNoMemory;
    auto inverse = [&](double* component) {
      std::fill(zeros, zeros + total, 0.0);
      armInverseForecasts(component, zeros, total, transform.code, transform.parameter,
                          transform.option, workPool, component, scratch);
    };
    inverse(c.armaSeries);
    inverse(c.differencingSeries);
    inverse(c.meanSeries);
    for (int32_t i = 0; i < inputCount; ++i) inverse(c.inputSeries[i]);
  }

  *record = c;
  *components = record;
  return kArmStatusOk;
}
