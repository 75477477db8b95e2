// The fitting state: creation, the specification copy and its components, and attaching a
// demand series.
#include "engines/idm/idm_state.h"

#include <algorithm>
#include <new>

#include "engines/arima/series_transform.h"
#include "engines/esm/state_operations.h"
#include "runtime/missing.h"

namespace {

// Creates and frees the fitting state and loads it with a specification and a demand series.
// Setting a specification copies it into the state and derives the candidate models and weight
// bounds of the interval, size and rate components. Setting a demand series points those
// components at its data and sizes the result arrays. Either step frees the component models and
// clears the estimates, so an earlier fit is lost. The specification is the state's own copy,
// while the series stays the caller's and must outlive its use here.
constexpr double kOpenBound = 100.0;  // a missing bound leaves the weight free up to here
constexpr double kSnapFraction = 1.110223024625157e-13;

// Clears what a fit produces but not the candidates, bounds or fixed flags from idmSetComponent.
// The result vectors keep their size and are filled with missing values; only length drops to 0.
void resetEstimates(IdmComponent& c) {
  for (int32_t k = 0; k < kIdmWeightKinds; ++k) {
    c.weights[k] = kRtMissing;
    c.estimates[k] = IdmEstimate{kRtMissing, kRtMissing, kRtMissing, kRtMissing};
  }
  c.errorVariance = c.passVariance = kRtMissing;
  c.fitCount = 0;
  c.parameterCount = 0;
  c.leadingOffset = 0;
  c.forecastBeyond = kRtMissing;
  c.bounded = false;
  IdmComponentResults& r = c.results;
  r.length = 0;
  for (auto* v : {&r.predicted, &r.lower, &r.upper, &r.error, &r.stdError, &r.level, &r.trend}) {
    std::fill(v->begin(), v->end(), kRtMissing);
  }
  r.startLevel = r.backcastLevel = r.currentLevel = kRtMissing;
  r.startTrend = r.backcastTrend = r.currentTrend = kRtMissing;
}

// The pointer is cleared because the setters and the destructor all come through here, and a stale
// one would be freed twice.
void freeModel(IdmComponent& c) {
  esmFreeState(c.model);
  c.model = nullptr;
}

}  // namespace

IdmState::~IdmState() {
  for (IdmComponent* c : {&interval, &size, &rate}) freeModel(*c);
}

// *out is null on each failure after the argument check. The new state holds the default
// specification, but its components get candidates and bounds only from idmStateSetSpec.
int32_t idmStateCreate(HostPool* pool, IdmState** out) {
  if (pool == nullptr || out == nullptr) return kIdmBadArgument;
  *out = nullptr;
  auto* state = new (std::nothrow) IdmState;
  if (state == nullptr) return kIdmNoMemory;
  state->pool = pool;
  try {
    state->normalWeights.assign(kArmStandardWeightCount + 1, 0.0);
  } catch (const std::bad_alloc&) {
    delete state;
    return kIdmNoMemory;
  }
  armStandardNormalWeights(state->normalWeights.data());
  idmSpecInit(&state->spec);
  state->crostonStatistic = state->ademStatistic = kRtMissing;
  for (IdmComponent* c : {&state->interval, &state->size, &state->rate}) resetEstimates(*c);
  *out = state;
  return 0;
}

void idmStateFree(IdmState** state) {
  if (state == nullptr) return;
  delete *state;
  *state = nullptr;
}

// Keeps the spec pointer rather than a copy, so the EsmModel must outlive the component. An
// unknown model code returns early with both candidate lists empty and the bounds untouched.
int32_t idmSetComponent(IdmComponent* component, int32_t fixWeights, const EsmModel* spec) {
  if (component == nullptr || spec == nullptr) return kIdmBadArgument;
  IdmComponent& c = *component;
  std::fill(std::begin(c.plainCandidates), std::end(c.plainCandidates), 0);
  std::fill(std::begin(c.transformedCandidates), std::end(c.transformedCandidates), 0);
  c.spec = spec;
  c.chosenModel = spec->modelCode;
  c.chosenTransform = spec->transformCode;
  int32_t list[4] = {};
  switch (spec->modelCode) {
    case kEsmSpecModelSimple:
    case kEsmSpecModelLinear:
    case kEsmSpecModelDampTrend:
    case kEsmSpecModelDouble:
      list[0] = spec->modelCode;
      break;
    case kIdmBestN:  // DOUBLE is never a candidate of the best model
      list[0] = kEsmSimple;
      list[1] = kEsmLinear;
      list[2] = kEsmDampTrend;
      c.chosenModel = -1;
      break;
    default:
      return kIdmBadArgument;
  }
  // No transform fills the plain list only, AUTO fills both so that the two can compete, and a
  // named transform fills the transformed list only.
  if (spec->transformCode == kArmTransformNone || spec->transformCode == kArmTransformAuto) {
    std::copy(std::begin(list), std::end(list), c.plainCandidates);
  }
  if (spec->transformCode != kArmTransformNone) {
    std::copy(std::begin(list), std::end(list), c.transformedCandidates);
  }
  c.admissible = static_cast<uint8_t>(spec->stability != 0 ? 1 : 0);
  const int32_t kinds[kIdmWeightKinds] = {kEsmSpecLevel, kEsmSpecTrend, kEsmSpecDamping};
  for (int32_t k = 0; k < kIdmWeightKinds; ++k) {
    const EsmParameter& p = spec->parameters[kinds[k]];
    const bool fix = fixWeights != 0 || spec->noEstimate != 0 || p.noEstimate != 0;
    double lower = rtIsMissing(p.lower) ? -kOpenBound : p.lower;
    double upper = rtIsMissing(p.upper) ? kOpenBound : p.upper;
    c.fixed[k] = 0;
    // A request to fix a weight takes effect only if the weight has a value; otherwise it stays
    // free within its bounds. A weight fixed at 0.3 gets the bounds 0.3 and 0.3.
    if (fix && !rtIsMissing(p.value)) {
      lower = upper = p.value;
      c.fixed[k] = 1;
    }
    c.bounds[k][0] = lower;
    c.bounds[k][1] = upper;
    // A tolerance in proportion to the range: about 2.2e-11 for the open range -100 to 100, and 0
    // for a fixed weight.
    c.bounds[k][2] = (upper - lower) * kSnapFraction;
  }
  return 0;
}

// A null or unspecified record selects the defaults. A record that fails validation changes only
// lastStatus; the previous specification and components stay in place.
int32_t idmStateSetSpec(IdmState* state, const IdmModel* spec, int32_t validate) {
  if (state == nullptr) return kIdmBadArgument;
  if (spec != nullptr && spec->specified != 0) {
    if (validate != 0) {
      if (const int32_t status = idmSpecValidate(spec); status != 0) {
        return state->lastStatus = status;
      }
    }
    state->spec = *spec;
  } else {
    idmSpecInit(&state->spec);
  }
  const IdmModel& s = state->spec;
  // These must point into the state's copy, since the components keep the pointers after the
  // caller's record may be gone.
  const EsmModel* specs[] = {&s.interval, &s.size, &s.adem};
  IdmComponent* components[] = {&state->interval, &state->size, &state->rate};
  for (int32_t i = 0; i < 3; ++i) {
    IdmComponent& c = *components[i];
    freeModel(c);
    resetEstimates(c);
    idmSetComponent(&c, s.noEstimate, specs[i]);  // an unknown model leaves no candidates
    // Has to follow resetEstimates, which sets the weights to missing.
    c.weights[kIdmLevel] = specs[i]->parameters[kEsmSpecLevel].value;
    c.weights[kIdmTrend] = specs[i]->parameters[kEsmSpecTrend].value;
    c.weights[kIdmDamping] = specs[i]->parameters[kEsmSpecDamping].value;
  }
  state->spec.specified = 1;
  return 0;
}

int32_t idmStateSetDemand(IdmState* state, DemandSeries* demand) {
  if (state == nullptr || demand == nullptr) return kIdmBadArgument;
  if (demand->demands < 1) return state->lastStatus = kIdmNoDemands;
  int64_t f = demand->fitDemands;
  int64_t h = demand->holdoutDemands;
  // Without fit demands the holdout is used for fitting: fit 0 and holdout 4 become fit 4 and
  // holdout 0.
  if (f <= 0) {
    f = h;
    h = 0;
  }
  if (f + h <= 0) return state->lastStatus = kIdmNoFitDemands;
  const int64_t t = demand->demands;
  state->demand = demand;
  state->seriesLength = demand->n;
  state->demands = t;
  state->fit = f;
  state->holdout = h;
  state->back = demand->backDemands;
  try {
    state->work.assign(t + 2, kRtMissing);
    IdmResults& r = state->results;
    for (auto* v : {&r.predicted, &r.stdError, &r.lower, &r.upper, &r.error, &r.sizeResidual}) {
      // One entry more than there are demands leaves room for the forecast after the last one.
      v->assign(t + 1, kRtMissing);
    }
  } catch (const std::bad_alloc&) {
    return state->lastStatus = kIdmNoMemory;
  }
  // Points straight into the series, so its values must not be reallocated while the state uses
  // them.
  state->results.actual = demand->rates().values.data();
  const int32_t pairs[3] = {kIdmIntervals, kIdmSizes, kIdmRates};
  IdmComponent* components[] = {&state->interval, &state->size, &state->rate};
  for (int32_t i = 0; i < 3; ++i) {
    IdmComponent& c = *components[i];
    // The transformed series of each kind sits right after its plain one, so the order of the
    // component indices matters. The plain one is the initial choice.
    c.plain = &demand->components[pairs[i]];
    c.transformed = &demand->components[pairs[i] + 1];
    c.chosen = c.plain;
    freeModel(c);
    resetEstimates(c);
    c.results.actual = c.plain->values.data();
  }
  // Clears the outcome of the previous series, so that its method and statistics can't be taken
  // for this one's.
  state->crostonStatistic = state->ademStatistic = kRtMissing;
  state->method = -1;
  state->parameterCount = 0;
  state->lastStatus = 0;
  return 0;
}
