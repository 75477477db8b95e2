// Prepare, estimate and forecast of the ARIMA model object, each under the engine lock and the
// framework's guarded frame (object lock, trap frame); and the estimation run they share. Every
// run first drops what the object derived at its stage and after it, so that the rows, the
// cached attributes and the result series always belong to the latest run, and a run that
// fails leaves nothing of an earlier one to be taken for its own.
#include <algorithm>
#include <atomic>

#include "engines/arima/arima_object.h"
#include "engines/arima/arima_status.h"
#include "engines/arima/estimation_driver.h"
#include "engines/arima/iterative_fit.h"
#include "engines/arima/object_status.h"
#include "framework/engine_codes.h"
#include "framework/model_guard.h"
#include "framework/model_operations.h"
#include "framework/status_trace.h"
#include "framework/variable_store.h"
#include "runtime/missing.h"

namespace {

constexpr int32_t kEstimationWarning = 4;  // the fit ended with one of its warning flags set

int32_t trace(ModelObject* object, int32_t status, int line) {
  return moTraceStatus(object, status, kArmSourceObject, line);
}

// Runs `work` under the engine lock and the framework's guarded frame, then empties the scratch
// pool.
template <class Work>
int32_t runLocked(ModelObject* object, const int32_t* runMode, Work&& work) {
  ArimaObjectData* data = armObjectData(object);
  const int32_t status = moRunEngineGuarded(data, object, runMode, work);
  if (data != nullptr) data->pools.work->empty(data->pools.work);
  return status;
}

// Forecasts that could not be taken back through the inverse transform are missing: a warning
// says how far the complete ones reach, so that the missing tail is not taken for a gap.
void reportForecastReach(ModelObject* object, const ArimaForecastResult& forecast) {
  ModelPrivateState* state = moState(object);
  // The driver forecasts the window's trailing positions as well as the lead; the caller asked
  // for the leads up to the window's end.
  const auto asked = static_cast<int32_t>(
      std::clamp<int64_t>(state->options.dependentEnd - forecast.dataEnd, 0, forecast.lead));
  const MoCountedName* name = moDependentName(object);
  if (state->settings.reportStatuses == 0 || name == nullptr) return;
  const int32_t issued = armReportForecastReach(state->sink, name->units, name->length,
                                                forecast.transformedLead, asked);
  std::atomic_ref<int32_t>(state->messageCounter).fetch_add(issued);
}

// The result series over the whole window: the forecast's series copied, the positions before
// the first prediction and after the forecast's end missing, and the errors against the
// dependent's own data (which includes the holdout the fit did not see).
int32_t fillResultSeries(ModelObject* object, ArimaObjectData* data) {
  ModelPrivateState* state = moState(object);
  const ArimaForecastResult& forecast = *data->forecast;
  const int64_t extent = int64_t{forecast.dataEnd} + forecast.lead;
  const int64_t length = std::max<int64_t>(extent, state->options.dependentEnd);
  const int64_t first = std::clamp<int64_t>(forecast.firstPosition, 0, extent);
  const double* sources[kMoResultSeriesCount] = {
      forecast.predicted, nullptr, forecast.standardError, forecast.upper, forecast.lower};
  for (int32_t type = 0; type < kMoResultSeriesCount; ++type) {
    auto* values = static_cast<double*>(
        data->pools.forecast->allocate(data->pools.forecast, length * sizeof(double), 0));
    if (values == nullptr) return trace(object, kMoNoMemory, __LINE__);
    std::fill(values, values + length, kRtMissing);
    if (sources[type] != nullptr)
      std::copy(sources[type] + first, sources[type] + extent, values + first);
    state->series[type] = MoResultSeries{state->options.dependentEnd, 0, values};
  }
  const MoDataSlot& actual = state->dependent->main;
  const double* predicted = state->series[kArmSeriesPredicted].values;
  double* error = state->series[kArmSeriesError].values;
  for (int64_t t = first; t < extent; ++t) {
    if (t < actual.length && !rtIsMissing(actual.data[t]) && !rtIsMissing(predicted[t])) {
      error[t] = actual.data[t] - predicted[t];
    }
  }
  data->resultLength = length;
  state->options.fitStart = static_cast<int32_t>(first);
  state->options.fitStart64 = first;
  state->options.fitCount = static_cast<int32_t>(forecast.dataEnd - first);
  state->options.fitCount64 = forecast.dataEnd - first;
  state->options.engineCount = data->model->inputCount + 3;
  state->options.resultRows = static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX));
  state->resultsAvailable = 1;
  return 0;
}

}  // namespace

int32_t armRunEstimation(ModelObject* object) {
  ModelPrivateState* state = moState(object);
  ArimaObjectData* data = armObjectData(object);
  ArimaEstimationRequest request;
  request.model = data->model;
  request.series = &data->series;
  request.span = data->fitSpan;
  request.options = &data->options;
  request.resultPool = data->pools.fit;
  request.workPool = data->pools.work;
  ArimaEstimationOutputs outputs;
  const int32_t code = armEstimateModel(request, &outputs);
  if (code != kArmStatusOk) {
    const int32_t status = armNoteLibraryCode(object, code);
    // An error keeps nothing of the run: no model is left to forecast from.
    if (status < 0) data->pools.fit->empty(data->pools.fit);
    if (status >= 0) {
      data->startModel = outputs.startModel;
      data->fittedModel = outputs.fittedModel;
      data->fitResult = outputs.fitResult;
    }
    return trace(object, status, __LINE__);
  }
  data->startModel = outputs.startModel;
  data->fittedModel = outputs.fittedModel;
  data->fitResult = outputs.fitResult;

  // Warnings of the fit, the last one found standing for all.
  const uint32_t flags = data->fitResult->estimates->warningFlags;
  int32_t warning = 0;
  if ((flags & kArmFitSingular) != 0 && data->options.noEst == 0) warning = kArmCodeSingular;
  if ((flags & kArmFitDampingLimit) != 0) warning = kArmCodeDampingLimit;
  if ((flags & kArmFitNoConvergence) != 0) warning = kArmCodeNoConvergence;
  if (warning == 0) return 0;
  state->options.runStatus = warning;
  if (state->settings.reportStatuses != 0) {
    const MoCountedName* name = moDependentName(object);
    const int32_t issued = armReportStatus(state->sink, warning, name->units, name->length);
    std::atomic_ref<int32_t>(state->messageCounter).fetch_add(issued);
  }
  return trace(object, kEstimationWarning, __LINE__);
}

extern "C" int32_t armPrepare(ModelObject* object, int32_t runMode) {
  return runLocked(object, &runMode, [&] {
    armDropResults(object, ArimaStage::kPrepare);
    return armSetupFromSpec(object);
  });
}

extern "C" int32_t armEstimate(ModelObject* object) {
  return runLocked(object, nullptr, [&] {
    ModelPrivateState* state = moState(object);
    if (state->prepared == 0) return trace(object, kMoNotAllowed, __LINE__);
    if ((state->runMode & kArmRunFixedParameters) != 0) {
      return trace(object, kMoNotAllowed, __LINE__);
    }
    armDropResults(object, ArimaStage::kFit);
    const int32_t status = armRunEstimation(object);
    if (status >= 0) state->fitted = 1;
    return status;
  });
}

extern "C" int32_t armForecast(ModelObject* object) {
  return runLocked(object, nullptr, [&] {
    ModelPrivateState* state = moState(object);
    ArimaObjectData* data = armObjectData(object);
    const bool fixed = (state->runMode & kArmRunFixedParameters) != 0;
    if (fixed ? state->prepared == 0 : state->fitted == 0) {
      return trace(object, kMoNotAllowed, __LINE__);
    }
    if (fixed) {
      armDropResults(object, ArimaStage::kFit);
      // Any status but 0, warnings included, means the values given cannot be forecast from.
      if (armRunEstimation(object) != 0) {
        armDropResults(object, ArimaStage::kFit);
        return static_cast<int32_t>(kMoForecastFailed);
      }
    } else {
      armDropResults(object, ArimaStage::kForecast);
    }
    const int32_t code = armForecastModel(data->fittedModel, &data->series, data->fitSpan,
                                          data->options.method, state->options.significance,
                                          data->pools.forecast, data->pools.work, &data->forecast);
    if (armStatusToObject(code) < 0) {
      armNoteLibraryCode(object, code);
      data->forecast = nullptr;
      return trace(object, kMoForecastFailed, __LINE__);
    }
    if (data->forecast == nullptr) return trace(object, kMoForecastFailed, __LINE__);
    reportForecastReach(object, *data->forecast);
    return fillResultSeries(object, data);
  });
}

extern "C" int32_t armCopySeries(ModelObject* object, int32_t type, MoSeriesWindow* window) {
  return moNoThrow([&]() -> int32_t {
    ArimaObjectData* data = armObjectData(object);
    if (data == nullptr) return kMoBadArgument;
    return moGetResultWindow(object, data->engineLock, &data->resultLength, type, window,
                             kArmSourceObject);
  });
}
