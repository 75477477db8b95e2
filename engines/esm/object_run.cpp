// Prepare, estimate and forecast of the smoothing model object, each under the engine lock and
// the framework's guarded frame (object lock, trap frame). Every run first drops what the object
// derived at its stage and after it, so that the weight rows and the result series always
// belong to the latest run, and a run that fails leaves nothing of an earlier one to be taken
// for its own.
#include <algorithm>
#include <atomic>
#include <iterator>
#include <vector>

#include "engines/arima/object_status.h"
#include "engines/esm/esm_object.h"
#include "engines/esm/forecast_inverse.h"
#include "engines/esm/object_status.h"
#include "engines/esm/state_operations.h"
#include "framework/engine_codes.h"
#include "framework/model_guard.h"
#include "framework/model_operations.h"
#include "framework/status_trace.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"

namespace {

// Result components: level, trend and season.
constexpr int32_t kResultComponents = 3;

int32_t trace(ModelObject* object, int32_t status, int line) {
  return moTraceStatus(object, status, kEsmSourceObject, line);
}

// The result arrays over the whole window, missing everywhere; the ForecastResult's arrays
// start at the first used observation inside them, and the five result series are the whole
// arrays. False without memory.
bool allocateResults(ModelObject* object, EsmObjectData* data) {
  ModelPrivateState* state = moState(object);
  const int64_t length = data->windowEnd;
  ForecastResult& result = data->result;
  double** arrays[] = {&result.predicted, &result.error, &result.stdError,
                       &result.upper,     &result.lower, &result.actual,
                       &result.level,     &result.trend, &result.season};
  for (double** array : arrays) {
    double* values = rtPoolArray<double>(data->pools.forecast, length);
    if (values == nullptr) return false;
    std::fill(values, values + length, kRtMissing);
    *array = values + data->first;
  }
  // Result series types 0 to 4 are the first five arrays.
  for (int32_t type = 0; type < kMoResultSeriesCount; ++type) {
    state->series[type] = MoResultSeries{length, 0, *arrays[type] - data->first};
  }
  return true;
}

// Predictions, standard errors and limits back on the series' scale: the median or the mean of
// each prediction (the option MEDIAN, or any other), the limits point by point. The inverse
// leaves missing what it cannot represent (the log-normal mean and its standard error grow with
// the forecast variance): `reached` receives the leads, from position `fitted` on, whose
// forecast and standard error both came back.
int32_t inverseTransformResults(EsmObjectData* data, int32_t length, int32_t fitted,
                                int32_t* reached) {
  ForecastResult& result = data->result;
  const SeriesTransform transform{data->transformCode, data->transformParameter,
                                  data->transformOption};
  const EsmInverse inverse =
      data->transformOption == kArmInverseMedian ? EsmInverse::kMedian : EsmInverse::kMean;
  const int32_t lead = std::max(length - fitted, 0);
  auto presence = [&](int32_t j) {
    return (rtIsMissing(result.predicted[fitted + j]) ? 0 : 1) +
           (rtIsMissing(result.stdError[fitted + j]) ? 0 : 2);
  };
  std::vector<uint8_t> before(static_cast<size_t>(lead));
  for (int32_t j = 0; j < lead; ++j) before[j] = static_cast<uint8_t>(presence(j));
  if (esmInversePredictions(transform, inverse, data->normalWeights, result.predicted,
                            result.stdError, length) < 0) {
    return -1;
  }
  *reached = lead;
  for (int32_t j = 0; j < lead; ++j) {
    if ((before[j] & ~presence(j)) != 0) {
      *reached = j;
      break;
    }
  }
  for (double* limits : {result.upper, result.lower}) {
    if (esmInversePredictions(transform, EsmInverse::kPoint, nullptr, limits, nullptr, length) <
        0) {
      return -1;
    }
  }
  return 0;
}

// The actual values and the errors against the object's copy of the dependent, which holds the
// holdout the fit did not see.
void fillActualAndErrors(EsmObjectData* data, int32_t length) {
  ForecastResult& result = data->result;
  for (int32_t i = 0; i < length; ++i) {
    const int64_t position = data->first + i;
    const double actual = position < data->dependentCount ? data->dependent[position] : kRtMissing;
    result.actual[i] = actual;
    const double predicted = result.predicted[i];
    result.error[i] =
        rtIsMissing(actual) || rtIsMissing(predicted) ? kRtMissing : actual - predicted;
  }
}

// The values the estimates take in the spec: level always, then trend, damping and season where
// the model has them.
void storeEstimates(EsmObjectData* data) {
  const EsmState& s = *data->state;
  EsmParameter* parameters = data->spec->model.parameters;
  int32_t next = 0;
  parameters[kEsmSpecLevel].value = s.estimates[next++];
  if (esmModelHasTrend(s.modelCode) && s.modelCode != kEsmDouble) {
    parameters[kEsmSpecTrend].value = s.estimates[next++];
  }
  if (s.modelCode == kEsmDampTrend) parameters[kEsmSpecDamping].value = s.estimates[next++];
  if (esmModelHasSeason(s.modelCode)) parameters[kEsmSpecSeason].value = s.estimates[next++];
  data->estimatesStored = 1;
}

}  // namespace

int32_t esmRunEstimation(ModelObject* object, int32_t failureStatus, int32_t line) {
  EsmObjectData* data = esmObjectData(object);
  const int32_t code = esmFitByCode(data->state);
  if (code < 0) {
    esmNoteEngineCode(object, code);
    return moTraceStatus(object, failureStatus, kEsmSourceObject, line);
  }
  EsmState& s = *data->state;
  std::copy_n(s.estimates, s.weightCount, s.weights);
  return 0;  // a fit that stopped short of convergence still stands
}

extern "C" int32_t esmPrepare(ModelObject* object, int32_t runMode) {
  return moRunEngineGuarded(esmObjectData(object), object, &runMode, [&]() -> int32_t {
    EsmObjectData* data = esmObjectData(object);
    esmDropResults(object, EsmStage::kPrepare);
    // Every prepare resolves the spec as it was created, for the data it is given now.
    data->spec->model = data->createdModel;
    data->estimatesStored = 0;
    return esmSetupModel(object);
  });
}

extern "C" int32_t esmEstimate(ModelObject* object) {
  return moRunEngineGuarded(esmObjectData(object), object, nullptr, [&]() -> int32_t {
    ModelPrivateState* state = moState(object);
    EsmObjectData* data = esmObjectData(object);
    if (state->prepared == 0 || data->state == nullptr) {
      return trace(object, kMoNotAllowed, __LINE__);
    }
    if ((state->runMode & kEsmRunFixedParameters) != 0) {
      return trace(object, kMoNotAllowed, __LINE__);
    }
    if (state->fitted != 0) return trace(object, kMoNotAllowed, __LINE__);
    esmDropResults(object, EsmStage::kFit);
    const int32_t status = esmRunEstimation(object, kMoNumericalFailure, __LINE__);
    if (status != 0) return status;
    if ((state->runMode & kEsmRunStoreEstimates) != 0) storeEstimates(data);
    state->fitted = 1;
    return 0;
  });
}

extern "C" int32_t esmForecast(ModelObject* object) {
  return moRunEngineGuarded(esmObjectData(object), object, nullptr, [&]() -> int32_t {
    ModelPrivateState* state = moState(object);
    EsmObjectData* data = esmObjectData(object);
    const bool fixed = (state->runMode & kEsmRunFixedParameters) != 0;
    if (fixed ? state->prepared == 0 : state->fitted == 0) {
      return trace(object, kMoNotAllowed, __LINE__);
    }
    esmDropResults(object, EsmStage::kForecast);
    if (!allocateResults(object, data)) {
      data->pools.forecast->empty(data->pools.forecast);
      data->result = ForecastResult{};
      std::fill(std::begin(state->series), std::end(state->series), MoResultSeries{});
      return trace(object, kMoNoMemory, __LINE__);
    }
    if (fixed) {
      const int32_t status = esmRunEstimation(object, kMoForecastFailed, __LINE__);
      if (status != 0) return status;
    }
    EsmForecastRequest request;
    request.series = data->fitSeries;
    request.count = static_cast<int32_t>(data->fitCount);
    request.startDate = data->startDate;
    request.alpha = state->options.significance;
    request.lead = static_cast<int32_t>(std::clamp<int64_t>(data->leadCount, 0, INT32_MAX));
    const int32_t code = esmForecastByCode(data->state, request, &data->result);
    if (code < 0) {
      esmNoteEngineCode(object, code);
      return trace(object, kMoForecastFailed, __LINE__);
    }
    const int32_t length = data->result.length;
    int32_t reached = request.lead;
    if (data->transformCode != kArmTransformNone && data->transformCode != kArmTransformAuto &&
        inverseTransformResults(data, length, request.count, &reached) != 0) {
      esmNoteEngineCode(object, kEsmCodeTransformFailed);
      return trace(object, kMoForecastFailed, __LINE__);
    }
    const MoCountedName* name = moDependentName(object);
    if (state->settings.reportStatuses != 0 && name != nullptr) {
      const int32_t issued =
          armReportForecastReach(state->sink, name->units, name->length, reached, request.lead);
      std::atomic_ref<int32_t>(state->messageCounter).fetch_add(issued);
    }
    fillActualAndErrors(data, length);
    state->options.resultRows = static_cast<int32_t>(std::min<int64_t>(data->windowEnd, INT32_MAX));
    state->options.engineCount = kResultComponents;
    state->resultsAvailable = 1;
    return 0;
  });
}

extern "C" int32_t esmCopySeries(ModelObject* object, int32_t type, MoSeriesWindow* window) {
  return moNoThrow([&]() -> int32_t {
    EsmObjectData* data = esmObjectData(object);
    if (data == nullptr) return kMoBadArgument;
    return moGetResultWindow(object, data->engineLock, &data->windowEnd, type, window,
                             kEsmSourceObject);
  });
}
