// The combination model object's operations: reset, options, source attributes and auxiliary
// windows, prepare (the inputs gathered from the variables), fit (the weights), forecast (the
// combined series), the result windows and the weight rows.
#include "engines/combine/combine_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>

#include "framework/engine_object.h"
#include "framework/fit_statistics.h"
#include "framework/model_guard.h"
#include "framework/model_operations.h"
#include "framework/model_options.h"
#include "framework/status_trace.h"
#include "framework/symbols.h"
#include "runtime/missing.h"

namespace {

// Carries a combination from the caller's variables and options to published result series.
// Attributes, options and auxiliary windows collect in the run state; prepare turns them into
// RunInputs, fit or forecast passes these to combineRun, and forecast publishes the series. The
// flags prepared, fitted, resultsAvailable and weightsReady decide which calls are accepted.
// Preparing or resetting first drops the earlier results, because the series and the weight rows
// are tied to them.
int32_t trace(ModelObject* object, int32_t status, int line) {
  return moTraceStatus(object, status, kCombineSourceObject, line);
}

// Fails an operation with a status and the detail code that option 21 then gives.
int32_t failWith(ModelObject* object, int32_t status, int32_t detail, int line) {
  moState(object)->options.runStatus = detail;
  return trace(object, status, line);
}

bool present(double v) { return !rtIsMissing(v) && std::isfinite(v); }

// Finds a variable's inputs, or appends an entry whose AICC and weight are missing, which
// prepareInputs reads as not given. The pointer leads into run.sources, and the callers here
// finish with it before another call can append.
CombineSourceInputs* sourceOf(CombineRunState& run, MoVariable* variable) {
  for (CombineSourceInputs& s : run.sources)
    if (s.variable == variable) return &s;
  CombineSourceInputs fresh;
  fresh.variable = variable;
  fresh.aicc = kRtMissing;
  fresh.weight = kRtMissing;
  run.sources.push_back(std::move(fresh));
  return &run.sources.back();
}

bool isSource(const MoVariable* v) { return (v->roleFlags & kMoRoleMask) == kMoRoleThird; }

// Clears what a run made: results, series and weight rows.
void dropResults(ModelObject* object, CombineObjectData& data) {
  ModelPrivateState* state = moState(object);
  // The row table came from the object's pool through moAllocNameTable, so it has to go back
  // before its pointer is overwritten.
  if (data.rows.rows != nullptr) state->dataPool->free(state->dataPool, data.rows.rows);
  data.rows = MoEstimateTable{};
  data.resultLength = 0;
  // The published series point into run->results, so they are cleared together with it. Sources,
  // method options and demand settings stay, which lets a new prepare reuse them.
  std::fill(std::begin(state->series), std::end(state->series), MoResultSeries{});
  if (data.run != nullptr) {
    data.run->results = combine::RunResults{};
    data.run->keptIndices.clear();
    data.run->demandRows.clear();
    data.run->weightsReady = false;
    data.run->estimated = 0;
  }
  state->resultsAvailable = state->fitted = 0;
}

const char16_t* methodName(int32_t method) {
  static constexpr const char16_t* kNames[] = {u"AVERAGE", u"USERDEF", u"AICC",  u"OLS",
                                               u"ERLS",    u"NRLS",    u"NERLS", u"RANKWGT",
                                               u"RMSEWGT", u"LAD"};
  // The method code is the index, so the list must stay in code order: 0 gives AVERAGE, 3 gives
  // OLS, 9 gives LAD. Codes outside the list give an empty name.
  return method >= 0 && method <= 9 ? kNames[method] : u"";
}

int32_t buildRows(ModelObject* object, CombineObjectData& data) {
  CombineRunState& run = *data.run;
  const auto count = static_cast<int32_t>(run.keptIndices.size());
  // With no source kept the table is empty and the call still succeeds.
  if (count == 0) {
    data.rows = MoEstimateTable{nullptr, 0};
    return 0;
  }
  MoNameRow* rows = moAllocNameTable(object, count);
  if (rows == nullptr) return trace(object, kMoNoMemory, __LINE__);
  ModelPrivateState* state = moState(object);
  // A given-weights run may have no dependent variable; its rows then leave the variable name
  // unset.
  const MoCountedName* dependent =
      state->dependent != nullptr ? &state->dependent->name->asWritten : nullptr;
  auto set = [&](MoNameRow& row, int32_t slot, std::u16string_view name) {
    moNameToWide(object, name.data(), static_cast<int32_t>(name.size()), &row.names[slot]);
  };
  const std::u16string_view method = methodName(data.create.weightMethod);
  for (int32_t r = 0; r < count; ++r) {
    // Rows count the kept sources, while names and weights are indexed by source. With sources 0
    // and 2 kept, row 1 takes its name and weight from source 2.
    const auto i = static_cast<size_t>(run.keptIndices[static_cast<size_t>(r)]);
    const MoCountedName& source = run.order[i]->name->asWritten;
    MoNameRow& row = rows[r];
    if (dependent != nullptr)
      set(row, kMoNameVariable, {dependent->units, static_cast<size_t>(dependent->length)});
    set(row, kMoNameSymbol, u"Y");
    set(row, kMoNameRole, u"DEPENDENT");
    set(row, kMoNameComponent, {source.units, static_cast<size_t>(source.length)});
    set(row, kMoNameComponentLabel, {source.units, static_cast<size_t>(source.length)});
    set(row, kMoNameModel, method);
    set(row, kMoNameParameter, u"WEIGHT");
    row.values[kMoValueEstimate] = run.results.weights[i];
  }
  data.rows = MoEstimateTable{rows, count};
  return 0;
}

// The criterion over the fit span (31) or the holdout (32) by the selection statistic; for
// intermittent sources over the demand sizes of the records of that span.
int32_t criterion(ModelObject* object, CombineObjectData& data, int32_t code, double* out) {
  *out = kRtMissing;
  // The result is set to missing first, so every early return leaves a defined value.
  ModelPrivateState* state = moState(object);
  if (data.run == nullptr || state->resultsAvailable == 0) return kMoNotAllowed;
  CombineRunState& run = *data.run;
  const combine::RunInputs& in = run.inputs;
  const auto statistic = static_cast<FitStatisticCode>(state->options.selectionStatistic);
  // Asking for the holdout criterion when nothing is held out gives the fit-span criterion
  // instead.
  const bool holdout = code == kCombineOptionHoldoutCriterion && state->options.heldOut > 0;
  std::vector<double> actual, predicted;
  int32_t parameters = run.estimated;
  if (in.demand.given()) {
    // Record r's demand size against the combined size; the fit span skips the first record
    // (it has no forecast).
    if (holdout) parameters = 0;
    const int32_t region = holdout ? kCombineRecordHoldout : kCombineRecordFit;
    for (const CombineDemandRow& row : combine::demandTable(in, run.results.predicted)) {
      if (row.region != region || (!holdout && row.record == 0)) continue;
      actual.push_back(row.actualSize);
      predicted.push_back(row.combinedSize);
    }
  } else {
    const int64_t start = holdout ? in.fitEnd : 0;
    // With fitEnd 90, five positions held out and length 107, the holdout covers positions 90 to
    // 94 and the fit span 0 to 89.
    const int64_t end =
        std::min(holdout ? in.fitEnd + state->options.heldOut : in.fitEnd, in.length);
    for (int64_t t = start; t < end; ++t) {
      actual.push_back(in.actual[static_cast<size_t>(t)]);
      predicted.push_back(run.results.predicted[static_cast<size_t>(t)]);
    }
  }
  // An empty span is no error: the criterion stays missing and the status is 0.
  if (actual.empty()) return 0;
  std::vector<double> work(actual.size());
  moFitStatistic(kRtMissing, actual.data(), predicted.data(), static_cast<int32_t>(actual.size()),
                 parameters, statistic, work.data(), out);
  return 0;
}

// Gathers the inputs from the variables and the spans from the options: 0, or 3 with a holdout.
int32_t prepareInputs(ModelObject* object, CombineObjectData& data, int32_t mode) {
  ModelPrivateState* state = moState(object);
  CombineRunState& run = *data.run;
  const ModelOptionValues& o = state->options;
  // The order of the variable list fixes the source numbers. Predictions, standard errors, weights
  // and kept indices all follow run.order, so it is rebuilt before anything is gathered.
  run.order.clear();
  for (MoVariable* v = state->variables != nullptr ? state->variables->variables : nullptr;
       v != nullptr; v = v->next)
    if (isSource(v)) run.order.push_back(v);
  if (run.order.empty())
    return failWith(object, kMoDataUnusable, kCombineDetailIncomplete, __LINE__);
  combine::RunInputs& in = run.inputs;
  in = combine::RunInputs{};
  in.method = data.create.weightMethod;
  // When the restart option was set with value 0, the pre-test is left out and its choice of
  // sources is not made again.
  in.encompassTest = run.sourcesGiven ? kEncompassNone : data.create.encompassTest;
  in.stderrMode = data.create.stderrMode;
  in.encompassSignificance = data.create.encompassSignificance;
  in.options = run.methodOptions;
  in.alpha = o.significance;
  // The spans are cut from the end and never go below 0. A dependentEnd of 112 with lead 12, back
  // 0 and heldOut 10 gives length 112, dataEnd 100 and fitEnd 90.
  in.length = std::max<int64_t>(o.dependentEnd, 0);
  run.dataEnd = std::max<int64_t>(in.length - std::max<int64_t>(o.lead, 0), 0);
  in.fitEnd = std::max<int64_t>(
      run.dataEnd - std::max<int64_t>(o.back, 0) - std::max<int64_t>(o.heldOut, 0), 0);
  const auto length = static_cast<size_t>(in.length);
  in.actual.assign(length, kRtMissing);
  if (state->dependent != nullptr && state->dependent->main.data != nullptr) {
    const MoDataSlot& y = state->dependent->main;
    // Actual values are copied only up to dataEnd, so the lead positions stay missing and get no
    // error even if the variable holds values there.
    std::copy_n(y.data, std::min<int64_t>(std::min(y.length, run.dataEnd), in.length),
                in.actual.begin());
  } else if (mode != kCombineModeGiven) {
    return failWith(object, kMoDataUnusable, kCombineDetailNoY, __LINE__);
  }
  for (MoVariable* v : run.order) {
    const CombineSourceInputs& s = *sourceOf(run, v);
    // A source shorter than the span is padded with missing values, since combineRun rejects a
    // series below the full length.
    std::vector<double> p(length, kRtMissing);
    if (v->main.data != nullptr)
      std::copy_n(v->main.data, std::min<int64_t>(v->main.length, in.length), p.begin());
    in.predicted.push_back(std::move(p));
    std::vector<double> se;
    // Only a committed window counts. For other sources the vector stays empty, and combineRun
    // then leaves the standard errors and limits missing wherever such a source has a weight.
    if (s.committed[kCombineAuxStandardErrors]) {
      se.assign(length, kRtMissing);
      const auto& given = s.auxiliary[kCombineAuxStandardErrors];
      std::copy_n(given.begin(), std::min(given.size(), length), se.begin());
    }
    in.standardErrors.push_back(std::move(se));
    // One value is pushed per source in every case, so the lists stay aligned with run.order. A
    // missing fixed weight is pushed too and rejected after the loop.
    if (mode == kCombineModeGiven) {
      in.fixedWeights.push_back(s.weight);
    } else if (in.method == kCombineUserDefined) {
      // A source without a user weight counts as weight 0 and does not stop the run.
      in.given.push_back(present(s.weight) ? s.weight : 0.0);
    } else if (in.method == kCombineAicc) {
      // Smaller AICC values are better, so 1e300 puts a source without one behind all sources with
      // ordinary values.
      in.given.push_back(present(s.aicc) ? s.aicc : 1e300);
    }
  }
  if (mode == kCombineModeGiven && std::any_of(in.fixedWeights.begin(), in.fixedWeights.end(),
                                               [](double w) { return !present(w); }))
    return failWith(object, kMoInvalidParameter, kCombineDetailInvalid, __LINE__);
  // The caller's interval lengths are copied at this point, so later steps no longer read the
  // caller's array.
  if (run.intervalLengths != nullptr && run.demand.records > 0) {
    in.demand = run.demand;
    in.demand.intervalLengths.assign(run.intervalLengths, run.intervalLengths + run.demand.records);
  }
  state->prepared = 1;
  return o.heldOut > 0 ? kCombinePreparedWithHoldout : 0;
}

// The weights and the combined series (fixed weights in mode 1).
int32_t runCombination(ModelObject* object, CombineObjectData& data) {
  CombineRunState& run = *data.run;
  // Correlations given by the caller (set before the run, after prepare too) replace the
  // estimated ones.
  const size_t k = run.order.size();
  if (run.givenCorrelation.size() >= k * k) run.inputs.givenCorrelation = run.givenCorrelation;
  // The run fills a local result that is moved into place on success, so a failed run leaves
  // run.results untouched.
  combine::RunResults results;
  const int32_t status = combine::combineRun(run.inputs, results);
  if (status == combine::kRunNoUsableSource)
    return failWith(object, kMoDataUnusable, kCombineDetailNoObservations, __LINE__);
  if (status == combine::kRunSingular)
    return failWith(object, kMoForecastFailed, kCombineDetailSolverFailed, __LINE__);
  if (status != 0) return failWith(object, kMoBadArgument, kCombineDetailInvalid, __LINE__);
  run.results = std::move(results);
  run.keptIndices.clear();
  for (size_t i = 0; i < run.results.kept.size(); ++i)
    if (run.results.kept[i] != 0) run.keptIndices.push_back(static_cast<int32_t>(i));
  const int32_t method = run.inputs.method;
  // Only methods that estimate weights from the span use up parameters: three kept sources under
  // OLS count as 3, under AVERAGE as 0. criterion() passes this number on to the fit statistic.
  const bool estimated = run.inputs.fixedWeights.empty() && method != kCombineAverage &&
                         method != kCombineUserDefined && method != kCombineAicc;
  run.estimated = estimated ? static_cast<int32_t>(run.keptIndices.size()) : 0;
  run.demandRows.clear();
  // The demand table is built only when component tables were asked for before this step. Turning
  // the option on afterwards gives an empty table until the next run.
  if (run.componentTables != 0)
    run.demandRows = combine::demandTable(run.inputs, run.results.predicted);
  run.weightsReady = true;
  return 0;
}

void publishSeries(ModelObject* object, CombineObjectData& data) {
  ModelPrivateState* state = moState(object);
  combine::RunResults& r = data.run->results;
  // The position in this array is the series number that callers ask for; the upper limit comes
  // before the lower one, unlike the field order in RunResults.
  std::vector<double>* series[] = {&r.predicted, &r.errors, &r.standardErrors, &r.upper, &r.lower};
  // The series hold pointers into the result vectors, not copies.
  for (int32_t k = 0; k < kMoResultSeriesCount; ++k)
    state->series[k] = MoResultSeries{data.run->inputs.length, 0, series[k]->data()};
  data.resultLength = data.run->inputs.length;
  state->resultsAvailable = 1;
}

}  // namespace

// Recognizes this engine's objects by their destroy routine before casting modelData, so that the
// data of another kind of object is never read as CombineObjectData. Null tells the caller that
// the object does not belong here.
CombineObjectData* combineObjectData(ModelObject* object) {
  if (object == nullptr || moState(object) == nullptr || object->destroy != combineDestroyObject)
    return nullptr;
  return static_cast<CombineObjectData*>(object->modelData);
}

extern "C" {

int32_t combineObjReset(ModelObject* object) {
  return moEngineWord(combineObjectData(object), MoLockMode::kExclusive,
                      [&](CombineObjectData& data) {
                        ModelPrivateState* state = moState(object);
                        // An object in use refuses the reset before anything is cleared, so its
                        // results stay intact.
                        if (std::atomic_ref<int64_t>(state->busyCount.value).load() > 0)
                          return trace(object, kMoBusy, __LINE__);
                        // Results go before moReset, while the pool and the row table are still as
                        // the run left them. If moReset then fails, the results are gone but the
                        // sources and options remain.
                        dropResults(object, data);
                        const int32_t status = moReset(object);
                        if (status != 0) return status;
                        *data.run = CombineRunState{};
                        // The run state is now new, so source attributes, auxiliary windows and
                        // method options must be given again; the creation record is kept. These
                        // two values match those set at creation.
                        state->acceptsInputs = 1;
                        state->options.notifyProgress = 0;
                        return 0;
                      });
}

int32_t combineObjSetOption(ModelObject* object, int32_t code, const void* value) {
  // Codes below the engine's range belong to the framework, except the component-tables switch,
  // which must be let through because this engine keeps it in its own run state.
  if (code < kMoFirstEngineOption && code != kCombineOptionComponentTables)
    return moSetOption(object, code, value);
  return moEngineWord(
      combineObjectData(object), MoLockMode::kExclusive, [&](CombineObjectData& data) {
        if (value == nullptr) return trace(object, kMoBadArgument, __LINE__);
        CombineRunState& run = *data.run;
        switch (code) {
          case kCombineOptionComponentTables:
            run.componentTables = moLoadValue<uint8_t>(value);
            return 0;
          case kCombineOptionRestart:
            // The earlier weights can no longer be read until a new run succeeds. A value of 0
            // also tells the next prepare to skip the encompassing pre-test.
            run.weightsReady = false;
            run.sourcesGiven = moLoadValue<int32_t>(value) == 0;
            return 0;
          case kCombineOptionAicc:
            run.methodOptions.aicc = moLoadValue<CombineAiccOptions>(value);
            return 0;
          case kCombineOptionLad:
            run.methodOptions.lad = moLoadValue<CombineLadOptions>(value);
            return 0;
          case kCombineOptionRestricted:
            run.methodOptions.hessian = moLoadValue<int32_t>(value);
            return 0;
          case kCombineOptionIntervalLengths:
            // Only the address is kept. The array must stay valid, with at least demand.records
            // values, until prepare copies it.
            run.intervalLengths = moLoadValue<const double*>(value);
            return 0;
          case kCombineOptionDemandBase:
            run.demand.base = moLoadValue<double>(value);
            return 0;
          case kCombineOptionCorrelation: {
            const auto* matrix = moLoadValue<const double*>(value);
            const size_t k = static_cast<size_t>(std::max(data.create.sourceCount, 0));
            if (matrix == nullptr) return trace(object, kMoBadArgument, __LINE__);
            // The matrix is copied at once. Its size comes from the creation record's source
            // count, not from the variables added so far: a count of 3 reads nine values.
            run.givenCorrelation.assign(matrix, matrix + k * k);
            return 0;
          }
          case kCombineOptionDemandRecords:
            run.demand.records = moLoadValue<int64_t>(value);
            return 0;
          case kCombineOptionFitRecords:
            run.demand.fit = moLoadValue<int64_t>(value);
            return 0;
          case kCombineOptionLeadRecords:
            run.demand.lead = moLoadValue<int64_t>(value);
            return 0;
          case kCombineOptionHoldoutRecords:
            run.demand.holdout = moLoadValue<int64_t>(value);
            return 0;
          default:
            return trace(object, kMoBadArgument, __LINE__);
        }
      });
}

int32_t combineObjGetOption(ModelObject* object, int32_t code, void* result) {
  // The two criterion codes are computed from this engine's results, so they are caught before the
  // framework's range is passed on.
  const bool criterionCode =
      code == kCombineOptionFitCriterion || code == kCombineOptionHoldoutCriterion;
  if (code < kMoFirstEngineOption && !criterionCode) return moGetOption(object, code, result);
  return moEngineWord(combineObjectData(object), MoLockMode::kShared, [&](CombineObjectData& data) {
    if (result == nullptr) return trace(object, kMoBadArgument, __LINE__);
    CombineRunState& run = *data.run;
    if (criterionCode) {
      double value = kRtMissing;
      const int32_t status = criterion(object, data, code, &value);
      // The value is stored even when the status is an error; it is missing then.
      moSaveValue(result, value);
      return status == 0 ? 0 : trace(object, status, __LINE__);
    }
    // Everything below reads the results of a finished run, so it is refused until fit, or a
    // forecast without a fit, has succeeded.
    if (!run.weightsReady) return trace(object, kMoNotAllowed, __LINE__);
    switch (code) {
      case kCombineOptionKeptCount:
        moSaveValue(result, static_cast<int32_t>(run.keptIndices.size()));
        return 0;
      case kCombineOptionParameters:
        moSaveValue(result, run.estimated);
        return 0;
      case kCombineOptionKeptIndices:
        // The buffer must have room for as many int32_t values as the kept count option reports.
        if (!run.keptIndices.empty())
          std::memcpy(result, run.keptIndices.data(), run.keptIndices.size() * sizeof(int32_t));
        return 0;
      case kCombineOptionInformation:
        moSaveValue(result, static_cast<const CombineCreateRecord*>(&data.create));
        return 0;
      case kCombineOptionWeightsAddress:
        // This gives the address inside the results, valid only until the next prepare, run or
        // reset replaces them. The weights option below copies the values instead, one per source
        // including the dropped ones.
        moSaveValue(result, static_cast<const double*>(run.results.weights.data()));
        return 0;
      case kCombineOptionWeights:
        std::memcpy(result, run.results.weights.data(),
                    run.results.weights.size() * sizeof(double));
        return 0;
      case kCombineOptionCorrelation:
        // These are the correlations estimated from the fit span, k * k values, even when the run
        // used a matrix given by the caller.
        std::memcpy(result, run.results.correlation.data(),
                    run.results.correlation.size() * sizeof(double));
        return 0;
      case kCombineOptionDemandTable:
        if (run.componentTables == 0 || !run.inputs.demand.given())
          return trace(object, kMoNotAllowed, __LINE__);
        // The table points at rows the run state owns, so the caller must not free them.
        moSaveValue(result, CombineDemandTable{static_cast<int64_t>(run.demandRows.size()),
                                               run.demandRows.data()});
        return 0;
      default:
        return trace(object, kMoBadArgument, __LINE__);
    }
  });
}

int32_t combineObjSetAttribute(ModelObject* object, MoVariable* variable, int32_t attribute,
                               const void* value) {
  return moEngineWord(combineObjectData(object), MoLockMode::kExclusive,
                      [&](CombineObjectData& data) {
                        if (variable == nullptr || value == nullptr || !isSource(variable))
                          return trace(object, kMoBadArgument, __LINE__);
                        // The first attribute set for a source creates its entry. The values are
                        // read by prepareInputs, so a change after prepare has no effect until the
                        // next one.
                        CombineSourceInputs& s = *sourceOf(*data.run, variable);
                        switch (attribute) {
                          case kCombineAttributeAicc:
                            s.aicc = moLoadValue<double>(value);
                            return 0;
                          case kCombineAttributeParameters:
                            s.parameters = moLoadValue<int32_t>(value);
                            return 0;
                          case kCombineAttributeWeight:
                            s.weight = moLoadValue<double>(value);
                            return 0;
                          default:
                            return trace(object, kMoBadArgument, __LINE__);
                        }
                      });
}

int32_t combineObjAuxWindow(ModelObject* object, MoVariable* variable, int32_t kind,
                            MoVariableWindow* window) {
  return moEngineWord(
      combineObjectData(object), MoLockMode::kExclusive, [&](CombineObjectData& data) {
        // The kind is used as an array index further down, so other values have to be turned away
        // here.
        if (variable == nullptr || window == nullptr || !isSource(variable) ||
            (kind != kCombineAuxErrors && kind != kCombineAuxStandardErrors) || window->count < 0)
          return trace(object, kMoBadArgument, __LINE__);
        CombineSourceInputs& s = *sourceOf(*data.run, variable);
        auto& buffer = s.auxiliary[kind];
        // The caller writes straight into this buffer. Positions it leaves alone stay missing, and
        // reopening a window discards what was there before.
        buffer.assign(static_cast<size_t>(window->count), kRtMissing);
        // Until it is committed again, the window is ignored by prepareInputs.
        s.committed[kind] = false;
        window->start = 0;
        window->data = buffer.data();
        return 0;
      });
}

int32_t combineObjCommitAuxWindow(ModelObject* object, MoVariable* variable, int32_t kind,
                                  MoVariableWindow* window) {
  return moEngineWord(
      combineObjectData(object), MoLockMode::kExclusive, [&](CombineObjectData& data) {
        if (variable == nullptr || window == nullptr || !isSource(variable) ||
            (kind != kCombineAuxErrors && kind != kCombineAuxStandardErrors))
          return trace(object, kMoBadArgument, __LINE__);
        CombineSourceInputs& s = *sourceOf(*data.run, variable);
        auto& buffer = s.auxiliary[kind];
        // A smaller count cuts the tail: opening 100 values and committing 80 keeps the first 80,
        // and prepareInputs treats the rest as missing. A negative or larger count leaves the size
        // alone.
        if (window->count >= 0 && static_cast<size_t>(window->count) < buffer.size())
          buffer.resize(static_cast<size_t>(window->count));
        s.committed[kind] = true;
        return 0;
      });
}

int32_t combineObjPrepare(ModelObject* object, int32_t mode) {
  CombineObjectData* data = combineObjectData(object);
  return moRunEngineGuarded(data, object, &mode, [&]() -> int32_t {
    // Earlier results are dropped even when the mode is then rejected, so old series are never
    // taken for those of the new run.
    dropResults(object, *data);
    if (mode < kCombineModeEstimate || mode > kCombineModeStart)
      return failWith(object, kMoBadArgument, kCombineDetailInvalid, __LINE__);
    // The detail code is cleared so that option 21 does not show a failure from an earlier run.
    moState(object)->options.runStatus = 0;
    return prepareInputs(object, *data, mode);
  });
}

int32_t combineObjFit(ModelObject* object) {
  CombineObjectData* data = combineObjectData(object);
  return moRunEngineGuarded(data, object, nullptr, [&]() -> int32_t {
    ModelPrivateState* state = moState(object);
    if (state->prepared == 0) return trace(object, kMoNotAllowed, __LINE__);
    const int32_t status = runCombination(object, *data);
    // The flag is set only on success, so after a failed fit the forecast step runs the
    // combination again.
    if (status == 0) state->fitted = 1;
    return status;
  });
}

int32_t combineObjForecast(ModelObject* object) {
  CombineObjectData* data = combineObjectData(object);
  return moRunEngineGuarded(data, object, nullptr, [&]() -> int32_t {
    ModelPrivateState* state = moState(object);
    if (state->prepared == 0) return trace(object, kMoNotAllowed, __LINE__);
    // Given weights (and a forecast without a fit) combine here.
    if (state->fitted == 0) {
      const int32_t status = runCombination(object, *data);
      if (status != 0) return status;
    }
    publishSeries(object, *data);
    return 0;
  });
}

int32_t combineObjSeriesWindow(ModelObject* object, int32_t number, MoSeriesWindow* window) {
  return moNoThrow([&]() -> int32_t {
    CombineObjectData* data = combineObjectData(object);
    if (data == nullptr) return kMoBadArgument;
    if (number < 0 || number >= kMoResultSeriesCount)
      return trace(object, kMoBadArgument, __LINE__);
    // The engine lock and the address of the result length go along, since the length is 0
    // whenever no series are published.
    return moGetResultWindow(object, data->engineLock, &data->resultLength, number, window,
                             kCombineSourceObject);
  });
}

int32_t combineObjEstimates(ModelObject* object, MoEstimateTable* out) {
  return moBuiltOnce(
      combineObjectData(object), &CombineObjectData::rows, out,
      [&](CombineObjectData& data) {
        // The weight rows need only a finished run, not a forecast. buildRows stores them in
        // data.rows, and dropResults frees them.
        return data.run->weightsReady ? 0 : trace(object, kMoNotAllowed, __LINE__);
      },
      [&](CombineObjectData& data) { return buildRows(object, data); });
}

int32_t combineDestroyObject(void* object, int64_t a, int64_t b, int64_t c) {
  auto* model = static_cast<ModelObject*>(object);
  if (auto* data = static_cast<CombineObjectData*>(model->modelData); data != nullptr) {
    // A creation that failed half way arrives here without a lock. The lock and the run state must
    // go before moFreeEngineData, because both are reached through the data it frees; moDestroy
    // comes last, since the steps above still use the object.
    if (data->engineLock != nullptr) data->engineLock->release(data->engineLock);
    delete data->run;
    data->run = nullptr;
    moFreeEngineData(model);
  }
  return moDestroy(object, a, b, c);
}

}  // extern "C"

void combineInstallOperations(ModelOperationTable* table) {
  table->reset = combineObjReset;
  table->setOption = combineObjSetOption;
  table->getOption = combineObjGetOption;
  // The slot's declared type takes only the object, so the real signature is hidden by a cast
  // through a plain function pointer. A caller must cast the slot back to the signature of
  // combineObjSetAttribute before calling it; the two window slots below work the same way.
  table->reserved10 = reinterpret_cast<int32_t (*)(ModelObject*)>(
      reinterpret_cast<void (*)()>(combineObjSetAttribute));
  table->prepare = combineObjPrepare;
  table->fit = combineObjFit;
  table->forecast = combineObjForecast;
  table->getSeriesWindow = combineObjSeriesWindow;
  table->getEstimates = combineObjEstimates;
  // Symbols need no handling of their own here, so the framework's routines fill these slots.
  table->declareSymbol = moDeclareSymbolOp;
  table->findSymbol = moFindSymbol;
  table->forEachSymbol = moForEachSymbol;
  table->reserved28 = reinterpret_cast<int32_t (*)(ModelObject*)>(
      reinterpret_cast<void (*)()>(combineObjAuxWindow));
  table->reserved29 = reinterpret_cast<int32_t (*)(ModelObject*)>(
      reinterpret_cast<void (*)()>(combineObjCommitAuxWindow));
}
