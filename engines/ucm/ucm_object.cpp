// The UCM model object's operations: reset, prepare (the window, the transformed series, the
// input rows and the spans), fit (maximum likelihood through the host's optimizer), forecast
// (predictions, limits and components), the result series, the parameter rows and the
// statistics of fit. Every run first drops what the object derived at its stage and after it.
#include "engines/ucm/ucm_object.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <string_view>

#include "engines/arima/series_transform.h"
#include "engines/ucm/cycle_period.h"
#include "engines/ucm/input_series.h"
#include "engines/ucm/model_label.h"
#include "engines/ucm/ucm_options.h"
#include "engines/ucm/ucm_status.h"
#include "framework/engine_codes.h"
#include "framework/model_guard.h"
#include "framework/model_operations.h"
#include "framework/model_option_codes.h"
#include "framework/model_options.h"
#include "framework/span_statistics.h"
#include "framework/spec_binding.h"
#include "framework/status_trace.h"
#include "framework/symbols.h"
#include "framework/variable_store.h"
#include "interval/packed_index.h"
#include "interval/probability.h"
#include "runtime/messages.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"
#include "runtime/wide_text.h"

namespace {

constexpr int32_t kFitSpanKind = 1;
constexpr int32_t kHoldoutSpanKind = 2;
constexpr int32_t kEventCode = 3;
constexpr int32_t kEventNoMemory = 4;

int32_t trace(ModelObject* object, int32_t status, int line) {
  return moTraceStatus(object, status, kUcmSourceObject, line);
}

void noteCode(ModelObject* object, int32_t code) {
  moNoteEngineCode(object, code, code == kUcmNoMemory ? kEventNoMemory : kEventCode,
                   ucmReportStatus);
}

int32_t failWithCode(ModelObject* object, int32_t code, int32_t status, int line) {
  noteCode(object, code);
  return trace(object, status, line);
}

void emptyPool(HostPool* pool) {
  if (pool != nullptr) pool->empty(pool);
}

enum class Stage { kPrepare, kFit, kForecast };

void dropResults(ModelObject* object, Stage from) {
  UcmObjectData* data = ucmObjectData(object);
  ModelPrivateState* state = moState(object);
  if (data->rows.rows != nullptr) state->dataPool->free(state->dataPool, data->rows.rows);
  data->rows = MoEstimateTable{};
  emptyPool(data->pools.forecast);
  data->forecast = UcmForecast{};
  std::fill(std::begin(data->results), std::end(data->results), nullptr);
  std::fill(std::begin(state->series), std::end(state->series), MoResultSeries{});
  state->resultsAvailable = 0;
  if (from == Stage::kForecast) return;
  emptyPool(data->pools.fit);
  data->estimates = UcmEstimates{};
  data->snapshot = nullptr;
  data->estimated = 0;
  state->fitted = 0;
  if (from == Stage::kFit) return;
  emptyPool(data->pools.prepare);
  data->dependent = data->transformed = data->designRows = nullptr;
  data->rawInputs = nullptr;
  data->inputCount = 0;
  data->windowEnd = data->first = data->fitCount = 0;
  data->fitSpan = data->forecastSpan = UcmSpan{};
  data->runDescription = nullptr;
  state->prepared = 0;
}

// The message of a code and whether it is a warning.
struct CodeMessage {
  int32_t code;
  uint32_t message;
};
constexpr uint32_t kUcmMessageGeneral = 0x833FF801u;
constexpr CodeMessage kCodeMessages[] = {
    {kUcmNoMemory, 0x833FF802u},
    {kUcmTooFewObservations, 0x833FF803u},
    {kUcmMoreDiffuseThanObservations, 0x833FF803u},
    {kUcmCodeNoData, 0x833FF803u},
    {kUcmUnusableSeries, 0x833FF804u},
    {kUcmCodeNotConverged, 0x833FF805u},
    {kUcmCodeNotConvergedRounding, 0x833FF809u},
    {kUcmCodeNotConvergedFailed, 0x833FF80Au},
    {kUcmBadDescription, 0x833FF80Bu},
    {kUcmBadCycle, 0x833FF80Cu},
    {kUcmNonStationaryAr, 0x833FF80Du},
    {kUcmScaleNotPositive, 0x833FF806u},
    {kUcmCodeOptimizerMissing, 0x833FF807u},
    {kUcmCodeTransformFailed, 0x833FF808u},
};

// Positions of the window: the first value of the fit span and the spans' lengths.
int32_t prepareWindow(ModelObject* object, UcmObjectData* data) {
  ModelPrivateState* state = moState(object);
  if (state->variableTable == nullptr) {
    int32_t status = moBindSpecSymbols(object);
    if (status == 0) status = moBuildVariableTable(object);
    if (status != 0) return status;
  }
  if (state->dependent == nullptr) return trace(object, kMoNotAllowed, __LINE__);
  const MoDataSlot& slot = state->dependent->main;
  if (slot.length <= 0 || slot.data == nullptr)
    return failWithCode(object, kUcmCodeNoData, kMoDataUnusable, __LINE__);
  ModelOptionValues& options = state->options;
  const int64_t n = std::clamp<int64_t>(options.dependentEnd - options.lead, 0,
                                        std::min<int64_t>(slot.length, INT32_MAX));
  data->windowEnd = std::max<int64_t>(options.dependentEnd, n);
  data->dependent = moCopyVariableValues(data->pools.prepare, *state->dependent, data->windowEnd,
                                         data->windowEnd);
  if (data->dependent == nullptr) return trace(object, kMoNoMemory, __LINE__);
  int64_t first = 0;
  while (first < n && rtIsMissing(data->dependent[first])) ++first;
  int64_t last = n;
  while (last > first && rtIsMissing(data->dependent[last - 1])) --last;
  data->first = first;
  data->fitCount = last - first - std::max<int64_t>(options.heldOut, 0);
  if (first >= n || data->fitCount < 2)
    return failWithCode(object, kUcmCodeNoData, kMoDataUnusable, __LINE__);
  return 0;
}

// The inputs over the window as the model sees them (rawInputs keeps them as given); the fit
// starts where every input has a value, past what differencing and delay use up.
int32_t prepareInputs(ModelObject* object, UcmObjectData* data, double** modelInputs) {
  ModelPrivateState* state = moState(object);
  const UcmDescription& d = *data->runDescription;
  const int32_t inputs = data->inputCount;
  int64_t first = data->first;
  for (int32_t j = 0; j < inputs; ++j) {
    if (j + 1 >= state->variableTableRows || state->variableTable[j + 1].variable == nullptr)
      return failWithCode(object, kUcmCodeNoData, kMoDataUnusable, __LINE__);
    const double* values =
        moCopyVariableValues(data->pools.prepare, *state->variableTable[j + 1].variable,
                             data->windowEnd, data->windowEnd);
    double* x = rtPoolArray<double>(data->pools.prepare, data->windowEnd);
    if (values == nullptr || x == nullptr) return trace(object, kMoNoMemory, __LINE__);
    data->rawInputs[j] = values;
    std::copy_n(values, data->windowEnd, x);
    const SpecTransform* transform =
        d.yxTrans != nullptr && j + 1 < d.seriesCount ? &d.yxTrans[j + 1] : nullptr;
    const UcmXDif* dif = d.XDif != nullptr && j < d.inputCount ? &d.XDif[j] : nullptr;
    if (int32_t code = ucmModelInput(transform, dif, x, data->windowEnd); code != 0)
      return failWithCode(object, code, kMoDataUnusable, __LINE__);
    int64_t usable = 0;
    while (usable < data->windowEnd && rtIsMissing(x[usable])) ++usable;
    first = std::max(first, usable);
    modelInputs[j] = x;
  }
  data->fitCount -= first - data->first;
  data->first = first;
  if (data->fitCount < 2) return failWithCode(object, kUcmCodeNoData, kMoDataUnusable, __LINE__);
  return 0;
}

// The transformed dependent (from the first value) and the input rows over the window.
int32_t prepareSeries(ModelObject* object, UcmObjectData* data) {
  const int32_t inputs = data->runDescription->ucm.nindep;
  data->inputCount = inputs;
  data->rawInputs = rtPoolArray<const double*>(data->pools.prepare, std::max(inputs, 1));
  double** modelInputs = rtPoolArray<double*>(data->pools.prepare, std::max(inputs, 1));
  if (data->rawInputs == nullptr || modelInputs == nullptr)
    return trace(object, kMoNoMemory, __LINE__);
  if (int32_t status = prepareInputs(object, data, modelInputs); status != 0) return status;
  const int64_t length = data->windowEnd - data->first;
  data->transformed = rtPoolArray<double>(data->pools.prepare, length);
  if (data->transformed == nullptr) return trace(object, kMoNoMemory, __LINE__);
  const SpecTransform& transform = data->description->yxTrans[0];
  std::copy_n(data->dependent + data->first, length, data->transformed);
  if (transform.code != 0 && armTransformSeries(data->transformed, data->fitCount, transform.code,
                                                transform.parameter, data->transformed) != 0)
    return failWithCode(object, kUcmCodeTransformFailed, kMoDataUnusable, __LINE__);
  // Past the fit span the series is not used (the holdout is forecast).
  std::fill(data->transformed + data->fitCount, data->transformed + length, kRtMissing);
  data->designRows =
      rtPoolArray<double>(data->pools.prepare, std::max<int64_t>(length * inputs, 1));
  if (data->designRows == nullptr) return trace(object, kMoNoMemory, __LINE__);
  std::fill(data->designRows, data->designRows + std::max<int64_t>(length * inputs, 1), 0.0);
  for (int32_t j = 0; j < inputs; ++j) {
    for (int64_t t = 0; t < length; ++t) {
      const double v = modelInputs[j][data->first + t];
      if (rtIsMissing(v)) return failWithCode(object, kUcmCodeNoData, kMoDataUnusable, __LINE__);
      data->designRows[t * inputs + j] = v;
    }
  }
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
  data->forecastSpan.lead = static_cast<int32_t>(length - data->fitCount);
  return 0;
}

// Result series over the whole window, missing before the first value.
bool allocateResults(ModelObject* object, UcmObjectData* data) {
  ModelPrivateState* state = moState(object);
  for (int32_t type = 0; type < kMoResultSeriesCount; ++type) {
    double* values = rtPoolArray<double>(data->pools.forecast, data->windowEnd);
    if (values == nullptr) return false;
    std::fill(values, values + data->windowEnd, kRtMissing);
    data->results[type] = values;
    state->series[type] = MoResultSeries{data->windowEnd, 0, values};
  }
  return true;
}

// ---- the parameter rows ----

struct ParameterName {
  std::u16string_view component;
  std::u16string_view parameter;
};

ParameterName nameOf(int32_t kind) {
  switch (kind) {
    case kParamIrregularVariance:
      return {u"IRREGULAR", u"ERROR VARIANCE"};
    case kParamLevelVariance:
      return {u"LEVEL", u"ERROR VARIANCE"};
    case kParamSlopeVariance:
      return {u"SLOPE", u"ERROR VARIANCE"};
    case kParamSeasonVariance:
    case kParamHarmonicSeasonVariance:
    case kParamBlockSeasonVariance:
      return {u"SEASON", u"ERROR VARIANCE"};
    case kParamCycleVariance:
      return {u"CYCLE", u"ERROR VARIANCE"};
    case kParamCycleDamping:
      return {u"CYCLE", u"DAMPING FACTOR"};
    case kParamCycleFrequency:
      return {u"CYCLE", u"PERIOD"};
    case kParamAutoregVariance:
      return {u"AUTOREG", u"ERROR VARIANCE"};
    case kParamAutoregDamping:
      return {u"AUTOREG", u"DAMPING FACTOR"};
    case kParamIrregularArma:
      return {u"IRREGULAR", u"ARMA COEFFICIENT"};
    case kParamDepLag:
      return {u"DEPLAG", u"PHI"};
    case kParamTransferDenominator:
      return {u"INPUT", u"DENOMINATOR"};
    default:
      return {u"INPUT", u"ERROR VARIANCE"};
  }
}

void setName(ModelObject* object, MoNameRow& row, int32_t slot, std::u16string_view name) {
  moNameToWide(object, name.data(), static_cast<int32_t>(name.size()), &row.names[slot]);
}

std::u16string_view trimmedName(const MoCountedName* name) {
  if (name == nullptr) return {};
  const int64_t length = std::clamp<int64_t>(name->length, 0, kMoNameUnits);
  return {name->units, static_cast<size_t>(moWideTrimLen(name->units, length, kMoTrimBlanks))};
}

void setValues(MoNameRow& row, double estimate, double se) {
  row.values[kMoValueEstimate] = estimate;
  row.values[kMoValueStandardError] = se;
  const bool testable = !rtIsMissing(estimate) && !rtIsMissing(se) && se > 0.0;
  const double t = testable ? estimate / se : kRtMissing;
  row.values[kMoValueTValue] = t;
  // Two-sided normal tail: the chi-square probability of t^2 with one degree of freedom.
  row.values[kMoValueProbability] =
      testable ? 2.0 * (1.0 - ivlNormalCdf(std::fabs(t))) : kRtMissing;
}

// A regression coefficient is a state of the model (constant for a fixed input, a random walk
// for a random one): its estimate and standard error are the final filtered state and the root
// of its variance at the estimated parameters (input_series.h).
void writeInputRow(ModelObject* object, const UcmEstimates& e, const UcmDescription& description,
                   const UcmInputCoefficient& c, MoNameRow& row) {
  ModelPrivateState* state = moState(object);
  const MoVariableTableRow* table =
      c.input + 1 < state->variableTableRows ? &state->variableTable[c.input + 1] : nullptr;
  const std::u16string_view variable = table != nullptr ? trimmedName(table->variableName) : u"";
  const std::u16string_view symbol = table != nullptr ? trimmedName(table->symbolName) : u"";
  setName(object, row, kMoNameVariable, variable);
  setName(object, row, kMoNameSymbol, symbol);
  setName(object, row, kMoNameRole, u"INPUT");
  setName(object, row, kMoNameComponent, u"SCALE");
  setName(object, row, kMoNameComponentLabel, variable);
  setName(object, row, kMoNameParameter, u"SCALE");
  const int32_t code = description.yxTrans != nullptr && c.input + 1 < description.seriesCount
                           ? description.yxTrans[c.input + 1].code
                           : 0;
  MoCountedName transform{};
  moTransformName(code, &transform);
  setName(object, row, kMoNameTransform, trimmedName(&transform));
  double estimate = kRtMissing;
  double se = kRtMissing;
  ucmInputEstimate(e, c, &estimate, &se);
  setValues(row, estimate, se);
}

int32_t buildRows(ModelObject* object, UcmObjectData* data) {
  ModelPrivateState* state = moState(object);
  const UcmEstimates& e = data->estimates;
  const int32_t inputRows = ucmInputCoefficients(e, nullptr);
  const int32_t count = e.paramCount + inputRows;
  MoNameRow* rows = moAllocNameTable(object, std::max(count, 1));
  UcmInputCoefficient* inputs =
      rtPoolArray<UcmInputCoefficient>(data->pools.fit, std::max(inputRows, 1));
  if (rows == nullptr || inputs == nullptr) return trace(object, kMoNoMemory, __LINE__);
  ucmInputCoefficients(e, inputs);
  const std::u16string_view variable =
      state->variableTableRows > 0 ? trimmedName(state->variableTable[0].variableName) : u"";
  for (int32_t i = 0; i < e.paramCount; ++i) {
    MoNameRow& row = rows[i];
    const ParamDescriptor& d = e.info[i];
    const ParameterName name = nameOf(d.kind);
    setName(object, row, kMoNameVariable, variable);
    setName(object, row, kMoNameRole, u"DEPENDENT");
    setName(object, row, kMoNameComponent, name.component);
    setName(object, row, kMoNameComponentLabel, name.component);
    setName(object, row, kMoNameParameter, name.parameter);
    row.factor = d.group + 1;
    double estimate = e.estimates[i];
    double se = e.standardErrors[i];
    if (d.kind == kParamCycleFrequency) {
      const UcmCyclePeriod shown = ucmCyclePeriod(estimate, se);
      estimate = shown.period;
      se = shown.standardError;
    }
    setValues(row, estimate, se);
  }
  for (int32_t k = 0; k < inputRows; ++k)
    writeInputRow(object, e, *data->runDescription, inputs[k], rows[e.paramCount + k]);
  data->rows = MoEstimateTable{rows, count};
  return 0;
}

}  // namespace

UcmObjectData* ucmObjectData(ModelObject* object) {
  if (object == nullptr || object->operations == nullptr ||
      object->operations->prepare != ucmPrepare)
    return nullptr;
  return static_cast<UcmObjectData*>(object->modelData);
}

int32_t ucmDeclareSpecSymbols(ModelObject* object) {
  auto* data = static_cast<UcmObjectData*>(object->modelData);
  SpecHeader* header = &data->spec->header;
  bool first = true;
  int32_t declared = 0;
  for (SpecSymbol* symbol = specFirstSymbol(header); symbol != nullptr;
       symbol = specNextSymbol(header, symbol)) {
    const int32_t flags = first ? 1 : 2;
    first = false;
    const auto length = static_cast<int32_t>(
        moWideTrimLen(symbol->name, std::clamp<int32_t>(symbol->nameLength, 0, 32), kMoTrimBlanks));
    if (int32_t status = moDeclareSymbol(object, flags, symbol->name, length); status != 0)
      return status;
    ++declared;
  }
  // A document without a dependent element models whatever series it is given.
  if (declared == 0) return moDeclareSymbol(object, 1, u"Y", 1);
  return 0;
}

int32_t ucmReportStatus(HostMessageSink* sink, int32_t code, const char16_t* name, int32_t length) {
  if (code == 0 || sink == nullptr) return 0;
  const auto* found = std::find_if(std::begin(kCodeMessages), std::end(kCodeMessages),
                                   [code](const CodeMessage& row) { return row.code == code; });
  const uint32_t message = found != std::end(kCodeMessages) ? found->message : kUcmMessageGeneral;
  const bool warning = code == kUcmCodeNotConverged || code == kUcmCodeNotConvergedRounding ||
                       code == kUcmCodeNotConvergedFailed;
  const int32_t severity = warning ? 3 : 4;
  const auto id = static_cast<int32_t>(message);
  if (message == kUcmMessageGeneral)
    rtReportStatus(sink, severity, id, code, length, name);
  else
    rtReportStatus(sink, severity, id, length, name);
  return 1;
}

extern "C" int32_t ucmReset(ModelObject* object) {
  return moEngineWord(ucmObjectData(object), MoLockMode::kExclusive, [&](UcmObjectData& data) {
    // The framework's reset refuses while a cursor is open; only then is the engine data
    // cleared. The parameter rows went with the data pool it empties.
    const int32_t status = moReset(object);
    if (status != 0) return status;
    data.rows = MoEstimateTable{};
    dropResults(object, Stage::kPrepare);
    return ucmDeclareSpecSymbols(object);
  });
}

extern "C" int32_t ucmPrepare(ModelObject* object, int32_t runMode) {
  return moRunEngineGuarded(ucmObjectData(object), object, &runMode, [&]() -> int32_t {
    UcmObjectData* data = ucmObjectData(object);
    dropResults(object, Stage::kPrepare);
    if (ucmSpecToEngine(data->pools.prepare, data->description, -1, nullptr,
                        &data->runDescription) != 0)
      return trace(object, kMoNoMemory, __LINE__);
    if (int32_t status = ucmApplyGivenValues(object, data->runDescription->ucm); status != 0)
      return status;
    if (int32_t status = prepareWindow(object, data); status != 0) return status;
    if (int32_t status = prepareSeries(object, data); status != 0) return status;
    moState(object)->prepared = 1;
    return 0;
  });
}

namespace {

// The estimation of a prepared object: the search over the free parameters (none when every
// value is held as given) and the warnings of a search that stopped short.
int32_t estimatePrepared(ModelObject* object) {
  ModelPrivateState* state = moState(object);
  UcmObjectData* data = ucmObjectData(object);
  dropResults(object, Stage::kFit);
  const int32_t code = ucmEstimate(data->fitSpan, *data->runDescription, data->pools.fit,
                                   data->optimizer, nullptr, &data->estimates);
  if (code != 0) {
    emptyPool(data->pools.fit);
    data->estimates = UcmEstimates{};
    return failWithCode(object, code, kMoNumericalFailure, __LINE__);
  }
  // A search that stopped short still gives estimates: a warning that says why.
  switch (data->estimates.run.status) {
    case kOptimizerStoppedAtLimit:
      noteCode(object, kUcmCodeNotConverged);
      break;
    case kOptimizerRoundoff:
      noteCode(object, kUcmCodeNotConvergedRounding);
      break;
    case kOptimizerFailed:
      noteCode(object, kUcmCodeNotConvergedFailed);
      break;
    default:
      break;
  }
  state->modelSpecParameters = data->estimates.paramCount;
  data->estimated = 1;
  state->fitted = 1;
  return 0;
}

}  // namespace

extern "C" int32_t ucmFit(ModelObject* object) {
  return moRunEngineGuarded(ucmObjectData(object), object, nullptr, [&]() -> int32_t {
    ModelPrivateState* state = moState(object);
    if (state->prepared == 0 || state->fitted != 0) return trace(object, kMoNotAllowed, __LINE__);
    return estimatePrepared(object);
  });
}

extern "C" int32_t ucmForecastOp(ModelObject* object) {
  return moRunEngineGuarded(ucmObjectData(object), object, nullptr, [&]() -> int32_t {
    ModelPrivateState* state = moState(object);
    UcmObjectData* data = ucmObjectData(object);
    // Prepared with the given values held (run mode 1), the object is forecast without a fit
    // call: it estimates here first, over whatever the given values leave free.
    if (state->fitted == 0 && state->prepared != 0 && (state->runMode & 1) != 0) {
      if (int32_t status = estimatePrepared(object); status != 0) return status;
    }
    if (state->fitted == 0 || data->estimates.fitted == nullptr)
      return trace(object, kMoNotAllowed, __LINE__);
    dropResults(object, Stage::kForecast);
    if (!allocateResults(object, data)) return trace(object, kMoNoMemory, __LINE__);
    UcmForecast& f = data->forecast;
    const int32_t code = ucmEngineForecast(data->forecastSpan, *data->estimates.fitted,
                                           data->pools.forecast, state->options.significance, &f);
    if (code != 0) return failWithCode(object, code, kMoForecastFailed, __LINE__);
    // Result series 0 to 4: predicted, error, standard error, upper and lower limits.
    const double* sources[] = {f.predicted, f.error, f.standardError, f.upper, f.lower};
    const int64_t length = f.n + f.lead;
    for (int32_t type = 0; type < kMoResultSeriesCount; ++type)
      std::copy_n(sources[type], length, data->results[type] + data->first);
    // Errors against the caller's values over the whole window (the holdout included).
    for (int64_t t = 0; t < length; ++t) {
      const double actual = data->dependent[data->first + t];
      const double predicted = f.predicted[t];
      data->results[1][data->first + t] =
          rtIsMissing(actual) || rtIsMissing(predicted) ? kRtMissing : actual - predicted;
    }
    state->options.resultRows = static_cast<int32_t>(std::min<int64_t>(data->windowEnd, INT32_MAX));
    state->resultsAvailable = 1;
    return 0;
  });
}

// The scoring snapshot of the latest fit, built on first request.
static int32_t snapshotOf(ModelObject* object, UcmObjectData& data, void* result) {
  if (data.estimated == 0 || data.estimates.fitted == nullptr)
    return trace(object, kMoNotAllowed, __LINE__);
  if (data.snapshot == nullptr) {
    const UcmRawInputs raw{data.inputCount, data.rawInputs, data.windowEnd,
                           data.first + data.fitCount};
    UcmScoreSnapshot* built = nullptr;
    const int32_t code =
        ucmGetComponentOutputs(*data.estimates.fitted, data.fitSpan, raw, data.pools.fit, &built);
    if (code != 0) {
      noteCode(object, code);
      return trace(object, kMoNoMemory, __LINE__);
    }
    data.snapshot = built;
  }
  moSaveValue(result, static_cast<const UcmScoreSnapshot*>(data.snapshot));
  return 0;
}

namespace {

constexpr int32_t kTransformLog = 1;
constexpr uint32_t kSeasonalCurve = 0x100;
constexpr uint32_t kPolynomialTrendCurves = 0x407;  // linear, quadratic, cubic, inverse

// Whether some season (dummy, trigonometric or with chosen harmonics) has the length.
bool hasSeasonOfLength(const uv_ucm& u, int32_t length) {
  for (int32_t i = 0; u.Season != nullptr && i < u.nseason; ++i)
    if (u.Season[i].slength == length) return true;
  for (int32_t i = 0; u.TrSeason != nullptr && i < u.ntrseason; ++i)
    if (u.TrSeason[i].slength == length) return true;
  return false;
}

// The model-kind word. Bits are set, not added: a seasonal trend curve and a season of the
// object's length each mark the model seasonal, and adding 2 twice would carry into LOG.
int32_t modelKindFlags(ModelObject* object, const UcmObjectData& data) {
  ModelPrivateState* state = moState(object);
  const UcmDescription& d = *data.description;
  int32_t flags = 0;
  if (d.yxTrans != nullptr && d.seriesCount > 0 && d.yxTrans[0].code == kTransformLog) flags = 4;
  const uint32_t curves = data.spec->header.predefinedBits |
                          (state->symbols != nullptr ? state->symbols->trendCurves : 0u);
  if ((curves & kSeasonalCurve) != 0) flags |= 2;
  if (d.ucm.slopePresent != 0 || (curves & kPolynomialTrendCurves) != 0) flags |= 0x20;
  const int32_t season = state->options.seasonLength;
  if (season > 0) {
    if (hasSeasonOfLength(d.ucm, season) || hasSeasonOfLength(d.ucm, 0)) flags |= 2;
  } else {
    flags |= 1;
  }
  return flags;
}

// A season of length 0 takes the object's season length; without one it stays undetermined.
int32_t seasonsDetermined(ModelObject* object, const UcmDescription& d) {
  return moState(object)->options.seasonLength <= 0 && hasSeasonOfLength(d.ucm, 0) ? 0 : 1;
}

void modelLabel(const UcmDescription& d, UcmModelLabel* label) {
  if (ucmBuildModelLabel(d, label) == 0) return;
  label->length = 0;
  std::fill(std::begin(label->text), std::end(label->text), u'\0');
}

}  // namespace

namespace {

// Framework codes this engine answers itself: the selection statistic over the fit span (31) or
// over the holdout (32).
constexpr int32_t kFitSpanCriterion = 31;
constexpr int32_t kHoldoutCriterion = 32;

// The positions of a statistics span after a forecast: the fit span less the diffuse phase,
// whose predictions are not predictions (kind 1), or the holdout that follows the fit span
// (kind 2, measured against the last value before it); false for another kind.
bool statisticSpan(const ModelPrivateState& state, const UcmObjectData& data, int32_t kind,
                   MoStatisticSpan& span) {
  if (kind == kFitSpanKind) {
    const int64_t skip = data.forecast.diffuseEnd + 1;
    span.start = data.first + skip;
    span.count = std::max<int64_t>(data.fitCount - skip, 0);
    span.parameters = data.estimates.paramCount;
    return true;
  }
  if (kind != kHoldoutSpanKind) return false;
  MoDataSlot actual{};
  actual.length = data.windowEnd;
  actual.data = data.dependent;
  span.start = data.first + data.fitCount;
  span.count = std::max<int64_t>(state.options.heldOut, 0);
  span.reference = moLastActualBefore(actual, span.start);
  return true;
}

// Runs `body(state, data, actual)` over a forecast object under its lock; -4 before a forecast.
template <class Body>
int32_t withResults(ModelObject* object, Body&& body) {
  return moNoThrow([&]() -> int32_t {
    ModelPrivateState* state = moState(object);
    UcmObjectData* data = ucmObjectData(object);
    if (data == nullptr) return kMoBadArgument;
    MoObjectLock lock(state, MoLockMode::kShared);
    if (lock.refused()) return kMoLockRefused;
    if (state->resultsAvailable == 0) return trace(object, kMoNotAllowed, __LINE__);
    MoDataSlot actual{};
    actual.length = data->windowEnd;
    actual.data = data->dependent;
    return body(*state, *data, actual);
  });
}

// The selection statistic over the fit span or the holdout (missing when it cannot be had).
int32_t spanCriterion(ModelObject* object, int32_t code, void* result) {
  if (result == nullptr) return trace(object, kMoBadArgument, __LINE__);
  moSaveValue(result, kRtMissing);
  return withResults(object, [&](ModelPrivateState& state, UcmObjectData& data,
                                 const MoDataSlot& actual) {
    MoStatisticSpan span;
    statisticSpan(state, data, code == kFitSpanCriterion ? kFitSpanKind : kHoldoutSpanKind, span);
    double value = kRtMissing;
    moSpanStatistic(actual, data.results[0], data.windowEnd, span, state.options.selectionStatistic,
                    &value);
    moSaveValue(result, value);
    return 0;
  });
}

}  // namespace

extern "C" int32_t ucmGetOption(ModelObject* object, int32_t code, void* result) {
  if (code == kFitSpanCriterion || code == kHoldoutCriterion)
    return spanCriterion(object, code, result);
  if (code < kMoFirstEngineOption) return moGetOption(object, code, result);
  // The snapshot is built on the first request: that one takes the lock exclusively.
  const MoLockMode mode =
      code == kUcmOptionScoreSnapshot ? MoLockMode::kExclusive : MoLockMode::kShared;
  return moEngineWord(ucmObjectData(object), mode, [&](UcmObjectData& data) -> int32_t {
    if (code > kUcmOptionLast) return trace(object, kMoBadArgument, __LINE__);
    if (result == nullptr) return trace(object, kMoBadArgument, __LINE__);
    const bool forecast = moState(object)->resultsAvailable != 0;
    switch (code) {
      case kUcmOptionDescription:
        moSaveValue(result, static_cast<const UcmDescription*>(data.runDescription != nullptr
                                                                   ? data.runDescription
                                                                   : data.description));
        return 0;
      case kUcmOptionForecast:
        moSaveValue(result, forecast ? &data.forecast : static_cast<const UcmForecast*>(nullptr));
        return 0;
      case kUcmOptionEstimates:
        moSaveValue(result, data.estimated != 0 ? &data.estimates
                                                : static_cast<const UcmEstimates*>(nullptr));
        return 0;
      case kUcmOptionFitResult:
        moSaveValue(result, data.estimated != 0 ? &data.estimates.run
                                                : static_cast<const UcmOptimizerRun*>(nullptr));
        return 0;
      case kUcmOptionSeriesSet:
        moSaveValue(result, static_cast<const UcmSpan*>(&data.forecastSpan));
        return 0;
      case kUcmOptionScoreSnapshot:
        return snapshotOf(object, data, result);
      case kUcmOptionModelKind:
        moSaveValue(result, modelKindFlags(object, data));
        return 0;
      case kUcmOptionSeasonsDetermined:
        moSaveValue(result,
                    seasonsDetermined(object, data.runDescription != nullptr ? *data.runDescription
                                                                             : *data.description));
        return 0;
      case kUcmOptionModelLabel:
        modelLabel(*data.description, static_cast<UcmModelLabel*>(result));
        return 0;
      case kUcmOptionSpanStart:
        moSaveValue(result, forecast ? int64_t{data.first} : int64_t{-1});
        return 0;
      default:
        return trace(object, kMoBadArgument, __LINE__);
    }
  });
}

extern "C" int32_t ucmCopySeries(ModelObject* object, int32_t type, MoSeriesWindow* window) {
  return moNoThrow([&]() -> int32_t {
    UcmObjectData* data = ucmObjectData(object);
    if (data == nullptr) return kMoBadArgument;
    return moGetResultWindow(object, data->engineLock, &data->windowEnd, type, window,
                             kUcmSourceObject);
  });
}

extern "C" int32_t ucmParameterRows(ModelObject* object, MoEstimateTable* out) {
  return moBuiltOnce(
      ucmObjectData(object), &UcmObjectData::rows, out,
      [&](UcmObjectData& data) {
        return data.estimated != 0 ? 0 : trace(object, kMoNotAllowed, __LINE__);
      },
      [&](UcmObjectData& data) { return buildRows(object, &data); });
}

extern "C" int32_t ucmFitStatistics(ModelObject* object, int32_t spanKind, int32_t,
                                    FitStatistics* out) {
  return withResults(object,
                     [&](ModelPrivateState& state, UcmObjectData& data, const MoDataSlot& actual) {
                       MoStatisticSpan span;
                       if (out == nullptr || !statisticSpan(state, data, spanKind, span))
                         return trace(object, kMoBadArgument, __LINE__);
                       moSpanStatistics(actual, data.results[0], data.windowEnd, span, out);
                       return 0;
                     });
}

void ucmInstallOperations(ModelOperationTable* table) {
  table->reset = ucmReset;
  table->getOption = ucmGetOption;
  table->prepare = ucmPrepare;
  table->fit = ucmFit;
  table->forecast = ucmForecastOp;
  table->getSeriesWindow = ucmCopySeries;
  table->getEstimates = ucmParameterRows;
  table->addParameterSpec = ucmSetValues;
  table->getFitStatistics = ucmFitStatistics;
  table->openCursor = ucmOpenComponentCursor;
  table->declareSymbol = moDeclareSymbolOp;
  table->findSymbol = moFindSymbol;
  table->forEachSymbol = moForEachSymbol;
}
