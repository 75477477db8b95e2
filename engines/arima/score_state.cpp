// The score state of a fitted ARIMA(X) model: the operators written out as coefficient arrays,
// then the series prepared as for a forecast over the fit span, the noise series computed, and
// the end of each recursion a forecast runs (noise, conditional predictions or Kalman state,
// the dependent values the differencing reads, each input's values and transfer outputs) kept.
#include "engines/arima/score_state.h"

#include <algorithm>

#include "engines/arima/arima_forecast.h"
#include "engines/arima/arima_status.h"
#include "engines/arima/arma_kernels.h"
#include "engines/arima/conditional_recursion.h"
#include "engines/arima/exact_recursion.h"
#include "engines/arima/kalman_end_state.h"
#include "engines/arima/lag_polynomial.h"
#include "engines/arima/noise_recursion.h"
#include "engines/arima/transfer_filter.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"

namespace {

// An operator as a dense coefficient array (entry k the coefficient of B^k) and its sparse
// form 1 - sum c_l B^l (lags 1 .. degree) for the recursions.
struct Operator {
  double* dense = nullptr;
  int32_t degree = 0;
  LagFactor sparse{0, nullptr, nullptr};
};

// The coefficients of a product of lag factors as the engine's transfer filter applies it: the
// filter's response to a unit impulse, with `lead` as the lag-0 term of the first factor when
// scaleFirst is set. The array (degree + 1 entries) comes from the pool.
int32_t denseOperator(int32_t count, const LagFactor* factors, bool scaleFirst, double lead,
                      HostPool* pool, Operator* op) {
  if (count < 0 || (count > 0 && factors == nullptr)) return kArmStatusFilterFailed;
  int32_t terms = 0;
  armFactorDegree(count, factors, &op->degree, &terms);
  op->dense = rtPoolArray<double>(pool, int64_t{op->degree} + 1);
  if (op->dense == nullptr) return kArmStatusNoMemory;
  op->dense[0] = 1.0;
  const int32_t status = armRationalFilter(0.0, op->dense, nullptr, op->degree + 1, count, factors,
                                           0, nullptr, scaleFirst ? 1 : 0, lead, op->dense, pool);
  if (status != kArmStatusOk) return kArmStatusFilterFailed;
  if (count == 0) op->dense[0] = lead;  // no factor to carry the lead
  return kArmStatusOk;
}

// The sparse form of op's dense array, for the ARMA recursions (arrays from the pool).
bool sparseOperator(HostPool* pool, Operator* op) {
  op->sparse = {0, rtPoolArray<int32_t>(pool, op->degree), rtPoolArray<double>(pool, op->degree)};
  if (op->sparse.lags == nullptr || op->sparse.coefficients == nullptr) return false;
  armSparseFromDense(op->dense, op->degree, &op->sparse);
  return true;
}

// A pool copy of a differencing list's lags (null for no list or no lags).
int32_t copyLags(const DifferenceList* list, HostPool* pool, int32_t** lags, int32_t* count) {
  *count = list != nullptr && list->lags != nullptr ? std::max(list->lagCount, 0) : 0;
  *lags = nullptr;
  if (*count == 0) return kArmStatusOk;
  *lags = rtPoolArray<int32_t>(pool, *count);
  if (*lags == nullptr) return kArmStatusNoMemory;
  std::copy(list->lags, list->lags + *count, *lags);
  return kArmStatusOk;
}

// `count` values of `values` ending at position end - 1 into a new pool array, right-aligned:
// positions before 0 stay 0. A count of 0 gives no array.
double* lastValues(const double* values, int32_t end, int32_t count, HostPool* pool) {
  if (count <= 0) return nullptr;
  double* out = rtPoolArray<double>(pool, count);
  if (out == nullptr) return nullptr;
  for (int32_t k = 0; k < count; ++k) {
    const int64_t position = int64_t{end} - count + k;
    if (position >= 0) out[k] = values[position];
  }
  return out;
}

// What the steps share: the model copy, its operators and the prepared series.
struct ScoreRun {
  ArimaModel* model = nullptr;  // the work copy: the transforms' LOGIT scales are stored in it
  int32_t method = 0;
  HostPool* resultPool = nullptr;
  HostPool* workPool = nullptr;
  Operator ar, ma;
  FitSpan span{};
  ArimaSeriesInput transformed{};
  UsableSpan usable{};
  ArimaSeriesSet set{};
  double* noise = nullptr;     // the noise series over usable.first .. usable.end - 1
  double* filtered = nullptr;  // the inputs' transfer outputs, one row of set.length per input
  int32_t count = 0;           // n = usable.end - usable.first
  int32_t r = 1;               // max(p, q + 1)
};

// The dependent's transform, differencing, operators, variance and mean.
int32_t describeDependent(ScoreRun& run, ResponseState& response) {
  const ArimaDependentPart& dependent = *run.model->dependent;
  response.center = 0.0;
  response.errorVariance = dependent.errorVariance;
  response.mu = armNoiseMean(dependent);
  int32_t status = copyLags(dependent.differencing, run.resultPool, &response.differencingLags,
                            &response.differencingLagCount);
  if (status == kArmStatusOk) {
    status = denseOperator(dependent.arFactors != nullptr ? dependent.arFactorCount : 0,
                           dependent.arFactors, false, 1.0, run.resultPool, &run.ar);
  }
  if (status == kArmStatusOk) {
    status = denseOperator(dependent.maFactors != nullptr ? dependent.maFactorCount : 0,
                           dependent.maFactors, false, 1.0, run.resultPool, &run.ma);
  }
  if (status != kArmStatusOk) return status;
  if (!sparseOperator(run.workPool, &run.ar) || !sparseOperator(run.workPool, &run.ma)) {
    return kArmStatusNoMemory;
  }
  response.arPolynomial = run.ar.dense;
  response.arMaxDegree = run.ar.degree;
  response.maPolynomial = run.ma.dense;
  response.maMaxDegree = run.ma.degree;
  run.r = std::max(run.ar.degree, run.ma.degree + 1);
  return kArmStatusOk;
}

// An input's delay, differencing and operators. The numerator carries the scale on the lag-0
// term of its first factor, as the transfer filter applies it, so that forecasts made from the
// state equal the engine's.
int32_t describeInput(const ArimaInputPart& part, HostPool* pool, InputState& input) {
  input.center = 0.0;
  input.backshift = part.differencing != nullptr ? part.differencing->delay : 0;
  Operator numerator, denominator;
  int32_t status =
      copyLags(part.differencing, pool, &input.differencingLags, &input.differencingLagCount);
  if (status == kArmStatusOk) {
    status =
        denseOperator(part.numFactorCount, part.numFactors, true, part.scale, pool, &numerator);
  }
  if (status == kArmStatusOk) {
    status = denseOperator(part.denFactorCount, part.denFactors, false, 1.0, pool, &denominator);
  }
  input.numPolynomial = numerator.dense;
  input.numMaxDegree = numerator.degree;
  input.denPolynomial = denominator.dense;
  input.denMaxDegree = denominator.degree;
  return status;
}

// The conditional predictions of the noise (zero pre-sample values), as the conditional
// recursion makes them; a missing noise value takes its prediction, so its residual is 0.
int32_t conditionalEnd(ScoreRun& run, ResponseState& response) {
  const int32_t n = run.count;
  double* residuals = rtPoolArray<double>(run.workPool, n);
  double* ratios = rtPoolArray<double>(run.workPool, n);
  double* predictions = rtPoolArray<double>(run.workPool, n);
  uint8_t* mask = nullptr;
  if (rtHasMissing(run.noise, n)) {
    mask = rtPoolArray<uint8_t>(run.workPool, n);
    if (mask == nullptr) return kArmStatusNoMemory;
    for (int32_t k = 0; k < n; ++k) mask[k] = rtIsMissing(run.noise[k]) ? 0 : 1;
  }
  if (residuals == nullptr || ratios == nullptr || predictions == nullptr) {
    return kArmStatusNoMemory;
  }
  ConditionalRecursionRequest request;
  request.series = run.noise;
  request.mask = mask;
  request.length = n;
  request.ma = run.ma.sparse;
  request.ar = run.ar.sparse;
  request.residualOut = residuals;
  request.predictionVarianceRatio = ratios;
  if (armConditionalRecursion(request) != ArmaRecursionStatus::kOk) return kArmStatusFilterFailed;
  for (int32_t k = 0; k < n; ++k) {
    if (mask != nullptr && mask[k] != 1) {
      predictions[k] = residuals[k];  // the recursion leaves the prediction there
      run.noise[k] = predictions[k];
    } else {
      predictions[k] = run.noise[k] - residuals[k];
    }
  }
  response.numPredict = run.r;
  response.predict = lastValues(predictions, n, run.r, run.resultPool);
  return response.predict != nullptr ? kArmStatusOk : kArmStatusNoMemory;
}

// The Kalman state of the noise at the end of the data (ULS and ML): the masked filter's
// filtered state when the series has gaps, as the forecasts then run it; else the fast
// recursion's state after the last value, with its covariance left 0.
int32_t kalmanEnd(const ScoreRun& run, ResponseState& response) {
  const int32_t r = run.r;
  response.order = r;
  response.lastState = rtPoolArray<double>(run.resultPool, r);
  response.lastStateV = rtPoolArray<double>(run.resultPool, int64_t{r} * (r + 1) / 2);
  if (response.lastState == nullptr || response.lastStateV == nullptr) return kArmStatusNoMemory;
  if (run.set.combinedMask != nullptr || rtHasMissing(run.noise, run.count)) {
    response.kalman = 0;
    return armKalmanEndState(run.noise, run.count, run.ar.dense, run.ar.degree, run.ma.dense,
                             run.ma.degree, response.lastState, response.lastStateV, run.workPool,
                             &response.steady);
  }
  response.kalman = 1;
  if (run.ar.degree == 0 && run.ma.degree == 0) return kArmStatusOk;  // the state (0)
  double* work =
      rtPoolArray<double>(run.workPool, armExactRecursionWorkDoubles(run.ar.degree, run.ma.degree));
  double* innovations = rtPoolArray<double>(run.workPool, run.count);
  if (work == nullptr || innovations == nullptr) return kArmStatusNoMemory;
  FastRecursionRequest request;
  request.input = {run.noise, run.count, run.ma.sparse, run.ar.sparse, 0, work};
  request.standardizedInnovationOut = innovations;
  request.endStateOut = response.lastState;
  return armFastRecursion(request).status == ArmaRecursionStatus::kOk ? kArmStatusOk
                                                                      : kArmStatusFilterFailed;
}

// The last D transformed dependent values before the end of the data (D the total differencing
// order). A missing one holds the one-step prediction the forecast driver makes there, which
// is what the forecasts integrate over; the driver runs on the transformed series with the
// transforms switched off, so the prediction is on the same scale as the other values.
int32_t responseValues(const ScoreRun& run, ResponseState& response) {
  int32_t lagCount = 0;
  const int32_t D = armDifferencingOrder(run.model->dependent->differencing, &lagCount);
  const int32_t t = run.usable.end;
  response.numResponse = D;
  response.response = lastValues(run.transformed.dependent, t, D, run.resultPool);
  if (D == 0) return kArmStatusOk;
  if (response.response == nullptr) return kArmStatusNoMemory;
  if (!rtHasMissing(response.response, D)) return kArmStatusOk;

  ArimaModel* plain = nullptr;
  int32_t status = armCopyModel(run.workPool, run.model, &plain);
  if (status != kArmStatusOk) return status;
  plain->dependent->transform.code = kArmTransformNone;
  for (int32_t j = 0; j < plain->inputCount; ++j)
    plain->inputs[j].transform.code = kArmTransformNone;
  ArimaForecastResult* forecast = nullptr;
  status = armForecastModel(plain, &run.transformed, run.span, run.method, 0.05, run.workPool,
                            run.workPool, &forecast);
  if (status != kArmStatusOk) return status;
  for (int32_t k = 0; k < D; ++k) {
    const int32_t position = t - D + k;
    if (rtIsMissing(response.response[k]) && position < forecast->dataEnd + forecast->lead) {
      response.response[k] = forecast->predicted[position];
    }
  }
  return kArmStatusOk;
}

// Input j's last transformed values and transfer outputs before the end of the data. Without
// numerator factors the filter leaves the scale out of its output, so it is applied here.
int32_t inputEnd(const ScoreRun& run, int32_t j, InputState& input) {
  const ArimaInputPart& part = run.model->inputs[j];
  const int32_t t = run.usable.end;
  int32_t lagCount = 0;
  const int32_t d = armDifferencingOrder(part.differencing, &lagCount);
  input.numInputs = d + std::max(input.backshift, 0) + input.numMaxDegree;
  input.origInput = lastValues(run.transformed.inputs[j], t, input.numInputs, run.resultPool);
  input.numTF = input.denMaxDegree;
  input.pastTF =
      lastValues(run.filtered + int64_t{j} * run.set.length, t, input.numTF, run.resultPool);
  if ((input.numInputs > 0 && input.origInput == nullptr) ||
      (input.numTF > 0 && input.pastTF == nullptr)) {
    return kArmStatusNoMemory;
  }
  if (part.numFactorCount == 0) {
    for (int32_t k = 0; k < input.numTF; ++k) input.pastTF[k] *= part.scale;
  }
  return kArmStatusOk;
}

// Transform, preparation over the fit span without a lead, and the noise series.
int32_t prepareNoise(ScoreRun& run, const ArimaSeriesInput* series) {
  int32_t status = armTransformInputs(run.model, series, 0, run.workPool, &run.transformed);
  if (status == kArmStatusNoMemory) return status;
  if (status != kArmStatusOk) return kArmStatusTransformFailed;
  run.span.lead = 0;
  status =
      armPrepareSeries(run.model, run.span, &run.transformed, run.workPool, &run.usable, &run.set);
  if (status != kArmStatusOk) return status;
  run.count = run.usable.end - run.usable.first;
  const int32_t inputCount = run.set.inputCount;
  run.noise = rtPoolArray<double>(run.workPool, run.count);
  run.filtered = rtPoolArray<double>(run.workPool, int64_t{inputCount} * run.set.length);
  if (run.noise == nullptr || run.filtered == nullptr) return kArmStatusNoMemory;
  status = kArmStatusOk;
  const ArimaDependentPart& dependent = *run.model->dependent;
  armNoiseSeries(&dependent, &run.set, inputCount, run.model->inputs, run.usable, run.filtered,
                 run.noise, run.count, 0, dependent.noIntercept == 0 ? 1 : 0, &status);
  return status;
}

}  // namespace

int32_t armScoreState(const ArimaModel* model, const ArimaSeriesInput* series, FitSpan span,
                      int32_t method, HostPool* resultPool, HostPool* workPool,
                      ArimaScoreState** state) {
  if (model == nullptr || model->dependent == nullptr || series == nullptr || state == nullptr) {
    return kArmStatusTooFewObservations;
  }
  ScoreRun run;
  run.method = method;
  run.resultPool = resultPool;
  run.workPool = workPool;
  run.span = span;
  int32_t status = armCopyModel(workPool, model, &run.model);
  if (status != kArmStatusOk) return status;
  const int32_t inputCount = std::max(run.model->inputCount, 0);

  auto* record = rtPoolArray<ArimaScoreState>(resultPool, 1);
  auto* response = rtPoolArray<ResponseState>(resultPool, 1);
  auto* inputs = rtPoolArray<InputState>(resultPool, inputCount);
  if (record == nullptr || response == nullptr || inputs == nullptr) return kArmStatusNoMemory;
  *record = ArimaScoreState{response, inputCount, inputs, method};

  status = describeDependent(run, *response);
  for (int32_t j = 0; j < inputCount && status == kArmStatusOk; ++j) {
    status = describeInput(run.model->inputs[j], resultPool, inputs[j]);
  }
  if (status == kArmStatusOk) status = prepareNoise(run, series);
  if (status != kArmStatusOk) return status;
  // The transforms as applied (a LOGIT scale is the one computed from the series).
  response->transform = run.model->dependent->transform;
  for (int32_t j = 0; j < inputCount; ++j) {
    const SeriesTransform& applied = run.model->inputs[j].transform;
    inputs[j].transform = {applied.code, applied.parameter, kArmInverseNone};
  }

  status = method == 0 ? conditionalEnd(run, *response) : kalmanEnd(run, *response);
  if (status == kArmStatusOk) status = responseValues(run, *response);
  for (int32_t j = 0; j < inputCount && status == kArmStatusOk; ++j) {
    status = inputEnd(run, j, inputs[j]);
  }
  if (status != kArmStatusOk) return status;
  response->numNoise = run.r;
  response->noise = lastValues(run.noise, run.count, run.r, resultPool);
  if (response->noise == nullptr) return kArmStatusNoMemory;
  *state = record;
  return kArmStatusOk;
}
