// Prepare, fit and forecast of the intermittent demand model object, each under the engine lock
// and the framework's guarded frame (object lock, trap frame, busy check). Prepare analyses the
// dependent into demands, refuses a series that is not intermittent enough when a threshold is
// set, builds the fitting state from the specification (or from the parameter specifications
// in the parameter modes) and chooses and fits the method; fit refits it over the fit span;
// forecast spreads the per-demand forecasts over the periods.
#include <algorithm>
#include <cctype>
#include <string_view>

#include "engines/arima/series_transform.h"
#include "engines/idm/idm_object.h"
#include "framework/model_guard.h"
#include "framework/spec_binding.h"
#include "framework/status_trace.h"
#include "framework/variable_store.h"
#include "interval/season_cycles.h"
#include "runtime/missing.h"
#include "spec/spec_records.h"

namespace {

constexpr int32_t kHoldoutDropped = 3;  // warning: the holdout did not fit and was dropped
constexpr int32_t kTrendMinimum = 6;
constexpr double kSnapGap = 1.110223024625157e-13;

int32_t trace(ModelObject* object, int32_t status, int line) {
  return moTraceStatus(object, status, kIdmSourceObject, line);
}

int32_t fail(ModelObject* object, int32_t engineStatus, IdmStatusFamily family, int32_t status,
             int line) {
  idmNoteStatus(object, engineStatus, family);
  return trace(object, status, line);
}

bool sameName(const MoCountedName& name, std::u16string_view wanted) {
  if (name.length != static_cast<int16_t>(wanted.size())) return false;
  for (size_t i = 0; i < wanted.size(); ++i) {
    const char16_t a = name.units[i], b = wanted[i];
    const auto up = [](char16_t c) { return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c; };
    if (up(a) != up(b)) return false;
  }
  return true;
}

int32_t modelCodeOf(const MoCountedName& name) {
  const std::u16string_view names[] = {u"SIMPLE", u"LINEAR", u"DAMPTREND", u"DOUBLE"};
  for (int32_t i = 0; i < 4; ++i) {
    if (sameName(name, names[i])) return i + 1;
  }
  return 0;
}

int32_t transformCodeOf(const MoCountedName& name) {
  // Case-blind at equal length; AUTO is the diagnosis' choice, never a component's transform.
  const int32_t code = specParseTransformName(
      name.units, std::clamp<int64_t>(name.length, 0, static_cast<int64_t>(kMoNameUnits)));
  return code == kSpecTransformAuto ? 0 : code;
}

// The component model that the weights given for the component make: DOUBLE with a WEIGHT,
// else SIMPLE with a LEVEL, LINEAR with a TREND too and DAMPTREND with a DAMPING as well;
// 0 without any.
int32_t weightsModel(ModelObject* object, std::u16string_view component) {
  bool weight = false, level = false, trend = false, damping = false;
  for (const MoParameterSpecNode* n = moState(object)->parameterSpecs; n != nullptr; n = n->next) {
    if (!sameName(n->spec.component, component) || rtIsMissing(n->spec.values[0])) continue;
    weight = weight || sameName(n->spec.parameter, u"WEIGHT");
    level = level || sameName(n->spec.parameter, u"LEVEL");
    trend = trend || sameName(n->spec.parameter, u"TREND");
    damping = damping || sameName(n->spec.parameter, u"DAMPING");
  }
  if (weight) return kEsmSpecModelDouble;
  if (!level) return 0;
  if (!trend) return kEsmSpecModelSimple;
  return damping ? kEsmSpecModelDampTrend : kEsmSpecModelLinear;
}

// A component's model, transform and weights from the parameter specifications naming it.
// Gives an empty name, or the name of what is missing: the component itself when no
// specification names it or names no model it knows, else the first weight its model needs.
std::u16string_view componentFromParameters(ModelObject* object, std::u16string_view component,
                                            EsmModel* c) {
  const MoParameterSpecNode* first = nullptr;
  for (const MoParameterSpecNode* n = moState(object)->parameterSpecs; n != nullptr; n = n->next) {
    if (sameName(n->spec.component, component)) {
      first = n;
      break;
    }
  }
  for (int32_t k : {kEsmSpecLevel, kEsmSpecTrend, kEsmSpecDamping}) {
    c->parameters[k].value = kRtMissing;
  }
  if (first == nullptr) return component;
  // The values the model manager hands over name no component model or transform (its
  // records have no room for them): the specification's own then hold, and a selection
  // request (BEST) takes the model that the weights given make, as a smoothing object does.
  const int32_t named = modelCodeOf(first->spec.componentModel);
  if (named != 0) {
    c->modelCode = named;
  } else if (first->spec.componentModel.length > 0) {
    return component;  // a model name no component takes
  } else if (c->modelCode < kEsmSpecModelSimple || c->modelCode > kEsmSpecModelDouble) {
    c->modelCode = weightsModel(object, component);
  }
  if (c->modelCode == 0) return component;
  if (first->spec.transform.length > 0) c->transformCode = transformCodeOf(first->spec.transform);
  auto lookUp = [&](std::u16string_view parameter, int32_t kind) {
    for (const MoParameterSpecNode* n = first; n != nullptr; n = n->next) {
      if (sameName(n->spec.component, component) && sameName(n->spec.parameter, parameter)) {
        c->parameters[kind].value = n->spec.values[0];
        return !rtIsMissing(n->spec.values[0]);
      }
    }
    return false;
  };
  // The weights each component model needs, in the order they are looked up.
  std::u16string_view needed[3];
  switch (c->modelCode) {
    case kEsmSpecModelSimple:
      needed[0] = u"LEVEL";
      break;
    case kEsmSpecModelDouble:
      needed[0] = u"WEIGHT";
      break;
    case kEsmSpecModelDampTrend:
      needed[2] = u"DAMPING";
      [[fallthrough]];
    case kEsmSpecModelLinear:
      needed[0] = u"LEVEL";
      needed[1] = u"TREND";
      break;
    default:
      return component;
  }
  const int32_t kinds[3] = {kEsmSpecLevel, kEsmSpecTrend, kEsmSpecDamping};
  for (int32_t i = 0; i < 3 && !needed[i].empty(); ++i)
    if (!lookUp(needed[i], kinds[i])) return needed[i];
  return {};
}

// The specification in use in the parameter modes: the method and components from the
// parameter specifications, every weight fixed under mode bit 1. 0 or -15.
int32_t specFromParameters(ModelObject* object, IdmObjectData& data, int32_t mode) {
  IdmModel& spec = data.run->specInUse;
  spec = data.spec->model;
  spec.modelCode = -1;
  spec.noEstimate = (mode & kIdmRunFixedWeights) != 0 ? 1 : 0;
  for (EsmModel* c : {&spec.interval, &spec.size, &spec.adem}) {
    for (int32_t k : {kEsmSpecLevel, kEsmSpecTrend, kEsmSpecSeason, kEsmSpecDamping}) {
      c->parameters[k].noEstimate = spec.noEstimate;
    }
  }
  const MoParameterSpecNode* first = moState(object)->parameterSpecs;
  if (first == nullptr || first->spec.component.length <= 0) {
    idmNoteStatus(object, -1, IdmStatusFamily::kFit);
    return trace(object, kMoInvalidParameter, __LINE__);
  }
  std::u16string_view missing;
  if (sameName(first->spec.component, u"ADEM")) {
    spec.modelCode = kIdmAdem;
    missing = componentFromParameters(object, u"ADEM", &spec.adem);
  } else {
    spec.modelCode = kIdmCroston;
    missing = componentFromParameters(object, u"INTERVAL", &spec.interval);
    if (missing.empty()) missing = componentFromParameters(object, u"SIZE", &spec.size);
  }
  if (!missing.empty()) {
    moState(object)->options.runStatus = -1;
    return moRefuseGivenParameter(object, MoParameterRefusal::kMissing, missing,
                                  spec.modelCode == kIdmAdem ? u"ADEM" : u"CROSTON");
  }
  return 0;
}

void applyMethodChoice(const IdmMethodChoice& choice, IdmModel& spec) {
  if (choice.method == 0) return;
  spec.modelCode = choice.method;
  EsmModel* components[] = {&spec.interval, &spec.size, &spec.adem};
  for (int32_t i = 0; i < 3; ++i) {
    if (choice.components[i][0] == 0) continue;
    components[i]->modelCode = choice.components[i][1];
    components[i]->transformCode = choice.components[i][2];
  }
}

// The parameter modes: the method and the components' models and transforms as given, the
// weights fixed at their values under mode bit 1 (fixed already by the spec's fix flag).
int32_t setUpGivenMethod(IdmState& s, const IdmModel& spec) {
  s.method = spec.modelCode;
  IdmComponent* components[] = {&s.interval, &s.size, &s.rate};
  for (IdmComponent* c : components) {
    c->chosenModel = c->spec->modelCode;
    c->chosenTransform = c->spec->transformCode;
    if (c->chosenTransform != 0) {
      if (c->transformed->transformCode == 0) return kIdmNoCandidate;
      c->chosenTransform = c->transformed->transformCode;
    }
    c->chosen = c->chosenTransform != 0 ? c->transformed : c->plain;
    for (int32_t k = 0; k < kIdmWeightKinds; ++k) {
      if (c->fixed[k] != 0) c->bounds[k][2] = kSnapGap;
    }
  }
  return 0;
}

int32_t prepareBody(ModelObject* object, IdmObjectData& data, int32_t mode) {
  ModelPrivateState* state = moState(object);
  ModelOptionValues& options = state->options;
  IdmRun& run = *data.run;
  const auto* times = static_cast<const double*>(options.timeValues);
  int32_t seasonLength = 0;
  if (ivlSeasonCycle(&options.interval, times != nullptr ? times[0] : 0.0, &data.cycle,
                     &seasonLength) != 0) {
    seasonLength = 0;
  }
  data.seasonLength = seasonLength;
  const char16_t alignment =
      options.alignment != 0 ? static_cast<char16_t>(options.alignment) : u'B';
  int32_t status = idmDemandCreate(&options.interval, alignment, seasonLength, &run.demand);
  if (status != 0) return fail(object, status, IdmStatusFamily::kDemand, kMoDataUnusable, __LINE__);
  // The document's base when it gives one; "." (missing, as the built-in specification has it)
  // leaves the choice to the base option, which would otherwise never be used.
  const double base = data.spec->baseGiven != 0 && !rtIsMissing(data.spec->base) ? data.spec->base
                                                                                 : data.baseOption;
  data.baseUsed = base;
  status = idmDemandAnalyse(run.demand, data.n, run.dependent.data(), times, nullptr, base,
                            options.heldOut, options.back);
  if (status < 0) return fail(object, status, IdmStatusFamily::kDemand, kMoDataUnusable, __LINE__);
  data.baseUsed = run.demand->base;
  if (data.threshold > 0.0) {
    double median = kRtMissing;
    idmDemandMeasure(run.demand, options.heldOut > 0 ? kIdmSpanFit : kIdmSpanFitHoldout, &median);
    if (rtIsMissing(median) || median < data.threshold || run.demand->fitDemands < 2) {
      options.runStatus = 0;
      return trace(object, kMoDataUnusable, __LINE__);
    }
  }
  status = idmStateCreate(state->dataPool, &run.state);
  if (status != 0) return fail(object, status, IdmStatusFamily::kFit, -8, __LINE__);
  IdmState& s = *run.state;
  s.trendMinimum = kTrendMinimum;
  IdmModel& document = data.spec->model;
  document.specified = 1;
  document.selectionCode = options.selectionStatistic;
  for (EsmModel* c : {&document.interval, &document.size, &document.adem}) {
    if (c->modelCode == 0) c->modelCode = kIdmBestN;
  }
  const IdmModel* spec = &document;
  if ((mode & (kIdmRunFixedWeights | kIdmRunParameterModels)) != 0) {
    if (const int32_t given = specFromParameters(object, data, mode); given != 0) return given;
    spec = &run.specInUse;
  } else {
    run.specInUse = document;
    spec = &run.specInUse;
  }
  applyMethodChoice(data.choice, run.specInUse);
  status = idmStateSetSpec(&s, spec, 1);
  if (status != 0) return fail(object, status, IdmStatusFamily::kSpec, -8, __LINE__);
  status = idmDemandTransform(run.demand, spec->interval.transformCode,
                              spec->interval.transformParameter, spec->size.transformCode,
                              spec->size.transformParameter, spec->adem.transformCode,
                              spec->adem.transformParameter);
  if (status != 0) return fail(object, status, IdmStatusFamily::kDemand, -8, __LINE__);
  idmDemandSeasonStats(run.demand, kIdmSpanFitHoldout, 1);
  status = idmStateSetDemand(&s, run.demand);
  if (status != 0) return fail(object, status, IdmStatusFamily::kFit, -8, __LINE__);
  if ((mode & (kIdmRunFixedWeights | kIdmRunParameterModels)) == 0) {
    status = idmFitSelect(&s, options.significance);
  } else {
    status = setUpGivenMethod(s, *spec);
  }
  if (status < 0) return fail(object, status, IdmStatusFamily::kFit, -8, __LINE__);
  data.methodUsed = s.method;
  return 0;
}

// The result arrays over the window, missing everywhere, and the result series on them.
void allocateResults(ModelObject* object, IdmObjectData& data) {
  ModelPrivateState* state = moState(object);
  IdmRun& run = *data.run;
  for (std::vector<double>& a : run.arrays)
    a.assign(std::max<int64_t>(data.spanEnd, 1), kRtMissing);
  IdmObjectResults& r = data.results;
  r = IdmObjectResults{};
  r.actual = run.arrays[0].data();
  r.predicted = run.arrays[1].data();
  r.balanceToDataEnd = run.arrays[2].data();
  r.upper = run.arrays[3].data();
  r.lower = run.arrays[4].data();
  r.stdError = run.arrays[5].data();
  r.balance = run.arrays[6].data();
  double* series[kMoResultSeriesCount] = {r.predicted, r.balanceToDataEnd, r.stdError, r.upper,
                                          r.lower};
  for (int32_t type = 0; type < kMoResultSeriesCount; ++type) {
    state->series[type] = MoResultSeries{data.spanEnd, 0, series[type]};
  }
}

}  // namespace

extern "C" int32_t idmObjPrepare(ModelObject* object, int32_t mode) {
  return moRunEngineGuarded(idmObjectData(object), object, &mode, [&]() -> int32_t {
    IdmObjectData& data = *idmObjectData(object);
    ModelPrivateState* state = moState(object);
    if (state->variableTable == nullptr) {
      int32_t status = moBindSpecSymbols(object);
      if (status == 0) status = moBuildVariableTable(object);
      if (status != 0) return status;
    }
    if (state->dependent == nullptr) return trace(object, kMoNotAllowed, __LINE__);
    const MoDataSlot& slot = state->dependent->main;
    if (slot.length <= 0 || slot.data == nullptr) {
      return fail(object, -10, IdmStatusFamily::kDemand, kMoDataUnusable, __LINE__);
    }
    idmDropRun(object);
    data.run = new IdmRun;
    ModelOptionValues& options = state->options;
    data.spanEnd = std::max<int64_t>(options.dependentEnd, 1);
    data.n = std::clamp<int64_t>(options.dependentEnd - options.lead, 1, slot.length);
    data.spanEnd = std::max(data.spanEnd, data.n);
    data.run->dependent.assign(data.spanEnd, kRtMissing);
    std::copy_n(slot.data, std::min(data.n, slot.length), data.run->dependent.begin());
    data.fitLength = data.n - options.back - options.heldOut;
    if (data.fitLength < 0) {
      // A holdout longer than the series is dropped with a warning and prepare goes on.
      options.heldOut = 0;
      data.fitLength = data.n - options.back;
      trace(object, kHoldoutDropped, __LINE__);
    }
    data.beyond = std::max<int64_t>(0, data.spanEnd - data.n);
    const int32_t status = prepareBody(object, data, mode);
    if (status != 0) return status;
    options.fitStart = 0;
    options.fitStart64 = 0;
    options.fitCount = static_cast<int32_t>(std::min<int64_t>(data.fitLength, INT32_MAX));
    options.fitCount64 = data.fitLength;
    state->modelSpecParameters = idmParameterCount(*data.run->state);
    state->prepared = 1;
    return 0;
  });
}

extern "C" int32_t idmObjFit(ModelObject* object) {
  return moRunEngineGuarded(idmObjectData(object), object, nullptr, [&]() -> int32_t {
    IdmObjectData& data = *idmObjectData(object);
    ModelPrivateState* state = moState(object);
    if (state->prepared == 0 || data.run == nullptr || data.run->state == nullptr ||
        (state->runMode & kIdmRunFixedWeights) != 0 || state->fitted != 0) {
      return trace(object, kMoNotAllowed, __LINE__);
    }
    IdmState& s = *data.run->state;
    const int32_t status =
        idmFitByMethod(&s, state->options.heldOut > 0 ? kIdmSpanFit : kIdmSpanFitHoldout);
    if (status < 0)
      return fail(object, status, IdmStatusFamily::kFit, kMoNumericalFailure, __LINE__);
    state->fitted = 1;
    return 0;
  });
}

extern "C" int32_t idmObjFitForecast(ModelObject* object) {
  return moRunEngineGuarded(idmObjectData(object), object, nullptr, [&]() -> int32_t {
    IdmObjectData& data = *idmObjectData(object);
    ModelPrivateState* state = moState(object);
    const bool fixed = (state->runMode & kIdmRunFixedWeights) != 0;
    if ((fixed ? state->prepared : state->fitted) == 0 || data.run == nullptr ||
        data.run->state == nullptr) {
      return trace(object, kMoNotAllowed, __LINE__);
    }
    IdmState& s = *data.run->state;
    ModelOptionValues& options = state->options;
    state->resultsAvailable = 0;
    allocateResults(object, data);
    if (fixed) {
      const int32_t status = idmFitByMethod(&s, kIdmSpanFitHoldout);
      if (status < 0) {
        return fail(object, status, IdmStatusFamily::kFit, kMoNumericalFailure, __LINE__);
      }
    }
    const int32_t span = fixed || options.heldOut <= 0 ? kIdmSpanFitHoldout : kIdmSpanFit;
    int32_t status = idmForecastByMethod(&s, span, options.significance);
    if (status < 0) return fail(object, status, IdmStatusFamily::kFit, kMoForecastFailed, __LINE__);
    IdmPeriodOutput out;
    IdmObjectResults& r = data.results;
    out.actual = r.actual;
    out.predicted = r.predicted;
    out.balanceToDataEnd = r.balanceToDataEnd;
    out.upper = r.upper;
    out.lower = r.lower;
    out.stdError = r.stdError;
    out.balance = r.balance;
    const auto* times = static_cast<const double*>(options.timeValues);
    status = idmPeriodForecasts(&s, options.back + data.spanEnd - options.lead, options.back,
                                kRtMissing, times != nullptr ? times[0] : 0.0, options.lead, &out);
    if (status < 0) return fail(object, status, IdmStatusFamily::kFit, kMoForecastFailed, __LINE__);
    r.count = out.count;
    // The actual values are the dependent's own.
    std::copy_n(data.run->dependent.begin(), std::min<int64_t>(data.n, data.spanEnd), r.actual);
    if (s.spec.modelCode != kIdmBest) {
      idmSelectionStatistic(data,
                            s.holdout > 0 ? kIdmOptionHoldoutStatistic : kIdmOptionFitStatistic,
                            &s.crostonStatistic);
    }
    options.resultRows = 1;
    state->resultsAvailable = 1;
    return 0;
  });
}
