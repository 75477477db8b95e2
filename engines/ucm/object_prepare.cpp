// The body of a UCM model object's prepare: the seasons' lengths, the bound variables, the data
// window (missing values at both ends, the holdout), the transformed dependent, the inputs the
// model keeps (constant or empty ones are dropped), the given parameter values, and the spans
// the fit and the forecast run on (the forecast cut to the inputs' reach).
#include <algorithm>
#include <cmath>
#include <vector>

#include "engines/arima/series_transform.h"
#include "engines/ucm/input_series.h"
#include "engines/ucm/ucm_object.h"
#include "framework/engine_codes.h"
#include "framework/spec_binding.h"
#include "framework/status_trace.h"
#include "framework/variable_store.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "runtime/pool_array.h"

namespace {

constexpr int32_t kEventCode = 3;
constexpr int32_t kGeneratedVariable = 0x20;  // made by the caller: no data check
constexpr int32_t kTransformLogit = 3;

int32_t trace(ModelObject* object, int32_t status, int line) {
  return moTraceStatus(object, status, kUcmSourceObject, line);
}

int32_t failWithCode(ModelObject* object, int32_t code, int32_t status, int line) {
  moNoteEngineCode(object, code, kEventCode, ucmReportStatus);
  return trace(object, status, line);
}

// A season without a length takes the series' season length; the object's description keeps
// it. False when there is none to take.
bool fillSeasonLengths(ModelObject* object, uv_ucm& u) {
  const int32_t length = moState(object)->options.seasonLength;
  for (int32_t i = 0; u.Season != nullptr && i < u.nseason; ++i) {
    if (u.Season[i].slength != 0) continue;
    // A series whose interval has seasons of one period (yearly data) gives no season either:
    // a season of length 1 is no model, and the engine would only refuse its description.
    if (length <= 1) return false;
    u.Season[i].slength = length;
  }
  return true;
}

// The transform of a series in place, with the LOGIT scale first taken from the values (and
// kept in the transform). 0, or kUcmOutsideTransform when the scale cannot be formed or a value
// lies outside the transform's domain.
int32_t transformInPlace(SpecTransform& transform, double* values, int64_t count) {
  if (transform.code == 0 || count <= 0) return 0;
  if (transform.code == kTransformLogit) {
    double scale = kRtMissing;
    if (armLogitScale(values, count, &scale) != 0) return kUcmOutsideTransform;
    transform.parameter = scale;
  }
  return armTransformSeries(values, count, transform.code, transform.parameter, values) != 0
             ? kUcmOutsideTransform
             : 0;
}

// Values too large for the filter's sums are treated as missing; gives how many there were.
// Beyond the overflow guard over the series length their squares and cross products would
// overflow.
int64_t clearOversized(double* values, int64_t count, int64_t length) {
  const double limit = kRtSqrtLargestRounded / static_cast<double>(std::max<int64_t>(length, 1));
  int64_t cleared = 0;
  for (int64_t t = 0; t < count; ++t) {
    if (rtIsMissing(values[t]) || std::fabs(values[t]) <= limit) continue;
    values[t] = kRtMissing;
    ++cleared;
  }
  return cleared;
}

// The data window: the first value, the fit count and the holdout. 0, 3 (the holdout was longer
// than the data and is dropped), or a failure.
int32_t prepareWindow(ModelObject* object, UcmObjectData* data) {
  ModelPrivateState* state = moState(object);
  const MoDataSlot& slot = state->dependent->main;
  if (slot.length <= 0 || slot.data == nullptr)
    return failWithCode(object, kUcmNoUsableValues, kMoDataUnusable, __LINE__);
  ModelOptionValues& options = state->options;
  // The data end at the window's end less the lead; the model sees them less the last `back`
  // values, from which on it forecasts (the held-back values stay in the copy, beside their
  // forecasts).
  const int64_t dataEnd = std::clamp<int64_t>(options.dependentEnd - options.lead, 0,
                                              std::min<int64_t>(slot.length, INT32_MAX));
  const int64_t n = std::max<int64_t>(dataEnd - std::max<int64_t>(options.back, 0), 0);
  data->windowEnd = std::max<int64_t>(options.dependentEnd, dataEnd);
  data->dependent = moCopyVariableValues(data->pools.prepare, *state->dependent, data->windowEnd,
                                         data->windowEnd);
  if (data->dependent == nullptr) return trace(object, kMoNoMemory, __LINE__);
  int64_t first = 0;
  while (first < n && rtIsMissing(data->dependent[first])) ++first;
  int64_t last = n;
  while (last > first && rtIsMissing(data->dependent[last - 1])) --last;
  if (first >= last) return failWithCode(object, kUcmNoUsableValues, kMoDataUnusable, __LINE__);
  data->first = first;
  int32_t status = 0;
  const int64_t holdout = std::max<int64_t>(options.heldOut, 0);
  if (last - first - holdout <= 0) {
    // A holdout that leaves nothing to fit: the whole data are fitted and nothing is held out.
    options.heldOut = 0;
    status = trace(object, 3, __LINE__);
  }
  data->fitCount = last - first - std::max<int64_t>(options.heldOut, 0);
  if (data->fitCount < 1)
    return failWithCode(object, kUcmNoUsableValues, kMoDataUnusable, __LINE__);
  return status;
}

// An input as the model sees it is unusable when it has no value or one value throughout.
bool unusableInput(const double* x, int64_t n) {
  const double* value = nullptr;
  for (int64_t t = 0; t < n; ++t) {
    if (rtIsMissing(x[t])) continue;
    if (value != nullptr && x[t] != *value) return false;
    value = &x[t];
  }
  return true;
}

// Drops the inputs that cannot be used from the description in use and the variable table.
int32_t dropUnusableInputs(ModelObject* object, UcmObjectData* data) {
  ModelPrivateState* state = moState(object);
  UcmDescription& d = *data->runDescription;
  const int32_t inputs = d.ucm.nindep;
  data->droppedInputs = 0;
  state->inputCounters[kMoDroppedInputsCounter] = 0;
  if (inputs <= 0) return 0;
  std::vector<int32_t> drop(static_cast<size_t>(inputs), 0);
  int32_t dropped = 0;
  for (int32_t j = 0; j < inputs && j + 1 < state->variableTableRows; ++j) {
    const MoVariableTableRow& row = state->variableTable[j + 1];
    if (row.variable == nullptr || (row.roleFlags & kGeneratedVariable) != 0) continue;
    const int64_t length = row.variable->main.length;
    double* x = moCopyVariableValues(data->pools.prepare, *row.variable, length, length);
    if (length > 0 && x == nullptr) return trace(object, kMoNoMemory, __LINE__);
    SpecTransform transform = d.yxTrans != nullptr ? d.yxTrans[j + 1] : SpecTransform{};
    const UcmXDif* dif = d.XDif != nullptr && j < d.inputCount ? &d.XDif[j] : nullptr;
    const bool usable = length > 0 && transformInPlace(transform, x, length) == 0 &&
                        ucmModelInput(nullptr, dif, x, length) == 0 && !unusableInput(x, length);
    if (!usable) {
      drop[static_cast<size_t>(j)] = 1;
      ++dropped;
    }
  }
  if (dropped == 0) return 0;
  UcmDescription* kept = nullptr;
  if (ucmSpecToEngine(data->pools.prepare, &d, inputs - dropped, drop.data(), &kept) != 0)
    return trace(object, kMoNoMemory, __LINE__);
  data->runDescription = kept;
  // The kept inputs' rows follow the dependent's; the inputs are counted again by kind.
  int32_t next = 1;
  std::fill(std::begin(state->inputCounters), std::end(state->inputCounters), 0);
  for (int32_t j = 0; j < inputs && j + 1 < state->variableTableRows; ++j)
    if (drop[static_cast<size_t>(j)] == 0)
      state->variableTable[next++] = state->variableTable[j + 1];
  state->variableTableRows = next;
  for (int32_t row = 1; row < next; ++row) {
    const int32_t flags = state->variableTable[row].roleFlags;
    if ((flags & kMoRoleMask) == kMoRoleInput) moCountInput(state, flags);
  }
  data->droppedInputs = dropped;
  state->inputCounters[kMoDroppedInputsCounter] = dropped;
  return 0;
}

// The inputs over the window as the model sees them (rawInputs keeps them as given); the fit
// starts where every input has a value, past what differencing and delay use up. *reach is the
// number of positions after the fit span that every input covers.
int32_t prepareInputs(ModelObject* object, UcmObjectData* data, double** modelInputs,
                      int64_t* reach) {
  ModelPrivateState* state = moState(object);
  UcmDescription& d = *data->runDescription;
  const int32_t inputs = data->inputCount;
  const int64_t n = data->windowEnd;
  int64_t first = data->first;
  for (int32_t j = 0; j < inputs; ++j) {
    if (j + 1 >= state->variableTableRows || state->variableTable[j + 1].variable == nullptr)
      return failWithCode(object, kUcmNoUsableValues, kMoDataUnusable, __LINE__);
    const double* values =
        moCopyVariableValues(data->pools.prepare, *state->variableTable[j + 1].variable, n, n);
    double* x = rtPoolArray<double>(data->pools.prepare, n);
    if (values == nullptr || x == nullptr) return trace(object, kMoNoMemory, __LINE__);
    data->rawInputs[j] = values;
    std::copy_n(values, n, x);
    if (d.yxTrans != nullptr && j + 1 < d.seriesCount &&
        transformInPlace(d.yxTrans[j + 1], x, n) != 0)
      return failWithCode(object, kUcmOutsideTransform, kMoDataUnusable, __LINE__);
    const UcmXDif* dif = d.XDif != nullptr && j < d.inputCount ? &d.XDif[j] : nullptr;
    if (int32_t code = ucmModelInput(nullptr, dif, x, n); code != 0)
      return failWithCode(object, code, kMoDataUnusable, __LINE__);
    int64_t usable = 0;
    while (usable < n && rtIsMissing(x[usable])) ++usable;
    first = std::max(first, usable);
    modelInputs[j] = x;
  }
  data->fitCount -= first - data->first;
  data->first = first;
  if (data->fitCount < 1)
    return failWithCode(object, kUcmNoUsableValues, kMoDataUnusable, __LINE__);
  // Inside the fit span every input needs a usable value; after it the forecast goes as far as
  // every input has one.
  const int64_t end = first + data->fitCount;
  int64_t covered = n - end;
  for (int32_t j = 0; j < inputs; ++j) {
    double* x = modelInputs[j];
    if (clearOversized(x + first, data->fitCount, n) != 0)
      return failWithCode(object, kUcmInputUnusable, kMoDataUnusable, __LINE__);
    for (int64_t t = first; t < end; ++t)
      if (rtIsMissing(x[t]))
        return failWithCode(object, kUcmInputUnusable, kMoDataUnusable, __LINE__);
    clearOversized(x + end, n - end, n);
    int64_t k = 0;
    while (k < covered && !rtIsMissing(x[end + k])) ++k;
    covered = k;
  }
  *reach = covered;
  return 0;
}

// The transformed dependent (from the first value) and the input rows over the fit span and the
// forecast.
int32_t prepareSeries(ModelObject* object, UcmObjectData* data) {
  const int32_t inputs = data->runDescription->ucm.nindep;
  data->inputCount = inputs;
  data->rawInputs = rtPoolArray<const double*>(data->pools.prepare, std::max(inputs, 1));
  double** modelInputs = rtPoolArray<double*>(data->pools.prepare, std::max(inputs, 1));
  if (data->rawInputs == nullptr || modelInputs == nullptr)
    return trace(object, kMoNoMemory, __LINE__);
  int64_t reach = data->windowEnd - data->first - data->fitCount;
  if (int32_t status = prepareInputs(object, data, modelInputs, &reach); status != 0) return status;
  const int64_t length = data->fitCount + reach;
  data->transformed = rtPoolArray<double>(data->pools.prepare, std::max<int64_t>(length, 1));
  if (data->transformed == nullptr) return trace(object, kMoNoMemory, __LINE__);
  std::copy_n(data->dependent + data->first, data->fitCount, data->transformed);
  if (transformInPlace(data->runDescription->yxTrans[0], data->transformed, data->fitCount) != 0)
    return failWithCode(object, kUcmOutsideTransform, kMoDataUnusable, __LINE__);
  clearOversized(data->transformed, data->fitCount, data->windowEnd);
  // Past the fit span the series is not used (the holdout is forecast).
  std::fill(data->transformed + data->fitCount, data->transformed + length, kRtMissing);
  const int64_t cells = std::max<int64_t>(length * inputs, 1);
  data->designRows = rtPoolArray<double>(data->pools.prepare, cells);
  if (data->designRows == nullptr) return trace(object, kMoNoMemory, __LINE__);
  std::fill(data->designRows, data->designRows + cells, 0.0);
  for (int32_t j = 0; j < inputs; ++j)
    for (int64_t t = 0; t < length; ++t)
      data->designRows[t * inputs + j] = modelInputs[j][data->first + t];
  UcmSpan& fit = data->fitSpan;
  fit = UcmSpan{};
  fit.n = static_cast<int32_t>(data->fitCount);
  fit.y = data->transformed;
  fit.designRows = data->designRows;
  fit.extendedLength = fit.n;
  fit.extendedY = data->transformed;
  fit.extendedDesignRows = data->designRows;
  for (int32_t t = 0; t < fit.n; ++t)
    if (!rtIsMissing(fit.y[t])) ++fit.usable;
  data->forecastSpan = fit;
  data->forecastSpan.lead = static_cast<int32_t>(reach);
  return 0;
}

}  // namespace

int32_t ucmModelParameterCount(const uv_ucm& u) {
  int32_t count = u.nseason + u.nbseason + 3 * u.ncycle + u.nindep;
  count += (u.irregPresent ? 1 : 0) + (u.levelPresent ? 1 : 0) + (u.slopePresent ? 1 : 0);
  if (u.autoregPresent) count += 2;
  for (int32_t f = 0; u.deplagsPresent && u.Deplags.filt != nullptr && f < u.Deplags.nfactor; ++f)
    count += std::max(u.Deplags.filt[f].termCount, 0);
  return count;
}

int32_t ucmPrepareModel(ModelObject* object, UcmObjectData* data) {
  ModelPrivateState* state = moState(object);
  if (state->dependent == nullptr) return trace(object, kMoNotAllowed, __LINE__);
  if (!fillSeasonLengths(object, data->description->ucm))
    return failWithCode(object, kUcmSeasonWithoutLength, kMoDataUnusable, __LINE__);
  if (state->variableTable == nullptr) {
    int32_t status = moBindSpecSymbols(object);
    if (status == 0) status = moBuildVariableTable(object);
    if (status != 0) return status;
  }
  if (ucmSpecToEngine(data->pools.prepare, data->description, -1, nullptr, &data->runDescription) !=
      0)
    return trace(object, kMoNoMemory, __LINE__);
  const int32_t window = prepareWindow(object, data);
  if (window < 0) return window;
  if (int32_t status = dropUnusableInputs(object, data); status != 0) return status;
  if ((state->runMode & (kUcmRunFixedParameters | kUcmRunApplyParameters)) != 0) {
    if (int32_t status = ucmNameParameters(object, *data->runDescription); status != 0)
      return status;
  }
  if (int32_t status = prepareSeries(object, data); status != 0) return status;
  state->modelSpecParameters = ucmModelParameterCount(data->runDescription->ucm);
  state->prepared = 1;
  return window;
}
