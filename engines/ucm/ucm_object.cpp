// The UCM model object's operations: reset, prepare (the window, the transformed series, the
// input rows and the spans), fit (maximum likelihood through the host's optimizer), forecast
// (predictions, limits and components), the result series, the parameter rows and the
// statistics of fit. Every run first drops what the object derived at its stage and after it.
#include "engines/ucm/ucm_object.h"

#include <algorithm>
#include <atomic>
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

constexpr int32_t kEventNote = 2;
constexpr int32_t kEventCode = 3;
constexpr int32_t kEventNoMemory = 4;
constexpr uint32_t kUcmMessageOnBound = 0x833FF819u;
constexpr uint32_t kUcmMessageUnidentifiedInput = 0x833FF81Au;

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
  data->fitPredicted = nullptr;
  data->fitSkip = 0;
  std::fill(std::begin(data->results), std::end(data->results), nullptr);
  std::fill(std::begin(state->series), std::end(state->series), MoResultSeries{});
  state->resultsAvailable = 0;
  if (from == Stage::kForecast) return;
  emptyPool(data->pools.fit);
  data->estimates = UcmEstimates{};
  data->inputCoefficients = nullptr;
  data->inputCoefficientCount = 0;
  data->fitResult = UcmFitResult{};
  data->fitResultBuilt = 0;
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

// The host message of each engine code, and its severity.
struct CodeMessage {
  int32_t code;
  uint32_t message;
  int32_t severity;
};
constexpr uint32_t kUcmMessageGeneral = 0x833FF801u;
constexpr CodeMessage kCodeMessages[] = {
    {201, 0x833FF802u, 4},  {2101, 0x833FF802u, 4},  {2102, 0x833FF803u, 4},
    {2103, 0x833FF804u, 4}, {2104, 0x833FF805u, 4},  {2105, 0x833FF806u, 4},
    {2106, 0x833FF807u, 4}, {-2100, 0x833FF808u, 4}, {-2101, 0x833FF809u, 4},
    {2501, 0x833FF80Au, 4}, {2502, 0x833FF80Bu, 4},  {2503, 0x833FF80Cu, 4},
    {2504, 0x833FF80Du, 4}, {2600, 0x833FF80Eu, 4},  {301, 0x833FF80Fu, 4},
    {303, 0x833FF810u, 4},  {304, 0x833FF811u, 4},   {305, 0x833FF812u, 4},
    {306, 0x833FF813u, 4},  {351, 0x833FF814u, 3},   {352, 0x833FF815u, 3},
    {353, 0x833FF816u, 3},  {361, 0x833FF817u, 3},   {370, 0x833FF818u, 4},
};

// The search's own warnings (it stopped short of convergence) go out under the general
// message, as warnings.
bool searchWarning(int32_t code) {
  return code == kUcmCodeNotConverged || code == kUcmCodeNotConvergedRounding ||
         code == kUcmCodeNotConvergedFailed;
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

// The component of a parameter's row; members of a family are numbered when there are several
// (SEASON_1, CYCLE_2, ...). These are the names prepare takes given values under.
std::u16string componentName(const ParamDescriptor& d, const uv_ucm& u) {
  switch (d.kind) {
    case kParamSeasonVariance:
      return ucmMemberName(u"SEASON", u.nseason + u.ntrseason, d.group);
    case kParamHarmonicSeasonVariance:
      return ucmMemberName(u"SEASON", u.nseason + u.ntrseason, u.nseason + d.group);
    case kParamBlockSeasonVariance:
      return ucmMemberName(u"BLOCKSEASON", u.nbseason, d.group);
    case kParamCycleVariance:
    case kParamCycleDamping:
    case kParamCycleFrequency:
      return ucmMemberName(u"CYCLE", u.ncycle, d.group);
    default:
      return std::u16string(nameOf(d.kind).component);
  }
}

void setName(ModelObject* object, MoNameRow& row, int32_t slot, std::u16string_view name) {
  moNameToWide(object, name.data(), static_cast<int32_t>(name.size()), &row.names[slot]);
}

std::u16string_view trimmedName(const MoCountedName* name) {
  if (name == nullptr) return {};
  const int64_t length = std::clamp<int64_t>(name->length, 0, kMoNameUnits);
  return {name->units, static_cast<size_t>(rtWideTrimLen(name->units, length, kMoTrimBlanks))};
}

// The row's values; `tested` false leaves the t test out (a variance on its bound 0).
void setValues(MoNameRow& row, double estimate, double se, bool tested = true) {
  row.values[kMoValueEstimate] = estimate;
  row.values[kMoValueStandardError] = se;
  const bool testable = tested && !rtIsMissing(estimate) && !rtIsMissing(se) && se > 0.0;
  const double t = testable ? estimate / se : kRtMissing;
  row.values[kMoValueTValue] = t;
  // Two-sided normal tail: the chi-square probability of t^2 with one degree of freedom.
  row.values[kMoValueProbability] =
      testable ? ivlTwoSidedPValue(t, IvlTestReference::kNormal, 0) : kRtMissing;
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
  const std::u16string_view symbol =
      state->variableTableRows > 0 ? trimmedName(state->variableTable[0].symbolName) : u"";
  // The dependent's components carry the dependent's own transform (the inputs' rows theirs).
  MoCountedName transform{};
  moTransformName(
      data->runDescription->yxTrans != nullptr ? data->runDescription->yxTrans[0].code : 0,
      &transform);
  const uv_ucm& u = data->runDescription->ucm;
  int32_t depLagTerm = 0;
  for (int32_t i = 0; i < e.paramCount; ++i) {
    MoNameRow& row = rows[i];
    const ParamDescriptor& d = e.info[i];
    // A dependent-lag coefficient is PHI_j with its term's lag (the name prepare takes given
    // values under).
    const std::u16string component = componentName(d, u);
    std::u16string parameter(nameOf(d.kind).parameter);
    if (d.kind == kParamDepLag) {
      parameter = ucmMemberName(u"PHI", 2, depLagTerm++);
      if (u.Deplags.filt != nullptr && d.group >= 0 && d.group < u.Deplags.nfactor &&
          d.index >= 0 && d.index < u.Deplags.filt[d.group].termCount)
        row.lag = u.Deplags.filt[d.group].lags[d.index];
    }
    setName(object, row, kMoNameVariable, variable);
    setName(object, row, kMoNameSymbol, symbol);
    setName(object, row, kMoNameTransform, trimmedName(&transform));
    setName(object, row, kMoNameRole, u"DEPENDENT");
    setName(object, row, kMoNameComponent, component);
    setName(object, row, kMoNameComponentLabel, component);
    setName(object, row, kMoNameParameter, parameter);
    row.factor = d.group + 1;
    double estimate = e.estimates[i];
    // A variance on its bound 0 shows no standard error (see ucmShownStandardError).
    double se = ucmShownStandardError(e, i);
    if (d.kind == kParamCycleFrequency) {
      const UcmCyclePeriod shown = ucmCyclePeriod(estimate, se);
      estimate = shown.period;
      se = shown.standardError;
    }
    setValues(row, estimate, se, e.onBound == nullptr || e.onBound[i] == 0);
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
        rtWideTrimLen(symbol->name, std::clamp<int32_t>(symbol->nameLength, 0, 32), kMoTrimBlanks));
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
  const bool listed = found != std::end(kCodeMessages);
  const uint32_t message = listed ? found->message : kUcmMessageGeneral;
  const int32_t severity = listed ? found->severity : searchWarning(code) ? 3 : 4;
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
    dropResults(object, Stage::kPrepare);
    return ucmPrepareModel(object, ucmObjectData(object));
  });
}

int32_t ucmMapEngineStatus(int32_t* code) {
  switch (*code) {
    case 0:
      return 0;
    case kUcmNoMemory:
      return kMoNoMemory;
    case -10000000:
    case -1:
    case -3:
    case -4:
      *code = kUcmEngineFailure;
      return kMoNumericalFailure;
    default:
      return kMoNumericalFailure;
  }
}

namespace {

// The fit's summary: the estimates' one-step residuals over the fit span on the model's scale
// (a filter pass at the estimates with the dependent's transform left out, no smoother).
int32_t buildFitResult(UcmObjectData* data) {
  const UcmEstimates& e = data->estimates;
  UcmFitResult& r = data->fitResult;
  r = UcmFitResult{};
  r.run = e.run;
  r.n = data->fitSpan.n;
  r.allObserved = data->fitSpan.usable == data->fitSpan.n ? 1 : 0;
  r.diffuseLogLikelihood = e.diffuseLogLikelihood;
  r.logLikelihood = e.logLikelihood;
  r.residualQuadratic = e.quadraticFormTotal;
  r.aic = e.aic;
  r.bic = e.bic;
  r.diffuseCount = e.diffuseCount;
  r.observations = e.observations;
  r.effective = e.effective;
  r.statusWord = e.effective < 0 ? kUcmEffectiveNegative : 0;
  UcmDescription* plain = nullptr;
  if (ucmSpecToEngine(data->pools.fit, e.fitted, -1, nullptr, &plain) != 0) return kUcmNoMemory;
  plain->yxTrans[0].code = 0;
  plain->ucm.noSmooth = 1;
  UcmSpan span = data->fitSpan;
  span.lead = 0;
  UcmForecast f{};
  if (int32_t code = ucmEngineForecast(span, *plain, data->pools.fit, 0.05, &f); code != 0)
    return code;
  r.diffuseEnd = f.diffuseEnd;
  r.residuals = rtPoolArray<double>(data->pools.fit, std::max(r.n, 1));
  r.variances = rtPoolArray<double>(data->pools.fit, std::max(r.n, 1));
  if (r.residuals == nullptr || r.variances == nullptr) return kUcmNoMemory;
  for (int32_t t = 0; t < r.n; ++t) {
    const bool known = t > f.diffuseEnd && !rtIsMissing(span.y[t]) && !rtIsMissing(f.predicted[t]);
    r.residuals[t] = known ? span.y[t] - f.predicted[t] : kRtMissing;
    r.variances[t] = t > f.diffuseEnd ? f.predictionVariance[t] : 0.0;
  }
  return 0;
}

// A note for each variance estimated on its lower bound 0, when the object's messages are
// let through: the search converged there, and the variance's row has no t test.
void noteVariancesOnBound(ModelObject* object, const UcmObjectData& data) {
  const UcmEstimates& e = data.estimates;
  ModelPrivateState* state = moState(object);
  if (e.onBound == nullptr || e.run.status < 0 || state->sink == nullptr ||
      data.runDescription == nullptr)
    return;
  const MoCountedName* series = moDependentName(object);
  const int32_t seriesLength = series != nullptr ? series->length : 0;
  const char16_t* seriesName = series != nullptr ? series->units : u"";
  for (int32_t i = 0; i < e.paramCount; ++i) {
    if (e.onBound[i] == 0 || moNotifyProgress(object, kEventNote, kUcmMessageOnBound) == 0)
      continue;
    const std::u16string component = componentName(e.info[i], data.runDescription->ucm);
    rtReportStatus(state->sink, kEventNote, static_cast<int32_t>(kUcmMessageOnBound),
                   static_cast<int>(component.size()), component.data(), seriesLength, seriesName);
    std::atomic_ref<int32_t>(state->messageCounter).fetch_add(1);
  }
}

// A warning for each plain input that is a combination of the model's patterns and the inputs
// before it (ucmScreenCollinearInputs): the data do not identify its coefficient, which the
// estimates show as missing, so the user learns why and which input to leave out.
void warnUnidentifiedInputs(ModelObject* object, const UcmObjectData& data) {
  const UcmEstimates& e = data.estimates;
  ModelPrivateState* state = moState(object);
  if (e.finalModel == nullptr || e.run.status < 0 || state->sink == nullptr) return;
  const UcmRegressionDesign& design = e.finalModel->design;
  const MoCountedName* series = moDependentName(object);
  const int32_t seriesLength = series != nullptr ? series->length : 0;
  const char16_t* seriesName = series != nullptr ? series->units : u"";
  for (int32_t k = 0; k < design.fixedInputCount; ++k) {
    if (!ucmInputUnidentified(design, k) ||
        moNotifyProgress(object, kMoSeverityWarning, kUcmMessageUnidentifiedInput) == 0)
      continue;
    const int32_t row = design.fixedInputIndex[k] + 1;  // row 0 is the dependent's
    const std::u16string_view input =
        row < state->variableTableRows ? trimmedName(state->variableTable[row].variableName) : u"";
    rtReportStatus(state->sink, kMoSeverityWarning,
                   static_cast<int32_t>(kUcmMessageUnidentifiedInput),
                   static_cast<int>(input.size()), input.data(), seriesLength, seriesName);
    std::atomic_ref<int32_t>(state->messageCounter).fetch_add(1);
  }
}

// The estimation of a prepared object: 0, 4 with the warning kept as the run status (the
// covariance of the estimates is rank deficient, or the diffuse elements outnumber the
// observations), or a failure.
int32_t runFit(ModelObject* object, UcmObjectData* data) {
  ModelPrivateState* state = moState(object);
  dropResults(object, Stage::kFit);
  int32_t code = ucmEstimate(data->fitSpan, *data->runDescription, data->pools.fit, data->optimizer,
                             nullptr, &data->estimates);
  if (code == kUcmMoreDiffuseThanObservations) code = kUcmTooFewObservations;
  if (code != 0) {
    emptyPool(data->pools.fit);
    data->estimates = UcmEstimates{};
    const int32_t status = ucmMapEngineStatus(&code);
    return failWithCode(object, code, status, __LINE__);
  }
  // A search that stopped short still gives estimates: a note that says why.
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
  const int32_t inputs = ucmInputCoefficients(data->estimates, nullptr);
  data->inputCoefficients = rtPoolArray<UcmInputCoefficient>(data->pools.fit, std::max(inputs, 1));
  if (data->inputCoefficients == nullptr) return trace(object, kMoNoMemory, __LINE__);
  data->inputCoefficientCount = ucmInputCoefficients(data->estimates, data->inputCoefficients);
  // The fit's summary (option 103) waits for its first request: its filter pass over the fit
  // span is read by no caller of the forecast, whose own pass makes the predictions.
  data->estimated = 1;
  state->fitted = 1;
  noteVariancesOnBound(object, *data);
  warnUnidentifiedInputs(object, *data);
  int32_t warning = 0;
  if (data->estimates.rankDeficiency >= 1) warning = kUcmCovarianceDeficient;
  if (data->estimates.effective < 0) warning = kUcmEffectiveNegative;
  if (warning == 0) return 0;
  // The warning in the engine's words whenever the object reports its statuses: the status 4
  // that follows says only that there is one.
  moReportWarningCode(object, warning, ucmReportStatus);
  return trace(object, 4, __LINE__);
}

}  // namespace

namespace {

// The fit span's predictions with the fixed regression coefficients known, over the window.
bool knownCoefficientFit(ModelObject* object, UcmObjectData* data) {
  const UcmDescription& fitted = *data->estimates.fitted;
  const SpecTransform* transform = fitted.yxTrans != nullptr ? &fitted.yxTrans[0] : nullptr;
  UcmKnownCoefficientFit fit;
  int32_t code = ucmKnownCoefficientPredictions(data->fitSpan, data->estimates, transform,
                                                data->pools.forecast, &fit);
  double* window = rtPoolArray<double>(data->pools.forecast, std::max<int64_t>(data->windowEnd, 1));
  if (code == 0 && window == nullptr) code = kUcmNoMemory;
  if (code != 0) {
    ucmMapEngineStatus(&code);
    noteCode(object, code);
    return false;
  }
  std::fill(window, window + data->windowEnd, kRtMissing);
  const int64_t count = std::min<int64_t>(fit.count, data->windowEnd - data->first);
  std::copy_n(fit.predictions, std::max<int64_t>(count, 0), window + data->first);
  data->fitPredicted = window;
  data->fitSkip = fit.skipCount;
  return true;
}

}  // namespace

extern "C" int32_t ucmFit(ModelObject* object) {
  return moRunEngineGuarded(ucmObjectData(object), object, nullptr, [&]() -> int32_t {
    ModelPrivateState* state = moState(object);
    // With fixed parameters the forecast fits the model itself.
    if (state->prepared == 0 || (state->runMode & kUcmRunFixedParameters) != 0)
      return trace(object, kMoNotAllowed, __LINE__);
    return runFit(object, ucmObjectData(object));
  });
}

extern "C" int32_t ucmForecastOp(ModelObject* object) {
  return moRunEngineGuarded(ucmObjectData(object), object, nullptr, [&]() -> int32_t {
    ModelPrivateState* state = moState(object);
    UcmObjectData* data = ucmObjectData(object);
    const bool fitsFirst = (state->runMode & kUcmRunFixedParameters) != 0;
    if (fitsFirst ? state->prepared == 0 : state->fitted == 0)
      return trace(object, kMoNotAllowed, __LINE__);
    if (fitsFirst && runFit(object, data) < 0) return trace(object, kMoForecastFailed, __LINE__);
    if (data->estimates.fitted == nullptr) return trace(object, kMoNotAllowed, __LINE__);
    dropResults(object, Stage::kForecast);
    if (!allocateResults(object, data)) return trace(object, kMoNoMemory, __LINE__);
    UcmForecast& f = data->forecast;
    // A caller that reads the predictions alone is spared the smoother: the forecast runs from
    // a copy of the fitted description that says so (the fitted one stays as it is, for the
    // records read from it).
    const UcmDescription* described = data->estimates.fitted;
    if ((state->runMode & kUcmRunPredictionsOnly) != 0) {
      UcmDescription* plain = nullptr;
      if (ucmSpecToEngine(data->pools.forecast, described, -1, nullptr, &plain) != 0)
        return trace(object, kMoNoMemory, __LINE__);
      plain->ucm.noSmooth = 1;
      described = plain;
    }
    int32_t code = ucmEngineForecast(data->forecastSpan, *described, data->pools.forecast,
                                     state->options.significance, &f);
    if (code != 0) {
      ucmMapEngineStatus(&code);
      noteCode(object, code);
      return trace(object, kMoForecastFailed, __LINE__);
    }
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
    // A model with inputs measures its fit on the predictions with their coefficients known.
    if (data->estimates.fitted->ucm.nindep > 0 && !knownCoefficientFit(object, data))
      return trace(object, kMoForecastFailed, __LINE__);
    state->options.resultRows = static_cast<int32_t>(std::min<int64_t>(data->windowEnd, INT32_MAX));
    state->resultsAvailable = 1;
    return 0;
  });
}

// The summary of the latest fit (null before a fit), built on first request.
static int32_t fitResultOf(ModelObject* object, UcmObjectData& data, void* result) {
  if (data.estimated == 0) {
    moSaveValue(result, static_cast<const UcmFitResult*>(nullptr));
    return 0;
  }
  if (data.fitResultBuilt == 0) {
    if (int32_t code = buildFitResult(&data); code != 0) {
      data.fitResult = UcmFitResult{};
      const int32_t status = ucmMapEngineStatus(&code);
      return failWithCode(object, code, status, __LINE__);
    }
    data.fitResultBuilt = 1;
  }
  moSaveValue(result, static_cast<const UcmFitResult*>(&data.fitResult));
  return 0;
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

// The scoring snapshot in the caller's pinned record.
static int32_t scoreRecordOf(ModelObject* object, UcmObjectData& data, UcmScoreRecord& record) {
  if (record.size < static_cast<int32_t>(sizeof(UcmScoreRecord)))
    return trace(object, kMoBadArgument, __LINE__);
  const UcmScoreSnapshot* snapshot = nullptr;
  const int32_t status = snapshotOf(object, data, &snapshot);
  if (status != 0) return status;
  const UcmScoreState& state = snapshot->state;
  record.inputCount = snapshot->inputCount;
  record.stateElements = state.a;
  record.augmentedColumns = state.b;
  record.diffuseFlag = state.diffuseFlag;
  record.diffuseCount = state.diffuseCount;
  record.observations = state.observations;
  record.timePoints = state.timePoints;
  record.stateBlockLength = state.c;
  record.reserved = 0;
  record.stateBlock = state.stateBlock;
  record.components = snapshot->components;
  record.transforms = snapshot->transforms;
  record.differencing = snapshot->differencing;
  record.tails = snapshot->tails;
  record.tailLengths = snapshot->tailLengths;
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

// The component tests of the fit in the caller's pinned rows.
void componentTests(const UcmEstimates& estimates, UcmComponentTestTable& table) {
  const UcmFinalStateTests& tests = estimates.componentTests;
  table.count = tests.rowCount;
  for (int32_t r = 0; r < tests.rowCount && r < table.capacity && table.rows != nullptr; ++r) {
    const UcmComponentTestRow& from = tests.rows[r];
    UcmComponentTestEntry& to = table.rows[r];
    to.kind = from.kind;
    to.instance = from.instance;
    to.degreesOfFreedom = from.test.degreesOfFreedom;
    to.chiSquare = from.test.statistic;
    to.pValue = from.test.pValue;
    to.harmonicCount = from.harmonicDf != nullptr ? from.harmonicCount : 0;
    to.harmonicNumbers = from.harmonicNumbers;
    to.harmonicDf = from.harmonicDf;
    to.harmonicStatistics = from.harmonicStatistics;
    to.harmonicPValues = from.harmonicPValues;
  }
}

// The prepared description (the spec's before a prepare) in the caller's pinned record.
int32_t modelSummary(ModelObject* object, const UcmDescription& d, UcmModelSummary& summary) {
  if (summary.size < static_cast<int32_t>(sizeof(UcmModelSummary)))
    return trace(object, kMoBadArgument, __LINE__);
  summary.seriesCount = d.seriesCount;
  summary.inputCount = d.inputCount;
  summary.dependentTransform = d.yxTrans != nullptr && d.seriesCount > 0 ? d.yxTrans[0].code : 0;
  summary.levelPresent = d.ucm.levelPresent != 0 ? 1 : 0;
  summary.slopePresent = d.ucm.slopePresent != 0 ? 1 : 0;
  return 0;
}

void modelLabel(const UcmDescription& d, UcmModelLabel* label) {
  if (ucmBuildModelLabel(d, label) == 0) return;
  label->length = 0;
  std::fill(std::begin(label->text), std::end(label->text), u'\0');
}

}  // namespace

extern "C" int32_t ucmGetOption(ModelObject* object, int32_t code, void* result) {
  if (code >= kUcmOptionFitStatistic && code <= kUcmOptionEvaluationStatistic) {
    return moEngineWord(ucmObjectData(object), MoLockMode::kShared, [&](UcmObjectData&) {
      if (result == nullptr) return trace(object, kMoBadArgument, __LINE__);
      MoObjectLock lock(moState(object), MoLockMode::kShared);
      if (lock.refused()) return static_cast<int32_t>(kMoLockRefused);
      return ucmSpanStatistic(object, code - kUcmOptionFitStatistic + kUcmSpanFit,
                              static_cast<double*>(result));
    });
  }
  if (code < kMoFirstEngineOption) return moGetOption(object, code, result);
  // The fit's summary and the snapshot are built on the first request: that one takes the lock
  // exclusively.
  const MoLockMode mode = code == kUcmOptionFitResult || code == kUcmOptionScoreSnapshot ||
                                  code == kUcmOptionScoreRecord
                              ? MoLockMode::kExclusive
                              : MoLockMode::kShared;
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
        return fitResultOf(object, data, result);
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
      case kUcmOptionComponentTests: {
        auto& table = *static_cast<UcmComponentTestTable*>(result);
        table.count = 0;
        if (data.estimated != 0) componentTests(data.estimates, table);
        return 0;
      }
      case kUcmOptionModelSummary:
        return modelSummary(
            object, data.runDescription != nullptr ? *data.runDescription : *data.description,
            *static_cast<UcmModelSummary*>(result));
      case kUcmOptionScoreRecord:
        return scoreRecordOf(object, data, *static_cast<UcmScoreRecord*>(result));
      case kUcmOptionSignal: {
        auto& view = *static_cast<UcmSeriesView*>(result);
        view = UcmSeriesView{};
        if (forecast) {
          view.first = data.first;
          view.count = int64_t{data.forecast.n} + data.forecast.lead;
          view.values = data.forecast.originalSignal;
          view.standardErrors = data.forecast.originalSignalStandardError;
        }
        return 0;
      }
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
