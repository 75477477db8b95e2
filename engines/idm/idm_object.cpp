// The intermittent demand model object's operations besides the run steps: reset, options,
// result series, the weight rows, the result cursor and the statistics of fit. Every operation
// that takes both locks takes the engine lock first.
#include "engines/idm/idm_object.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "engines/idm/idm_messages.h"
#include "framework/engine_codes.h"
#include "framework/fit_statistics.h"
#include "framework/model_guard.h"
#include "framework/model_operations.h"
#include "framework/model_options.h"
#include "framework/spec_binding.h"
#include "framework/status_trace.h"
#include "framework/symbols.h"
#include "runtime/missing.h"
#include "runtime/wide_text.h"

namespace {

// Serves an object through one IdmObjectData record, whose run holds the demand series, the
// fitting state and the arrays that the results and result series point into. idmObjPrepare builds
// the run, fit and forecast fill it, and the readers of the run here either refuse with
// kMoNotAllowed or hand out null while it is absent. idmDropRun clears the run and what was
// derived from it together, and both reset and prepare go through it. idmInstallOperations places
// the entry points in the table, and idmObjectData recognises an object by one of them.
constexpr int32_t kDependentKind = 1;
constexpr int32_t kEventNoMemory = 4;
constexpr int32_t kEventCode = 3;
constexpr int32_t kCursorRowKind = 1;

int32_t trace(ModelObject* object, int32_t status, int line) {
  return moTraceStatus(object, status, kIdmSourceObject, line);
}

// The families' reporters in the framework's reporter form.
int32_t reportFit(HostMessageSink* sink, int32_t code, const char16_t* name, int32_t length) {
  return idmStatusToMessage(sink, code, name, length);
}
int32_t reportDemand(HostMessageSink* sink, int32_t code, const char16_t* name, int32_t length) {
  return idmDemandStatusToMessage(sink, code, name, length, name, length);
}
int32_t reportSpec(HostMessageSink* sink, int32_t code, const char16_t* name, int32_t length) {
  return idmSpecStatusToMessage(sink, code, name, length);
}

// The result cursor: one row kind, the predictions with their standard errors and limits.
struct IdmCursorRow {
  int32_t kind;
  int64_t length;
  int64_t reserved;
  // These four point into the run's arrays and are not copies, so they are valid only until
  // idmDropRun deletes the run.
  const double* predicted;
  const double* stdError;
  const double* lower;
  const double* upper;
};

// Yields one row per cursor: a fetch at position 0 moves it to 1, and the next one gets
// kHostStatusStopParse. Both outputs are optional, and an empty variable table gives a null row
// pointer.
int32_t cursorFetch(MoResultCursor* cursor, const MoVariableTableRow** row, void* item) {
  ModelObject* object = cursor->object;
  return moEngineWord(idmObjectData(object), MoLockMode::kShared, [&](IdmObjectData& data) {
    if (cursor->position >= 1) return static_cast<int32_t>(kHostStatusStopParse);
    ModelPrivateState* state = moState(object);
    if (row != nullptr) *row = state->variableTableRows > 0 ? &state->variableTable[0] : nullptr;
    if (item != nullptr) {
      // The forecast may cover a different number of periods than the window, so the length is the
      // smaller: a count of 30 with a spanEnd of 24 gives 24.
      const IdmObjectResults& r = data.results;
      *static_cast<IdmCursorRow*>(item) = IdmCursorRow{kCursorRowKind,
                                                       std::min<int64_t>(r.count, data.spanEnd),
                                                       0,
                                                       r.predicted,
                                                       r.stdError,
                                                       r.lower,
                                                       r.upper};
    }
    ++cursor->position;
    return 0;
  });
}

// An unnamed code gives an empty string and not null, because setName takes the result as a string
// view, which must not be built from a null pointer.
const char16_t* modelName(int32_t code) {
  switch (code) {
    case 0:
      return u"NONE";
    case 1:
      return u"SIMPLE";
    case 2:
      return u"LINEAR";
    case 3:
      return u"DAMPTREND";
    case 4:
      return u"DOUBLE";
    case 9:
      return u"BEST";
    default:
      return u"";
  }
}

void setName(ModelObject* object, MoNameRow& row, int32_t slot, std::u16string_view name) {
  moNameToWide(object, name.data(), static_cast<int32_t>(name.size()), &row.names[slot]);
}

// One row per weight of a component's model.
void componentRows(ModelObject* object, const IdmComponent& c, std::u16string_view component,
                   std::u16string_view variable, MoNameRow* rows, int32_t* count) {
  struct Weight {
    int32_t kind;
    std::u16string_view name;
  };
  std::vector<Weight> weights;
  switch (c.chosenModel) {
    case kEsmSimple:
      weights = {{kIdmLevel, u"LEVEL"}};
      break;
    case kEsmLinear:
      weights = {{kIdmLevel, u"LEVEL"}, {kIdmTrend, u"TREND"}};
      break;
    case kEsmDampTrend:
      weights = {{kIdmLevel, u"LEVEL"}, {kIdmTrend, u"TREND"}, {kIdmDamping, u"DAMPING"}};
      break;
    case kEsmDouble:
      // The double model keeps its single weight in the level slot but shows it as WEIGHT, the
      // name under which prepare looks it up in the parameter specifications.
      weights = {{kIdmLevel, u"WEIGHT"}};
      break;
    default:
      break;
  }
  MoCountedName transform{};
  moTransformName(c.chosenTransform > 0 ? c.chosenTransform : 0, &transform);
  const std::u16string_view transformName(
      transform.units, static_cast<size_t>(std::max<int16_t>(0, transform.length)));
  for (const Weight& w : weights) {
    // The count runs on across calls, so the SIZE rows follow the INTERVAL rows. Capacity is the
    // duty of buildRows, which must allocate at least one row per weight.
    MoNameRow& row = rows[(*count)++];
    setName(object, row, kMoNameVariable, variable);
    setName(object, row, kMoNameSymbol, u"Y");
    setName(object, row, kMoNameRole, u"DEPENDENT");
    setName(object, row, kMoNameComponent, component);
    setName(object, row, kMoNameComponentLabel, component);
    setName(object, row, kMoNameModel, modelName(c.chosenModel));
    setName(object, row, kMoNameParameter, w.name);
    setName(object, row, kMoNameTransform, transformName);
    row.factor = 1;
    const IdmEstimate& e = c.estimates[w.kind];
    // When the estimate is missing, the row shows the weight held in the component instead; the
    // other three values are taken from the estimate record as they are.
    row.values[kMoValueEstimate] = rtIsMissing(e.estimate) ? c.weights[w.kind] : e.estimate;
    row.values[kMoValueStandardError] = e.stdError;
    row.values[kMoValueProbability] = e.pValue;
    row.values[kMoValueTValue] = e.tValue;
  }
}

int32_t buildRows(ModelObject* object, IdmObjectData& data) {
  const IdmState& s = *data.run->state;
  const int32_t capacity = std::max(1, idmParameterCount(s));
  MoNameRow* rows = moAllocNameTable(object, capacity + 3);
  if (rows == nullptr) return trace(object, kMoNoMemory, __LINE__);
  ModelPrivateState* state = moState(object);
  std::u16string_view variable;
  if (state->variableTableRows > 0 && state->variableTable[0].variableName != nullptr) {
    const MoCountedName& name = *state->variableTable[0].variableName;
    const int64_t length = std::clamp<int64_t>(name.length, 0, kMoNameUnits);
    variable = {name.units, static_cast<size_t>(rtWideTrimLen(name.units, length, kMoTrimBlanks))};
  }
  int32_t count = 0;
  if (s.method == kIdmCroston) {
    componentRows(object, s.interval, u"INTERVAL", variable, rows, &count);
    componentRows(object, s.size, u"SIZE", variable, rows, &count);
  } else {
    componentRows(object, s.rate, u"ADEM", variable, rows, &count);
  }
  // Stored only once the rows are filled. They belong to the data pool and are given back in
  // idmDropRun.
  data.rows = MoEstimateTable{rows, count};
  return 0;
}

}  // namespace

IdmRun::~IdmRun() {
  // Prepare hands the demand series to the state with idmStateSetDemand, so the state goes first
  // and does not outlive what it was given. After a prepare that failed early, either pointer can
  // still be null.
  idmStateFree(&state);
  idmDemandFree(&demand);
}

// The prepare entry doubles as the type mark: an object with another one gives null, so modelData
// is not cast to the wrong record. Replacing that entry makes the engine's operations treat the
// object as foreign.
IdmObjectData* idmObjectData(ModelObject* object) {
  if (object == nullptr || object->operations == nullptr ||
      object->operations->prepare != idmObjPrepare) {
    return nullptr;
  }
  return static_cast<IdmObjectData*>(object->modelData);
}

void idmDropRun(ModelObject* object) {
  IdmObjectData* data = idmObjectData(object);
  ModelPrivateState* state = moState(object);
  if (data->rows.rows != nullptr) state->dataPool->free(state->dataPool, data->rows.rows);
  data->rows = MoEstimateTable{};
  delete data->run;
  data->run = nullptr;
  // The result pointers and the series below refer to the arrays just deleted, so they are cleared
  // in the same step.
  data->results = IdmObjectResults{};
  std::fill(std::begin(state->series), std::end(state->series), MoResultSeries{});
  data->n = data->fitLength = data->beyond = data->spanEnd = 0;
  data->methodUsed = 0;
  data->baseUsed = kRtMissing;
  // With these at 0, fit and forecast are refused until a prepare has succeeded.
  state->resultsAvailable = state->fitted = state->prepared = 0;
}

void idmNoteStatus(ModelObject* object, int32_t status, IdmStatusFamily family) {
  const MoCodeReporter reporter = family == IdmStatusFamily::kDemand ? reportDemand
                                  : family == IdmStatusFamily::kSpec ? reportSpec
                                                                     : reportFit;
  moNoteEngineCode(object, status, status == kIdmNoMemory ? kEventNoMemory : kEventCode, reporter);
}

int32_t idmDeclareDependent(ModelObject* object) {
  return moDeclareSymbol(object, kDependentKind, u"Y", 1);
}

int32_t idmParameterCount(const IdmState& s) {
  // Only codes 1 to 4 are passed on; no model (0) and BEST (9) count as 0 weights.
  auto weights = [](int32_t model) { return model >= 1 && model <= 4 ? esmWeightCount(model) : 0; };
  if (s.method == kIdmCroston) return weights(s.interval.chosenModel) + weights(s.size.chosenModel);
  return weights(s.rate.chosenModel);
}

int32_t idmSelectionStatistic(IdmObjectData& data, int32_t code, double* out) {
  *out = kRtMissing;
  if (data.run == nullptr || data.run->state == nullptr) return kMoNotAllowed;
  IdmState& s = *data.run->state;
  const auto f = static_cast<int32_t>(s.fit);
  const auto h = static_cast<int32_t>(s.holdout);
  const auto b = static_cast<int32_t>(s.back);
  const double* actual = s.results.actual;
  const double* predicted = s.results.predicted.data();
  double previous = kRtMissing;
  // The starting values describe the fit span, which leaves out period 0: with f = 20, periods 1
  // to 19 are measured.
  int32_t first = 1, count = f - 1, parameters = s.parameterCount;
  // Without a holdout this code keeps the fit span. With f = 20, h = 4 and b = 3, the holdout is
  // periods 20 to 23 after actual[19], and the back span is periods 24 to 26 after actual[23].
  if (code == kIdmOptionHoldoutStatistic && h > 0) {
    previous = actual[f - 1];
    first = f;
    count = h;
    parameters = 0;
  } else if (code == kIdmOptionBackStatistic) {
    previous = actual[f + h - 1];
    first = f + h;
    count = b;
    parameters = 0;
  } else if (code != kIdmOptionFitStatistic && code != kIdmOptionHoldoutStatistic) {
    return kMoBadArgument;
  }
  // An empty span is not an error: the status is 0 and *out stays missing.
  if (count < 1) return 0;
  std::vector<double> work(2 * static_cast<size_t>(count));
  moFitStatistic(previous, actual + first, predicted + first, count, parameters,
                 static_cast<FitStatisticCode>(s.spec.selectionCode), work.data(), out);
  return 0;
}

extern "C" int32_t idmObjReset(ModelObject* object) {
  return moEngineWord(idmObjectData(object), MoLockMode::kExclusive, [&](IdmObjectData& data) {
    // An open result cursor makes the object busy: nothing is freed under its reader. (No
    // cursor can open meanwhile: opening takes the engine lock, held here.)
    ModelPrivateState* state = moState(object);
    if (std::atomic_ref<int64_t>(state->busyCount.value).load() > 0) {
      return trace(object, kMoBusy, __LINE__);
    }
    // The run's model states live in the data pool, which the framework's reset empties.
    idmDropRun(object);
    const int32_t status = moReset(object);
    // If the framework's reset fails, the run is already gone while the engine options below keep
    // their old values.
    if (status != 0) return status;
    data.baseOption = kRtMissing;
    data.threshold = 0.0;
    data.choice = IdmMethodChoice{};
    moState(object)->options.notifyProgress = 0;
    return idmDeclareDependent(object);
  });
}

extern "C" int32_t idmObjSetOption(ModelObject* object, int32_t code, const void* value) {
  if (code < kMoFirstEngineOption) return moSetOption(object, code, value);
  return moEngineWord(idmObjectData(object), MoLockMode::kExclusive, [&](IdmObjectData& data) {
    if (value == nullptr) return trace(object, kMoBadArgument, __LINE__);
    switch (code) {
      case kIdmOptionSelection:
        if (data.spec == nullptr) return trace(object, kMoNotAllowed, __LINE__);
        data.spec->model.selectionCode = moLoadValue<int32_t>(value);
        return 0;
      case kIdmOptionBase:
        // Takes effect at the next prepare, and only when the document gives no base or a missing
        // one.
        data.baseOption = moLoadValue<double>(value);
        return 0;
      case kIdmOptionThreshold:
        // Above 0 it makes prepare refuse a series whose measured median is missing or lower; the
        // reset value 0 turns the test off.
        data.threshold = moLoadValue<double>(value);
        return 0;
      case kIdmOptionMethodChoice:
        // The value must point at a whole IdmMethodChoice. A method of 0 in it leaves the
        // specification's method and components alone.
        std::memcpy(&data.choice, value, sizeof data.choice);
        return 0;
      default:
        return trace(object, kMoBadArgument, __LINE__);
    }
  });
}

namespace {

// Spreads the per-demand rates over the periods by walking both in time order. With demands at
// times 3 and 7, the times up to 3 get rate[0] and the times 4 to 7 get rate[1], each plus the
// base. The count is the room in values on entry and the number filled on return.
int32_t rateSteps(ModelObject* object, IdmObjectData& data, IdmRateSteps* steps) {
  const auto* times = static_cast<const double*>(moState(object)->options.timeValues);
  if (times == nullptr || data.run == nullptr || data.run->state == nullptr) {
    return kMoNotAllowed;
  }
  const DemandSeries& d = *data.run->demand;
  const double* rate = d.rates().values.data();
  const double base = d.base;
  steps->zero = 0.0;
  // Before a forecast results.count is 0, so nothing is filled and the call still succeeds.
  const int64_t count = std::min<int64_t>(steps->count, data.results.count);
  auto shifted = [&](double r) { return rtIsMissing(r) ? r : r + base; };
  double value = shifted(rate[0]);
  int64_t j = 0;
  for (int64_t i = 0; i < count; ++i) {
    if (i >= d.n) {
      steps->values[i] = kRtMissing;
      continue;
    }
    // A period moves on by at most one demand, so the times must rise and no period may take in
    // two demands.
    if (times[i] > d.demandTimes[j]) {
      if (j == d.demands) {
        value = shifted(rate[j - 1]);
      } else {
        ++j;
        value = shifted(rate[j]);
      }
    }
    steps->values[i] = value;
  }
  steps->count = count;
  return 0;
}

// Writes the layout that the method choice option reads, so the answer can be set as an option
// again. The leading 1 marks a component as given, prepare skips those left at 0, and the slots
// are interval, size and rate.
void methodChoiceInForce(const IdmState& s, IdmMethodChoice* out) {
  *out = IdmMethodChoice{};
  out->method = s.method;
  auto fill = [](int32_t* words, const IdmComponent& c) {
    words[0] = 1;
    words[1] = c.chosenModel;
    words[2] = c.chosenTransform;
  };
  if (s.method == kIdmCroston) {
    fill(out->components[0], s.interval);
    fill(out->components[1], s.size);
  } else if (s.method == kIdmAdem) {
    fill(out->components[2], s.rate);
  }
}

}  // namespace

extern "C" int32_t idmObjGetOption(ModelObject* object, int32_t code, void* result) {
  const bool statistic = code >= kIdmOptionFitStatistic && code <= kIdmOptionBackStatistic;
  if (code < kMoFirstEngineOption && !statistic) return moGetOption(object, code, result);
  return moEngineWord(idmObjectData(object), MoLockMode::kShared, [&](IdmObjectData& data) {
    if (result == nullptr) return trace(object, kMoBadArgument, __LINE__);
    IdmState* state = data.run != nullptr ? data.run->state : nullptr;
    switch (code) {
      case kIdmOptionFitStatistic:
      case kIdmOptionHoldoutStatistic:
      case kIdmOptionBackStatistic: {
        double value = kRtMissing;
        const int32_t status = idmSelectionStatistic(data, code, &value);
        // Saved before the status is looked at, so a refused request still leaves a missing value
        // in result.
        moSaveValue(result, value);
        return status == 0 ? 0 : trace(object, status, __LINE__);
      }
      case kIdmOptionState:
        // Hands out the live pointer, null before a prepare; the next reset or prepare that drops
        // the run frees it.
        moSaveValue(result, state);
        return 0;
      case kIdmOptionSelection:
        if (data.spec == nullptr) return trace(object, kMoNotAllowed, __LINE__);
        moSaveValue(result, data.spec->model.selectionCode);
        return 0;
      case kIdmOptionResults:
        moSaveValue(result, &data.results);
        return 0;
      case kIdmOptionHasSpec:
        if (data.spec == nullptr) return trace(object, kMoNotAllowed, __LINE__);
        moSaveValue(result, int32_t{0});
        return 0;
      case kIdmOptionBase:
        moSaveValue(result, data.baseOption);
        return 0;
      case kIdmOptionThreshold:
        moSaveValue(result, data.threshold);
        return 0;
      case kIdmOptionDemand:
        moSaveValue(result, data.run != nullptr ? data.run->demand : nullptr);
        return 0;
      case kIdmOptionMethodChoice:
        if (state == nullptr) return trace(object, kMoNotAllowed, __LINE__);
        methodChoiceInForce(*state, static_cast<IdmMethodChoice*>(result));
        return 0;
      case kIdmOptionRateSteps: {
        const int32_t status = rateSteps(object, data, static_cast<IdmRateSteps*>(result));
        return status == 0 ? 0 : trace(object, status, __LINE__);
      }
      default:
        return trace(object, kMoBadArgument, __LINE__);
    }
  });
}

extern "C" int32_t idmObjGetSeries(ModelObject* object, int32_t type, MoSeriesWindow* window) {
  return moNoThrow([&]() -> int32_t {
    IdmObjectData* data = idmObjectData(object);
    if (data == nullptr) return kMoBadArgument;
    if (type < 0 || type > 4) return trace(object, kMoBadArgument, __LINE__);
    // The window end goes by address along with the lock, so it is not read here before the lock
    // is held. Types 0 to 4 are predicted, balance to data end, standard error, upper and lower.
    return moGetResultWindow(object, data->engineLock, &data->spanEnd, type, window,
                             kIdmSourceObject);
  });
}

extern "C" int32_t idmObjEstimates(ModelObject* object, MoEstimateTable* out) {
  // The first function is the guard that buildRows relies on, the second makes the table kept in
  // data.rows. idmDropRun empties that field, so a new prepare leads to new rows.
  return moBuiltOnce(
      idmObjectData(object), &IdmObjectData::rows, out,
      [&](IdmObjectData& data) {
        return data.run != nullptr && data.run->state != nullptr
                   ? 0
                   : trace(object, kMoNotAllowed, __LINE__);
      },
      [&](IdmObjectData& data) { return buildRows(object, data); });
}

extern "C" int32_t idmObjResultCursor(ModelObject* object, int32_t kind, MoResultCursor** out) {
  return moEngineWord(idmObjectData(object), MoLockMode::kShared, [&](IdmObjectData& data) {
    if (out == nullptr) return trace(object, kMoBadArgument, __LINE__);
    *out = nullptr;
    if (kind != 0 && kind != 1) return static_cast<int32_t>(kMoBadArgument);
    if (data.run == nullptr || data.run->state == nullptr) {
      return trace(object, kMoNotAllowed, __LINE__);
    }
    MoResultCursor* cursor = nullptr;
    const int32_t opened = moOpenResultCursor(object, sizeof(MoResultCursor), &cursor);
    if (opened != 0) return opened;
    cursor->next = cursorFetch;
    *out = cursor;
    return 0;
  });
}

extern "C" int32_t idmObjFitStatistics(ModelObject* object, int32_t spanType, int32_t flags,
                                       FitStatistics* out) {
  return moNoThrow([&]() -> int32_t {
    ModelPrivateState* state = moState(object);
    IdmObjectData* data = idmObjectData(object);
    if (data == nullptr) return kMoBadArgument;
    MoObjectLock lock(state, MoLockMode::kShared);
    if (lock.refused()) return kMoLockRefused;
    if (out == nullptr) return trace(object, kMoBadArgument, __LINE__);
    // A prepared run is not enough: resultsAvailable becomes 1 only at the end of a successful
    // forecast.
    if (data->run == nullptr || data->run->state == nullptr || state->resultsAvailable == 0) {
      return trace(object, kMoNotAllowed, __LINE__);
    }
    IdmState& s = *data->run->state;
    int32_t code;
    switch (spanType) {
      case 1:
        code = 1;
        break;
      case 2:
        // Without a holdout, span type 2 is answered as type 1. The codes do not follow the span
        // types: type 3 becomes code 2.
        code = s.holdout > 0 ? 3 : 1;
        break;
      case 3:
        code = 2;
        break;
      default:
        return trace(object, kMoBadArgument, __LINE__);
    }
    // The table routine's status is the operation's: a span whose statistics fail says so.
    const int32_t status = idmFitStatisticsTable(&s, flags & 1, code, out);
    if (status != 0) idmNoteStatus(object, status, IdmStatusFamily::kFit);
    return status;
  });
}

// The prepare entry must stay idmObjPrepare, since idmObjectData tests for it. Parameter
// specifications are added by the framework's own function, and prepare reads them from the
// object's state.
void idmInstallOperations(ModelOperationTable* table) {
  table->reset = idmObjReset;
  table->setOption = idmObjSetOption;
  table->getOption = idmObjGetOption;
  table->prepare = idmObjPrepare;
  table->fit = idmObjFit;
  table->forecast = idmObjFitForecast;
  table->getSeriesWindow = idmObjGetSeries;
  table->addParameterSpec = moAddParameterSpec;
  table->getEstimates = idmObjEstimates;
  table->openCursor = idmObjResultCursor;
  table->getFitStatistics = idmObjFitStatistics;
}
