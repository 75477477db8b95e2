// The set-up that prepare runs: the spec's symbols bound to the caller's variables, the
// estimation model (the spec's own, or a copy whose inputs follow the bound variables), the span
// of the dependent series, the data checks, fixed parameter values, and the series record and
// fit span that estimation and forecasting read.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engines/arima/arima_object.h"
#include "engines/arima/arima_status.h"
#include "engines/arima/iterative_fit.h"
#include "engines/arima/object_status.h"
#include "framework/model_guard.h"
#include "framework/output_names.h"
#include "framework/spec_binding.h"
#include "framework/status_trace.h"
#include "framework/symbols.h"
#include "framework/variable_store.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"

namespace {

constexpr int32_t kHoldoutTooLong = 3;        // warning: the holdout was set to 0
constexpr int32_t kKeepUnusableInput = 0x20;  // variable flag: keep an input that fails its check
constexpr int32_t kNoDependentDifferencing =
    0x80;  // symbol flag: a default input stays undifferenced

int32_t trace(ModelObject* object, int32_t status, int line) {
  return moTraceStatus(object, status, kArmSourceObject, line);
}

// A library code noted, then traced as the object status `status`.
int32_t failWithCode(ModelObject* object, int32_t code, int32_t status, int line) {
  armNoteLibraryCode(object, code);
  return trace(object, status, line);
}

// An input the caller declared beyond the spec's: no transform, scale to be estimated,
// differenced as the dependent unless its symbol says otherwise, no transfer function.
int32_t defaultInputPart(HostPool* pool, const ArimaDependentPart& dependent, int32_t symbolFlags,
                         ArimaInputPart* to) {
  *to = ArimaInputPart{};
  to->scale = kRtMissing;
  DifferenceList* list = rtPoolArray<DifferenceList>(pool, 1);
  if (list == nullptr) return kArmStatusNoMemory;
  to->differencing = list;
  if (dependent.differencing == nullptr || (symbolFlags & kNoDependentDifferencing) != 0) {
    return kArmStatusOk;
  }
  DifferenceList* copy = nullptr;
  const int32_t status = armCopyDifferenceList(pool, dependent.differencing, &copy);
  if (status == kArmStatusOk) *list = *copy;
  return status;
}

// The spec's model with one input part per bound input variable, in the order of the symbols:
// the spec's own input parts while they last (each repeated for every variable bound to its
// symbol), default parts for the symbols only the caller declared.
int32_t buildEstimationModel(ModelObject* object, ArimaObjectData* data) {
  ModelPrivateState* state = moState(object);
  const ArimaModel& spec = *data->spec->model;
  const int32_t variables = std::max(state->variableTableRows - 1, 0);
  if (variables == spec.inputCount) {
    data->model = data->spec->model;
    return 0;
  }
  HostPool* pool = data->pools.prepare;
  const ArimaModel withoutInputs{spec.dependent, 0, nullptr, nullptr};
  if (armCopyModel(pool, &withoutInputs, &data->modelCopy) != kArmStatusOk) {
    return trace(object, kMoNoMemory, __LINE__);
  }
  ArimaModel& copy = *data->modelCopy;
  copy.inputs = rtPoolArray<ArimaInputPart>(pool, variables);
  if (copy.inputs == nullptr) return trace(object, kMoNoMemory, __LINE__);
  int32_t next = 0;
  int32_t specInput = 0;
  for (MoSymbol* symbol = state->symbols->first->next; symbol != nullptr; symbol = symbol->next) {
    int32_t bound = 0;
    for (MoSymbolLink* link = symbol->firstVariable; link != nullptr; link = link->next) ++bound;
    const bool fromSpec = specInput < spec.inputCount;
    for (int32_t v = 0; v < bound && next < variables; ++v, ++next) {
      const int32_t status =
          fromSpec ? armCopyInputPart(pool, spec.inputs[specInput], &copy.inputs[next])
                   : defaultInputPart(pool, *spec.dependent, symbol->flags, &copy.inputs[next]);
      if (status != kArmStatusOk) return trace(object, kMoNoMemory, __LINE__);
    }
    if (fromSpec) ++specInput;
  }
  copy.inputCount = next;
  data->model = data->modelCopy;
  return 0;
}

// Checks every input's data over the positions [first, end) where the dependent series is
// observed, drops those that cannot be used there (unless their variable says to keep them)
// from the model and the variable table, and recounts the inputs by kind. Values past the data
// are not judged here: an input that ends before the forecast horizon still serves the fit,
// and the series preparation cuts the forecasts to its reach. With a holdout the fit sees only
// [first, fitEnd): an input that is usable over the data but constant over that span (one that
// moves only in the held-out values, such as the regressor of an outlier there) has no
// coefficient the fit could estimate, and is dropped as well.
int32_t checkInputs(ModelObject* object, ArimaObjectData* data, int32_t first, int32_t end,
                    int32_t fitEnd, std::vector<double*>& values) {
  ModelPrivateState* state = moState(object);
  ArimaModel& model = *data->model;
  const int32_t length = end - first;
  std::vector<double> work(static_cast<size_t>(std::max(length, 0)));
  std::vector<bool> keep(static_cast<size_t>(model.inputCount), true);
  int32_t dropped = 0;
  for (int32_t i = 0; i < model.inputCount; ++i) {
    const MoVariableTableRow& row = state->variableTable[i + 1];
    const ArimaInputPart& input = model.inputs[i];
    int32_t check =
        armCheckSeries(&input.transform, input.differencing, values[static_cast<size_t>(i)] + first,
                       length, work.data(), nullptr);
    if (check == 0 && fitEnd > first && fitEnd < end)
      check = armCheckSeries(&input.transform, input.differencing,
                             values[static_cast<size_t>(i)] + first, fitEnd - first, work.data(),
                             nullptr);
    if (check != 0 && (row.roleFlags & kKeepUnusableInput) == 0) {
      keep[static_cast<size_t>(i)] = false;
      ++dropped;
    }
  }
  data->droppedInputs = dropped;
  state->inputCounters[kMoDroppedInputsCounter] = dropped;
  if (dropped == 0) return 0;

  if (data->model == data->spec->model) {
    // The spec's own model keeps all its inputs: the kept ones go to a copy.
    const ArimaModel& spec = *data->spec->model;
    const ArimaModel withoutInputs{spec.dependent, 0, nullptr, nullptr};
    if (armCopyModel(data->pools.prepare, &withoutInputs, &data->modelCopy) != kArmStatusOk) {
      return failWithCode(object, kArmStatusNoMemory, kMoNoMemory, __LINE__);
    }
    data->modelCopy->inputs = rtPoolArray<ArimaInputPart>(data->pools.prepare, spec.inputCount);
    if (data->modelCopy->inputs == nullptr) {
      return failWithCode(object, kArmStatusNoMemory, kMoNoMemory, __LINE__);
    }
    int32_t next = 0;
    for (int32_t i = 0; i < spec.inputCount; ++i) {
      if (!keep[static_cast<size_t>(i)]) continue;
      if (armCopyInputPart(data->pools.prepare, spec.inputs[i], &data->modelCopy->inputs[next++]) !=
          kArmStatusOk) {
        return failWithCode(object, kArmStatusNoMemory, kMoNoMemory, __LINE__);
      }
    }
    data->modelCopy->inputCount = next;
    data->model = data->modelCopy;
  } else {
    int32_t next = 0;
    for (int32_t i = 0; i < model.inputCount; ++i) {
      if (keep[static_cast<size_t>(i)]) model.inputs[next++] = model.inputs[i];
    }
    model.inputCount = next;
  }
  // The variable table and the input arrays follow the model; the dependent's row stays first.
  int32_t next = 1;
  size_t kept = 0;
  std::fill(std::begin(state->inputCounters), std::end(state->inputCounters), 0);
  for (int32_t i = 0; i < static_cast<int32_t>(keep.size()); ++i) {
    if (!keep[static_cast<size_t>(i)]) continue;
    state->variableTable[next++] = state->variableTable[i + 1];
    values[kept++] = values[static_cast<size_t>(i)];
  }
  values.resize(kept);
  state->variableTableRows = next;
  for (int32_t row = 1; row < next; ++row) {
    const int32_t flags = state->variableTable[row].roleFlags;
    if ((flags & kMoRoleMask) == kMoRoleInput) moCountInput(state, flags);
  }
  state->inputCounters[kMoDroppedInputsCounter] = dropped;
  return 0;
}

}  // namespace

int32_t armSetupFromSpec(ModelObject* object) {
  ModelPrivateState* state = moState(object);
  ArimaObjectData* data = armObjectData(object);
  if (state->dependent == nullptr) return trace(object, kMoNotAllowed, __LINE__);
  int32_t status = moBindSpecSymbols(object);
  if (status == 0) status = moBuildVariableTable(object);
  if (status != 0) return status;
  status = buildEstimationModel(object, data);
  if (status != 0) return status;

  // The span of the dependent series: the window (its end less the lead) capped by the data,
  // less the last `back` values, which the model does not see: its forecasts start before them.
  const MoDataSlot& slot = state->dependent->main;
  const ModelOptionValues& options = state->options;
  const int64_t windowLength = options.dependentEnd - options.lead;
  const int64_t n = std::min(windowLength, slot.length) - std::max<int64_t>(options.back, 0);
  if (slot.length <= 0 || slot.data == nullptr) {
    return failWithCode(object, kArmStatusTooFewObservations, kMoDataUnusable, __LINE__);
  }
  int64_t leading = 0;
  while (leading < n && rtIsMissing(slot.data[leading])) ++leading;
  int64_t trailing = 0;
  while (n - 1 - trailing >= leading && rtIsMissing(slot.data[n - 1 - trailing])) ++trailing;
  const int64_t usableEnd = n - trailing;
  if (usableEnd < 1 || usableEnd > INT32_MAX) {
    return failWithCode(object, kArmStatusTooFewObservations, kMoDataUnusable, __LINE__);
  }
  int32_t result = 0;
  int64_t fitLength = usableEnd - options.heldOut;
  if (fitLength < 0) {
    state->options.heldOut = 0;
    fitLength = usableEnd;
    result = trace(object, kHoldoutTooLong, __LINE__);
  }
  data->usableEnd = usableEnd;
  data->fitLength = fitLength;
  data->leadingMissing = leading;
  data->trailingMissing = trailing;
  data->afterFit = options.dependentEnd - fitLength;

  const ArimaDependentPart& dependent = *data->model->dependent;
  if (moCheckTransformDomain(slot.data, usableEnd, dependent.transform.code) == 0) {
    return failWithCode(object, kArmStatusTransformFailed, kMoDataUnusable, __LINE__);
  }

  // The series length: the inputs' window when the model has inputs, else the dependent's.
  const bool hasInputs = data->model->inputCount > 0;
  const int64_t length =
      hasInputs && options.inputEnd > 0 ? options.inputEnd : options.dependentEnd;
  if (length < fitLength || length > INT32_MAX) {
    return failWithCode(object, kArmStatusTooFewObservations, kMoDataUnusable, __LINE__);
  }
  const auto seriesLength = static_cast<int32_t>(length);
  std::vector<double*> inputValues;
  for (int32_t i = 0; i < data->model->inputCount; ++i) {
    double* values = moCopyVariableValues(
        data->pools.prepare, *state->variableTable[i + 1].variable, seriesLength, seriesLength);
    if (values == nullptr) return failWithCode(object, kArmStatusNoMemory, kMoNoMemory, __LINE__);
    inputValues.push_back(values);
  }
  state->inputCounters[kMoDroppedInputsCounter] = 0;
  if (hasInputs) {
    // The data span of the dependent; a dependent without any value keeps the whole span.
    const auto checkEnd = static_cast<int32_t>(std::min<int64_t>(usableEnd, seriesLength));
    const auto checkFirst = static_cast<int32_t>(leading < checkEnd ? leading : 0);
    const auto fitEnd = static_cast<int32_t>(std::min<int64_t>(fitLength, checkEnd));
    status = checkInputs(object, data, checkFirst, checkEnd, fitEnd, inputValues);
    if (status != 0) return status;
  }

  // Fixed parameter values.
  data->options.noEst = data->spec->options.noEst;
  if ((state->runMode & (kArmRunFixedParameters | kArmRunApplyParameters)) != 0) {
    int32_t code = 0;
    status = armMatchParameters(object, &code);
    if (status != 0) {
      armNoteLibraryCode(object, code);
      return status;
    }
    if ((state->runMode & kArmRunFixedParameters) != 0) data->options.noEst = 1;
  } else if (data->options.noEst != 0 && !armModelComplete(*data->model)) {
    return failWithCode(object, kArmCodeFixedIncomplete, kMoDataUnusable, __LINE__);
  }

  // The series record: the dependent's values up to the fit length (the holdout and what
  // follows are hidden from the fit), the inputs over the whole length.
  ArimaSeriesInput& series = data->series;
  series = ArimaSeriesInput{};
  series.length = seriesLength;
  series.dependent =
      moCopyVariableValues(data->pools.prepare, *state->dependent, fitLength, seriesLength);
  if (series.dependent == nullptr) return trace(object, kMoNoMemory, __LINE__);
  series.inputCount = data->model->inputCount;
  if (series.inputCount > 0) {
    series.inputs = rtPoolArray<double*>(data->pools.prepare, series.inputCount);
    if (series.inputs == nullptr) return trace(object, kMoNoMemory, __LINE__);
    std::copy(inputValues.begin(), inputValues.end(), series.inputs);
  }
  const auto lead = static_cast<int32_t>(std::clamp<int64_t>(data->afterFit, 0, INT32_MAX));
  data->fitSpan = FitSpan{0, seriesLength, lead, {0, 0}};

  state->options.fitStart = static_cast<int32_t>(leading);
  state->options.fitStart64 = leading;
  state->options.fitCount = static_cast<int32_t>(fitLength);
  state->options.fitCount64 = fitLength;
  state->modelSpecParameters = static_cast<int32_t>(
      armParameterCount(data->model->dependent, data->model->inputCount, data->model->inputs));
  state->prepared = 1;
  return result;
}
