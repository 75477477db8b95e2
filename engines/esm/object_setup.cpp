// The set-up that prepare runs: the dependent's span (first and last valid value, holdout,
// lead), the model resolved from the spec, the fit series (transformed when the model asks for
// it) and the model state with the spec's bounds and, in parameter mode, the given weights.
#include "engines/esm/object_setup.h"

#include <algorithm>

#include "engines/arima/series_transform.h"
#include "engines/esm/esm_conventions.h"
#include "engines/esm/esm_object.h"
#include "engines/esm/object_status.h"
#include "engines/esm/state_operations.h"
#include "framework/spec_binding.h"
#include "framework/status_trace.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"

namespace {

constexpr int32_t kHoldoutTooLong = 3;  // warning: the holdout was set to 0
constexpr double kToleranceFactor = 1.110223024625157e-13;

int32_t trace(ModelObject* object, int32_t status, int line) {
  return moTraceStatus(object, status, kEsmSourceObject, line);
}

// An engine code noted, then traced as the object status `status`.
int32_t failWithCode(ModelObject* object, int32_t code, int32_t status, int line) {
  esmNoteEngineCode(object, code);
  return trace(object, status, line);
}

// The dependent's span: its values over the window copied, the first and last valid value,
// the holdout and the lead. 0, the warning 3, or a traced failure.
int32_t prepareSpan(ModelObject* object, EsmObjectData* data) {
  ModelPrivateState* state = moState(object);
  if (state->variableTable == nullptr) {
    int32_t status = moBindSpecSymbols(object);
    if (status == 0) status = moBuildVariableTable(object);
    if (status != 0) return status;
  }
  if (state->dependent == nullptr) return trace(object, kMoNotAllowed, __LINE__);
  const MoDataSlot& slot = state->dependent->main;
  if (slot.length <= 0 || slot.data == nullptr) {
    return failWithCode(object, kEsmCodeNotAllowed, kMoDataUnusable, __LINE__);
  }
  ModelOptionValues& options = state->options;
  // The data end at the window's end less the lead; the model sees them less the last `back`
  // values, from which on it forecasts.
  const int64_t dataEnd = std::clamp<int64_t>(options.dependentEnd - options.lead, 0,
                                              std::min<int64_t>(slot.length, INT32_MAX));
  const int64_t n = std::max<int64_t>(dataEnd - std::max<int64_t>(options.back, 0), 0);
  // The copy covers the whole window: values the caller gave beyond the data the model sees
  // (the held-back values, and any beyond the data window) are measured against the forecasts.
  data->windowEnd = std::max<int64_t>(options.dependentEnd, dataEnd);
  data->dependent = moCopyVariableValues(data->pools.prepare, *state->dependent, data->windowEnd,
                                         data->windowEnd);
  if (data->dependent == nullptr) return trace(object, kMoNoMemory, __LINE__);
  data->dependentCount = data->windowEnd;
  data->seriesCount = n;
  const double* y = data->dependent;
  int64_t first = 0;
  while (first < n && rtIsMissing(y[first])) ++first;
  int64_t trailing = 0;
  while (n - 1 - trailing > first && rtIsMissing(y[n - 1 - trailing])) ++trailing;
  data->first = first;
  data->trailing = trailing;
  data->usedCount = n - first - trailing;
  if (first >= n || data->usedCount < 1) {
    return failWithCode(object, kEsmCodeNotAllowed, kMoDataUnusable, __LINE__);
  }
  int32_t result = 0;
  data->fitCount = data->usedCount - std::max<int64_t>(options.heldOut, 0);
  if (data->fitCount < 1) {
    options.heldOut = 0;
    data->fitCount = data->usedCount;
    result = trace(object, kHoldoutTooLong, __LINE__);
  } else {
    data->holdoutStart = data->fitCount;
  }
  data->leadCount = data->windowEnd - first - data->fitCount;
  const auto* dates = static_cast<const double*>(options.timeValues);
  data->startDate = dates != nullptr ? dates[first] : static_cast<double>(first);
  return result;
}

// The series the model is fitted to, from the first used observation: the transformed copy of
// the dependent, or the copy itself. 0, or a traced failure.
int32_t stageFitSeries(ModelObject* object, EsmObjectData* data, double transformParameter) {
  const EsmModel& spec = data->spec->model;
  data->modelCode = spec.modelCode;
  data->transformCode = spec.transformCode;
  data->transformParameter = transformParameter;
  data->transformOption = spec.backTransform;
  data->fitSeries = data->dependent + data->first;
  if (data->transformCode == kArmTransformNone || data->transformCode == kArmTransformAuto) {
    return 0;
  }
  data->transformed = rtPoolArray<double>(data->pools.prepare, data->dependentCount);
  if (data->transformed == nullptr) return trace(object, kMoNoMemory, __LINE__);
  std::fill(data->transformed, data->transformed + data->dependentCount, kRtMissing);
  // A value outside the transform's domain fails the transform: the model would otherwise be
  // fitted to fewer values than the caller gave, without a word.
  if (armTransformSeries(data->dependent, data->seriesCount, data->transformCode,
                         transformParameter, data->transformed) != 0) {
    return failWithCode(object, kEsmCodeTransformFailed, kMoDataUnusable, __LINE__);
  }
  data->fitSeries = data->transformed + data->first;
  return 0;
}

// The bounds and fixed flag of a weight kind. A fixed weight is held at its lower bound; in plain
// mode a weight the spec fixes at a value of its own is held at that value, not at the bound.
void setBounds(const EsmParameter& parameter, bool plainMode, double* bounds, uint8_t* fixed) {
  bounds[0] = parameter.lower;
  bounds[1] = parameter.upper;
  bounds[2] = (parameter.upper - parameter.lower) * kToleranceFactor;
  *fixed = parameter.noEstimate != 0 ? 1 : 0;
  if (plainMode && *fixed != 0 && !rtIsMissing(parameter.value)) {
    bounds[0] = bounds[1] = parameter.value;
    bounds[2] = kEsmDefaultWeightTolerance;
  }
}

// The spec's kinds of the model's weights, in the model's order.
struct WeightKinds {
  int32_t kinds[3];
  int32_t count;
};
WeightKinds weightKinds(int32_t model) {
  switch (model) {
    case kEsmSimple:
    case kEsmDouble:
      return {{kEsmSpecLevel}, 1};
    case kEsmLinear:
      return {{kEsmSpecLevel, kEsmSpecTrend}, 2};
    case kEsmDampTrend:
      return {{kEsmSpecLevel, kEsmSpecTrend, kEsmSpecDamping}, 3};
    case kEsmSeasonal:
    case kEsmMultSeasonal:
      return {{kEsmSpecLevel, kEsmSpecSeason}, 2};
    case kEsmAddWinters:
    case kEsmWinters:
      return {{kEsmSpecLevel, kEsmSpecTrend, kEsmSpecSeason}, 3};
    default:
      return {{}, 0};
  }
}

// The bounds, fixed flags and weights of the state from the spec: in parameter mode the given
// weights are the start (or, fixed, the only) values.
void applySpecWeights(ModelObject* object, EsmObjectData* data) {
  EsmState& s = *data->state;
  EsmModel& spec = data->spec->model;
  double* bounds[] = {s.levelBounds, s.trendBounds, s.seasonBounds, s.dampingBounds};
  uint8_t* fixed[] = {&s.levelFixed, &s.trendFixed, &s.seasonFixed, &s.dampingFixed};
  const int32_t runMode = moState(object)->runMode;
  for (int32_t kind = 0; kind < kEsmSpecParameterCount; ++kind) {
    setBounds(spec.parameters[kind], runMode == kEsmRunEstimate, bounds[kind], fixed[kind]);
  }
  if (runMode == kEsmRunEstimate) return;
  const bool fixedMode = (runMode & kEsmRunFixedParameters) != 0;
  if (fixedMode) {
    for (EsmParameter& parameter : spec.parameters) parameter.noEstimate = 1;
  }
  s.boundsGiven = 1;
  s.checkAdmissible = 0;
  for (uint8_t* flag : fixed) *flag = 0;
  const WeightKinds kinds = weightKinds(s.modelCode);
  for (int32_t j = 0; j < kinds.count; ++j) {
    const int32_t kind = kinds.kinds[j];
    const double value = spec.parameters[kind].value;
    if (fixedMode) {
      bounds[kind][0] = bounds[kind][1] = value;
      bounds[kind][2] = kEsmDefaultWeightTolerance;
      *fixed[kind] = 1;
    }
    s.weights[j] = value;
  }
}

}  // namespace

int32_t esmSetupModel(ModelObject* object) {
  ModelPrivateState* state = moState(object);
  EsmObjectData* data = esmObjectData(object);
  const int32_t spanStatus = prepareSpan(object, data);
  if (spanStatus < 0) return spanStatus;

  const EsmModel& spec = data->spec->model;
  SeriesTransform requested{spec.transformCode, spec.transformParameter, spec.backTransform};
  if (requested.code == kArmTransformLogit) {
    armLogitScale(data->dependent, data->seriesCount, &requested.parameter);
  }
  int32_t status = esmResolveModel(object, requested);
  if (status != 0) return status;
  status = stageFitSeries(object, data, requested.parameter);
  if (status != 0) return status;

  // The fit span ends at its last valid value.
  while (data->fitCount > 0 && rtIsMissing(data->fitSeries[data->fitCount - 1])) --data->fitCount;
  if (data->fitCount < 1) return failWithCode(object, kEsmNoData, kMoDataUnusable, __LINE__);

  EsmStateSetup setup;
  setup.pool = data->pools.prepare;
  setup.series = data->fitSeries;
  setup.count = static_cast<int32_t>(std::min<int64_t>(data->fitCount, INT32_MAX));
  setup.interval = &state->options.interval;
  setup.startDate = data->startDate;
  setup.seasonLength = state->options.seasonLength;
  setup.modelCode = data->modelCode;
  status = esmCreateState(setup, &data->state);
  if (status < 0) return failWithCode(object, status, kMoDataUnusable, __LINE__);
  data->fitCount = data->state->count;
  data->leadCount = data->windowEnd - data->first - data->fitCount;
  data->state->transformCode = data->transformCode;
  applySpecWeights(object, data);

  state->options.fitStart = static_cast<int32_t>(data->first);
  state->options.fitStart64 = data->first;
  state->options.fitCount = static_cast<int32_t>(data->fitCount);
  state->options.fitCount64 = data->fitCount;
  state->modelSpecParameters = data->state->weightCount;
  state->prepared = 1;
  return spanStatus;
}
