// Prepare, fit and forecast of the external-model object, each under the engine lock and the
// framework's guarded frame. Prepare copies the dependent and the handed-in series over the
// window and works out the spans; fit estimates the EXTSpec's error model from the errors of
// the fit span (the handed-in errors where given, else actual minus predicted); forecast gives
// the predictions as they are with the model's standard errors and limits.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "engines/external/external_object.h"
#include "framework/model_guard.h"
#include "framework/spec_binding.h"
#include "framework/status_trace.h"
#include "framework/variable_store.h"
#include "interval/probability.h"
#include "runtime/missing.h"

namespace {

// Run modes of prepare that ask for given parameter values.
constexpr int32_t kModeFixedParameters = 1;
constexpr int32_t kModeStartParameters = 2;

int32_t trace(ModelObject* object, int32_t status, int line) {
  return moTraceStatus(object, status, kExtSourceObject, line);
}

// A failure with the detail code that option 21 then reads.
int32_t failWithDetail(ModelObject* object, int32_t detail, int32_t status, int line) {
  moState(object)->options.runStatus = detail;
  return trace(object, status, line);
}

bool present(double v) { return !rtIsMissing(v) && std::isfinite(v); }

// The values of the role-3 variable of the name over `length` positions (missing past its
// data), or empty when the caller did not add it or gave it no data.
std::vector<double> handedIn(ModelPrivateState* state, std::u16string_view name, int64_t length) {
  MoVariable* v = moStoreFind(state->variables, name.data(), static_cast<int32_t>(name.size()));
  if (v == nullptr || (v->roleFlags & kMoRoleMask) != kExtRoleHandedIn || v->main.set == 0)
    return {};
  std::vector<double> values(static_cast<size_t>(length), kRtMissing);
  if (v->main.data != nullptr)
    std::copy_n(v->main.data, std::clamp<int64_t>(v->main.length, 0, length), values.begin());
  return values;
}

// The fitted quantities into the model record the caller reads through option 100.
void fillRecord(ExtObjectData& data, const std::vector<double>& spanErrors) {
  ExtModelRecord& r = data.record;
  const ExtErrorFit& f = data.run->fit;
  r = ExtModelRecord{};
  r.spec = data.spec->body;
  r.method = f.method;
  r.spec.method = f.method;
  r.estimatedParameters = f.estimatedParameters;
  r.observations = data.n;
  r.fitCount = data.fitEnd;
  r.errorCount = f.errorCount;
  double sum = 0, squares = 0;
  for (double e : spanErrors) {
    sum += e;
    squares += e * e;
  }
  r.meanError = spanErrors.empty() ? kRtMissing : sum / static_cast<double>(spanErrors.size());
  r.sumSquaredErrors = squares;
  const bool estimated = f.estimatedParameters > 0;
  r.first = ExtEstimateGroup{
      estimated ? f.rho : kRtMissing, kRtMissing, estimated ? f.rhoStdErr : kRtMissing,
      estimated ? f.rhoTValue : kRtMissing, estimated ? f.rhoPValue : kRtMissing};
  r.reserved2 = kRtMissing;
  r.second = ExtEstimateGroup{kRtMissing, kRtMissing, kRtMissing, kRtMissing, kRtMissing};
  r.variance = rtIsMissing(f.sigma) ? kRtMissing : f.sigma * f.sigma;
}

int32_t prepareBody(ModelObject* object, ExtObjectData& data, int32_t mode) {
  ModelPrivateState* state = moState(object);
  ModelOptionValues& options = state->options;
  // The error models are always estimated from the errors: there is no parameter a caller can
  // give, so the parameter modes ask for a plain fit.
  if (mode == kModeFixedParameters || mode == kModeStartParameters)
    return trace(object, kMoInvalidParameter, __LINE__);
  if (state->variableTable == nullptr) {
    int32_t status = moBindSpecSymbols(object);
    if (status == 0) status = moBuildVariableTable(object);
    if (status != 0) return status;
  }
  if (state->dependent == nullptr) return trace(object, kMoNotAllowed, __LINE__);
  const MoDataSlot& slot = state->dependent->main;
  data.spanEnd = std::max<int64_t>(options.dependentEnd, 1);
  data.n = std::clamp<int64_t>(options.dependentEnd - options.lead, 0, data.spanEnd);
  auto* run = new ExtRun;
  data.run = run;
  run->actual.assign(static_cast<size_t>(data.spanEnd), kRtMissing);
  if (slot.data != nullptr)
    std::copy_n(slot.data, std::clamp<int64_t>(std::min(slot.length, data.n), 0, data.n),
                run->actual.begin());
  run->predicted = handedIn(state, kExtVarPredict, data.spanEnd);
  if (run->predicted.empty() || std::none_of(run->predicted.begin(), run->predicted.end(), present))
    return failWithDetail(object, kExtDetailNoPredictions, kMoDataUnusable, __LINE__);
  run->stdErrors = handedIn(state, kExtVarStd, data.spanEnd);
  run->lower = handedIn(state, kExtVarLower, data.spanEnd);
  run->upper = handedIn(state, kExtVarUpper, data.spanEnd);
  run->errors = handedIn(state, kExtVarError, data.spanEnd);
  int32_t status = 0;
  data.fitEnd = data.n - options.back - options.heldOut;
  if (data.fitEnd < 0) {
    // A holdout longer than the data is dropped; the caller reads option 49 again.
    options.heldOut = 0;
    data.fitEnd = std::max<int64_t>(data.n - options.back, 0);
    status = kExtHoldoutDropped;
  }
  options.fitStart = 0;
  options.fitStart64 = 0;
  options.fitCount = static_cast<int32_t>(std::min<int64_t>(data.fitEnd, INT32_MAX));
  options.fitCount64 = data.fitEnd;
  state->modelSpecParameters = 0;
  state->prepared = 1;
  return status;
}

// The errors over the data: the handed-in error where there is one, else actual minus
// predicted where both are present.
double errorAt(const ExtRun& run, int64_t t) {
  const auto i = static_cast<size_t>(t);
  if (!run.errors.empty() && present(run.errors[i])) return run.errors[i];
  if (present(run.actual[i]) && present(run.predicted[i])) return run.actual[i] - run.predicted[i];
  return kRtMissing;
}

}  // namespace

extern "C" int32_t extObjPrepare(ModelObject* object, int32_t mode) {
  ExtObjectData* data = extObjectData(object);
  return moRunEngineGuarded(data, object, &mode, [&]() -> int32_t {
    ModelPrivateState* state = moState(object);
    if (data->rows.rows != nullptr) state->dataPool->free(state->dataPool, data->rows.rows);
    data->rows = MoEstimateTable{};
    delete data->run;
    data->run = nullptr;
    data->record = ExtModelRecord{};
    state->resultsAvailable = state->fitted = state->prepared = 0;
    state->options.runStatus = 0;
    return prepareBody(object, *data, mode);
  });
}

extern "C" int32_t extObjFit(ModelObject* object) {
  ExtObjectData* data = extObjectData(object);
  return moRunEngineGuarded(data, object, nullptr, [&]() -> int32_t {
    ModelPrivateState* state = moState(object);
    if (state->prepared == 0 || data->run == nullptr) return trace(object, kMoNotAllowed, __LINE__);
    ExtRun& run = *data->run;
    std::vector<double> spanErrors;
    for (int64_t t = 0; t < data->fitEnd; ++t)
      if (const double e = errorAt(run, t); !rtIsMissing(e)) spanErrors.push_back(e);
    const int32_t status = extFitErrorModel(data->spec->body.method, spanErrors, &run.fit);
    fillRecord(*data, spanErrors);
    if (status != kExtErrorFitOk)
      return failWithDetail(object, kExtDetailNoPredictions, kMoNumericalFailure, __LINE__);
    state->modelSpecParameters = run.fit.estimatedParameters;
    state->fitted = 1;
    return 0;
  });
}

extern "C" int32_t extObjForecast(ModelObject* object) {
  ExtObjectData* data = extObjectData(object);
  return moRunEngineGuarded(data, object, nullptr, [&]() -> int32_t {
    ModelPrivateState* state = moState(object);
    if (state->fitted == 0 || data->run == nullptr) return trace(object, kMoNotAllowed, __LINE__);
    ExtRun& run = *data->run;
    const ExtErrorFit& fit = run.fit;
    const double alpha = state->options.significance > 0 && state->options.significance < 1
                             ? state->options.significance
                             : 0.05;
    const double z = esmNormalQuantile(1 - alpha / 2);
    for (std::vector<double>& r : run.results)
      r.assign(static_cast<size_t>(data->spanEnd), kRtMissing);
    auto given = [](const std::vector<double>& v, size_t i) {
      return v.empty() || !present(v[i]) ? kRtMissing : v[i];
    };
    for (int64_t t = 0; t < data->spanEnd; ++t) {
      const auto i = static_cast<size_t>(t);
      const double f = present(run.predicted[i]) ? run.predicted[i] : kRtMissing;
      double se = kRtMissing, lower = kRtMissing, upper = kRtMissing;
      if (fit.method == kExtErrorNone) {
        // The standard errors and limits as handed in; limits from the standard errors where
        // only those are given.
        se = given(run.stdErrors, i);
        lower = given(run.lower, i);
        upper = given(run.upper, i);
        if (!rtIsMissing(se) && !rtIsMissing(f) && rtIsMissing(lower)) lower = f - z * se;
        if (!rtIsMissing(se) && !rtIsMissing(f) && rtIsMissing(upper)) upper = f + z * se;
      } else if (!rtIsMissing(f)) {
        // One step ahead within the fit span, h steps ahead after it.
        se = extStepStandardError(fit, t < data->fitEnd ? 1 : t - data->fitEnd + 1);
        if (!rtIsMissing(se)) {
          lower = f - z * se;
          upper = f + z * se;
        }
      }
      run.results[0][i] = f;
      run.results[1][i] = t < data->n ? errorAt(run, t) : kRtMissing;
      run.results[2][i] = se;
      run.results[3][i] = upper;
      run.results[4][i] = lower;
    }
    for (int32_t type = 0; type < kMoResultSeriesCount; ++type)
      state->series[type] = MoResultSeries{data->spanEnd, 0, run.results[type].data()};
    state->options.resultRows = 1;
    state->resultsAvailable = 1;
    return 0;
  });
}
