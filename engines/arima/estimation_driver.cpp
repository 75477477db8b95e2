// The ARIMA estimation driver: copy, transform, prepare, count the usable observations, start
// values, then the damped Gauss-Newton fit of iterative_fit.h. The fit numbers the parameters
// of its result record itself, in the order of the parameter list.
#include "engines/arima/estimation_driver.h"

#include "engines/arima/arima_status.h"
#include "engines/arima/iterative_fit.h"
#include "engines/arima/preliminary_estimates.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace {

// A derivative step below this is no step: the fit then moves parameters by 0.001.
constexpr double kSmallestDelta = kRtHalfEpsilonRounded;
constexpr double kDefaultDelta = 0.001;

// U: the usable positions of the prepared set at which the dependent and every input are
// present.
int32_t usableObservations(const UsableSpan& usable, const ArimaSeriesSet& set) {
  int32_t count = 0;
  for (int32_t t = usable.first; t < usable.end; ++t) {
    bool present = !rtIsMissing(set.dependent[t]);
    for (int32_t i = 0; present && i < set.inputCount; ++i) {
      present = !rtIsMissing(set.inputs[i][t]);
    }
    if (present) ++count;
  }
  return count;
}

}  // namespace

int32_t armEstimateModel(const ArimaEstimationRequest& request, ArimaEstimationOutputs* outputs) {
  if (outputs == nullptr) return kArmStatusNoMemory;
  *outputs = ArimaEstimationOutputs{};
  ArimaModel* model = request.model;
  if (model == nullptr || model->dependent == nullptr || request.series == nullptr ||
      request.options == nullptr || request.resultPool == nullptr || request.workPool == nullptr) {
    return kArmStatusNoMemory;
  }
  ArimaxEstimation options = *request.options;
  if (options.delta < kSmallestDelta) options.delta = kDefaultDelta;

  int32_t status = armCopyModel(request.resultPool, model, &outputs->fittedModel);
  if (status != kArmStatusOk) return status;
  ArimaModel& fitted = *outputs->fittedModel;

  ArimaParameterList parameters{};
  status = armParameterList(fitted.dependent, fitted.inputCount, fitted.inputs, request.resultPool,
                            &parameters);
  if (status != kArmStatusOk) return status;

  // The given model (not the copies) receives the LOGIT scale of the series.
  ArimaSeriesInput transformed{};
  status = armTransformInputs(model, request.series, 0, request.workPool, &transformed);
  if (status == kArmStatusNoMemory) return status;
  if (status != kArmStatusOk) return kArmStatusTransformFailed;

  UsableSpan usable{};
  ArimaSeriesSet set{};
  status = armPrepareSeries(model, request.span, &transformed, request.workPool, &usable, &set);
  if (status != kArmStatusOk) return status;

  const int32_t observations = usableObservations(usable, set);
  if (int64_t{parameters.count} + 1 >= observations ||
      observations < kArmFewestUsableObservations) {
    return kArmStatusTooFewObservations;
  }

  if (options.noEst == 0) {
    status = armPreliminaryEstimates(&fitted, &transformed, request.span, options.singular,
                                     request.workPool);
    if (status != kArmStatusOk) return status;
  }
  status = armCopyModel(request.resultPool, &fitted, &outputs->startModel);
  if (status != kArmStatusOk) return status;
  status = armCreateFitResult(request.resultPool, model, usable.end, parameters.count,
                              &outputs->fitResult);
  if (status != kArmStatusOk) return status;

  return armIterativeFit(&fitted, &set, usable, options, parameters, request.workPool,
                         outputs->fitResult, nullptr);
}
