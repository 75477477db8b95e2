// The external-model object's operations besides the run steps: reset, options (the criteria,
// the model record and the characteristics word), result series and the parameter table.
// Every operation that takes both locks takes the engine lock first.
#include "engines/external/external_object.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <string_view>

#include "framework/engine_object.h"
#include "framework/fit_statistics.h"
#include "framework/model_guard.h"
#include "framework/model_operations.h"
#include "framework/model_options.h"
#include "framework/object_text.h"
#include "framework/status_trace.h"
#include "framework/symbols.h"
#include "framework/variable_store.h"
#include "runtime/missing.h"

namespace {

// Answers the calls made around prepare, fit and forecast, and fills the operation table that
// routes them. State is split between ExtObjectData, reached through modelData, and
// ModelPrivateState, whose flags prepared, fitted and resultsAvailable say how far a run has come.
// Readers check these flags: the parameter table needs a fit, the criteria need a forecast. Option
// reads hold the engine lock shared; reset holds it exclusively because it deletes the run those
// reads look into. The parameter table is built on request from the fit and kept until a reset or
// a new prepare frees it.
constexpr int32_t kDependentKind = 1;

int32_t trace(ModelObject* object, int32_t status, int line) {
  return moTraceStatus(object, status, kExtSourceObject, line);
}

std::u16string_view methodName(int32_t method) {
  switch (method) {
    case kExtErrorWhiteNoise:
      return u"WHITENOISE";
    case kExtErrorAuto:
      return u"ERRORAUTO";
    case kExtErrorAutocorrelated:
      return u"AUTOCORRELATED";
    case kExtErrorPerfectAuto:
      return u"PERFECTAUTO";
    default:
      return u"NONE";
  }
}

void setName(ModelObject* object, MoNameRow& row, int32_t slot, std::u16string_view name) {
  moNameToWide(object, name.data(), static_cast<int32_t>(name.size()), &row.names[slot]);
}

// The parameter table: the error standard deviation and, when the model estimates it, rho.
int32_t buildRows(ModelObject* object, ExtObjectData& data) {
  const ExtErrorFit& fit = data.run->fit;
  // The row count follows the fit result and not the method name, so the allocation, the second
  // fill and the stored count must all use this one flag.
  const bool withRho = fit.estimatedParameters > 0;
  MoNameRow* rows = moAllocNameTable(object, withRho ? 2 : 1);
  if (rows == nullptr) return trace(object, kMoNoMemory, __LINE__);
  ModelPrivateState* state = moState(object);
  std::u16string_view variable;
  if (state->dependent != nullptr) {
    const MoCountedName& name = state->dependent->name->asWritten;
    // The stored length is forced into 0 to 32 before it becomes a size: -1 gives an empty name
    // and 40 gives 32 units, where a plain cast of -1 would give a huge length.
    variable = {name.units, static_cast<size_t>(std::clamp<int16_t>(name.length, 0, 32))};
  }
  auto fill = [&](MoNameRow& row, std::u16string_view parameter, double estimate, double se,
                  double t, double p) {
    setName(object, row, kMoNameVariable, variable);
    setName(object, row, kMoNameSymbol, u"Y");
    setName(object, row, kMoNameRole, u"DEPENDENT");
    setName(object, row, kMoNameComponent, u"ERROR");
    setName(object, row, kMoNameComponentLabel, u"ERROR");
    setName(object, row, kMoNameModel, methodName(fit.method));
    setName(object, row, kMoNameParameter, parameter);
    setName(object, row, kMoNameTransform, u"NONE");
    row.values[kMoValueEstimate] = estimate;
    row.values[kMoValueStandardError] = se;
    row.values[kMoValueTValue] = t;
    row.values[kMoValueProbability] = p;
  };
  // Sigma is reported as an estimate only; its standard error, t value and probability are
  // missing.
  fill(rows[0], u"SIGMA", fit.sigma, kRtMissing, kRtMissing, kRtMissing);
  if (withRho) fill(rows[1], u"RHO", fit.rho, fit.rhoStdErr, fit.rhoTValue, fit.rhoPValue);
  // The table is published only after its rows are filled, since a non-null rows pointer is what
  // marks it as present.
  data.rows = MoEstimateTable{rows, withRho ? 2 : 1};
  return 0;
}

// The selection statistic (option 30) over the fit span or the holdout, from the actual and
// the predicted values, counting the estimated parameters in both.
int32_t criterion(ModelObject* object, const ExtObjectData& data, bool holdout, double* out) {
  *out = kRtMissing;
  ModelPrivateState* state = moState(object);
  // resultsAvailable is set at the end of extObjForecast, so a fitted object without a forecast is
  // refused here: the predicted results compared below do not exist yet.
  if (data.run == nullptr || state->resultsAvailable == 0) return kMoNotAllowed;
  // The holdout starts where the fit span ends. With n = 100, 8 back and 12 held out, fitEnd is
  // 80; the fit criterion covers 0 to 79 and the holdout criterion min(12, 20) = 12 positions, 80
  // to 91, leaving out the back span.
  const int64_t start = holdout ? data.fitEnd : 0;
  const int64_t count =
      holdout ? std::min(state->options.heldOut, data.n - data.fitEnd) : data.fitEnd;
  // An empty span is no error: the status is 0 and the value stays missing.
  if (count <= 0) return 0;
  const ExtRun& run = *data.run;
  std::vector<double> work(static_cast<size_t>(count));
  moFitStatistic(kRtMissing, run.actual.data() + start, run.results[0].data() + start,
                 static_cast<int32_t>(count), run.fit.estimatedParameters,
                 static_cast<FitStatisticCode>(state->options.selectionStatistic), work.data(),
                 out);
  return 0;
}

// Works from the method in the record that the fit fills, not from the object's spec. An
// autocorrelated model gives standard errors plus an estimated parameter; a perfect-auto model
// gives standard errors plus random-walk errors.
int32_t characteristics(const ExtObjectData& data) {
  const int32_t method = data.record.method;
  int32_t word = 0;
  if (method != kExtErrorNone) word |= kExtHasStandardErrors;
  if (method == kExtErrorAuto || method == kExtErrorAutocorrelated) word |= kExtEstimatesParameter;
  if (method == kExtErrorPerfectAuto) word |= kExtRandomWalkErrors;
  return word;
}

// Takes the object back to its state before prepare. The caller must hold the engine lock
// exclusively. The result series in the private state point into the run's vectors, so they are
// cleared together with the run; otherwise they would dangle.
void dropRun(ModelObject* object, ExtObjectData& data) {
  ModelPrivateState* state = moState(object);
  if (data.rows.rows != nullptr) state->dataPool->free(state->dataPool, data.rows.rows);
  data.rows = MoEstimateTable{};
  delete data.run;
  data.run = nullptr;
  std::fill(std::begin(state->series), std::end(state->series), MoResultSeries{});
  data.n = data.fitEnd = data.spanEnd = 0;
  state->resultsAvailable = state->fitted = state->prepared = 0;
}

}  // namespace

// Recognises an external-model object by the prepare function in its table before casting
// modelData, so an object of another engine yields null instead of a wrong cast. This ties the
// check to extInstallOperations: replacing the prepare entry makes the object unrecognisable here.
ExtObjectData* extObjectData(ModelObject* object) {
  if (object == nullptr || object->operations == nullptr ||
      object->operations->prepare != extObjPrepare) {
    return nullptr;
  }
  return static_cast<ExtObjectData*>(object->modelData);
}

// Y is also the symbol that buildRows writes into the parameter table, so the two must stay the
// same.
int32_t extDeclareDependent(ModelObject* object) {
  return moDeclareSymbol(object, kDependentKind, u"Y", 1);
}

extern "C" int32_t extObjReset(ModelObject* object) {
  return moEngineWord(extObjectData(object), MoLockMode::kExclusive, [&](ExtObjectData& data) {
    ModelPrivateState* state = moState(object);
    // The busy test comes before anything is dropped, so a refused reset leaves the run and its
    // results as they were.
    if (std::atomic_ref<int64_t>(state->busyCount.value).load() > 0)
      return trace(object, kMoBusy, __LINE__);
    // The run goes first, while the private state with the pool that owns the parameter rows is
    // still as prepare and fit left it.
    dropRun(object, data);
    const int32_t status = moReset(object);
    if (status != 0) return status;
    // Inputs are accepted and the dependent declared again only once the framework reset has
    // succeeded.
    moState(object)->acceptsInputs = 1;
    return extDeclareDependent(object);
  });
}

// The refused codes are the same set that extObjGetOption answers itself; a change to one
// condition needs the same change in the other.
extern "C" int32_t extObjSetOption(ModelObject* object, int32_t code, const void* value) {
  // The object's own options are all read only.
  if (code == kExtOptionFitCriterion || code == kExtOptionHoldoutCriterion ||
      code >= kMoFirstEngineOption)
    return trace(object, kMoBadArgument, __LINE__);
  return moSetOption(object, code, value);
}

extern "C" int32_t extObjGetOption(ModelObject* object, int32_t code, void* result) {
  const bool own = code == kExtOptionFitCriterion || code == kExtOptionHoldoutCriterion ||
                   code >= kMoFirstEngineOption;
  if (!own) return moGetOption(object, code, result);
  return moEngineWord(extObjectData(object), MoLockMode::kShared, [&](ExtObjectData& data) {
    if (result == nullptr) return trace(object, kMoBadArgument, __LINE__);
    switch (code) {
      case kExtOptionFitCriterion:
      case kExtOptionHoldoutCriterion: {
        double value = kRtMissing;
        const int32_t status = criterion(object, data, code == kExtOptionHoldoutCriterion, &value);
        // The value is stored even when the criterion was refused, so the caller then reads
        // missing and not an old number.
        moSaveValue(result, value);
        return status == 0 ? 0 : trace(object, status, __LINE__);
      }
      case kExtOptionModelRecord:
        // Hands out the address of the record inside the engine data. What the caller sees through
        // it changes when a prepare clears the record or a fit refills it, and it ends with the
        // object.
        moSaveValue(result, static_cast<void*>(&data.record));
        return 0;
      case kExtOptionCharacteristics:
        moSaveValue(result, characteristics(data));
        return 0;
      default:
        return trace(object, kMoBadArgument, __LINE__);
    }
  });
}

extern "C" int32_t extObjGetSeries(ModelObject* object, int32_t type, MoSeriesWindow* window) {
  return moNoThrow([&]() -> int32_t {
    ExtObjectData* data = extObjectData(object);
    if (data == nullptr) return kMoBadArgument;
    if (type < 0 || type >= kMoResultSeriesCount) return trace(object, kMoBadArgument, __LINE__);
    // spanEnd is passed by address because no engine lock is held at this point; reading its value
    // here could race with a prepare.
    return moGetResultWindow(object, data->engineLock, &data->spanEnd, type, window,
                             kExtSourceObject);
  });
}

extern "C" int32_t extObjEstimates(ModelObject* object, MoEstimateTable* out) {
  return moBuiltOnce(
      extObjectData(object), &ExtObjectData::rows, out,
      [&](ExtObjectData& data) {
        // A completed fit is enough: the rows come from the fit alone, so no forecast is needed.
        return data.run != nullptr && moState(object)->fitted != 0
                   ? 0
                   : trace(object, kMoNotAllowed, __LINE__);
      },
      [&](ExtObjectData& data) { return buildRows(object, data); });
}

// The object must not be null, but its engine data may be, as when setup stopped early. The lock,
// run and spec are reachable only through the engine data, so they are released before that block,
// and the framework's destroy comes last.
extern "C" int32_t extDestroyObject(void* object, int64_t a, int64_t b, int64_t c) {
  auto* model = static_cast<ModelObject*>(object);
  if (auto* data = static_cast<ExtObjectData*>(model->modelData); data != nullptr) {
    if (data->engineLock != nullptr) data->engineLock->release(data->engineLock);
    delete data->run;
    data->run = nullptr;
    specFreeExtSpec(data->spec);
    moFreeEngineData(model);
  }
  return moDestroy(object, a, b, c);
}

// The prepare entry doubles as the identity that extObjectData tests, so the other operations
// depend on it being set.
void extInstallOperations(ModelOperationTable* table) {
  table->reset = extObjReset;
  table->setOption = extObjSetOption;
  table->getOption = extObjGetOption;
  table->prepare = extObjPrepare;
  table->fit = extObjFit;
  table->forecast = extObjForecast;
  table->getSeriesWindow = extObjGetSeries;
  table->getEstimates = extObjEstimates;
}
