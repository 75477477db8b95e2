// The model a smoothing object fits, as prepare resolves it: the spec's model in plain mode, or
// the model and weights that the caller's parameter specifications name; a selection request
// (BEST, BESTN, BESTS) or the AUTO transform resolved by fitting the candidates and comparing
// their statistic of fit. The resolved model and transform are written into the spec's table.
#include <algorithm>
#include <optional>
#include <string_view>

#include "engines/esm/esm_object.h"
#include "engines/esm/model_selection.h"
#include "engines/esm/object_setup.h"
#include "engines/esm/object_status.h"
#include "engines/esm/seasonality_test.h"
#include "engines/esm/selection_comparator.h"
#include "engines/esm/state_operations.h"
#include "framework/status_trace.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "runtime/wide_text.h"

namespace {

constexpr int32_t kNoParameterStatus = -1;  // run status of a missing or incomplete specification
constexpr double kSeasonalityTolerance = kRtHalfEpsilonRounded;
constexpr double kSeasonalitySignificance = 0.05;

int32_t trace(ModelObject* object, int32_t status, int line) {
  return moTraceStatus(object, status, kEsmSourceObject, line);
}

bool isRequest(int32_t model) {
  return model == kEsmBest || model == kEsmBestN || model == kEsmBestS;
}

std::u16string_view textOf(const MoCountedName& name) {
  return {name.units, static_cast<size_t>(std::clamp<int16_t>(name.length, 0, kMoNameUnits))};
}

// The model code a parameter specification names (exactly, length included); 0 for none.
int32_t modelCodeOfName(const MoCountedName& name) {
  const std::u16string_view text = textOf(name);
  for (int32_t code : {kEsmSimple, kEsmLinear, kEsmDampTrend, kEsmDouble, kEsmSeasonal,
                       kEsmAddWinters, kEsmWinters, kEsmMultSeasonal}) {
    if (text == esmModelName(code)) return code;
  }
  return 0;
}

// The value of the first specification of the component (compared without regard to case);
// missing when there is none or its value is missing.
double componentValue(const ModelPrivateState& state, std::u16string_view component) {
  for (const MoParameterSpecNode* node = state.parameterSpecs; node != nullptr; node = node->next) {
    const std::u16string_view name = textOf(node->spec.component);
    if (rtWideEqualNoCase(name.data(), static_cast<int64_t>(name.size()), component.data(),
                          static_cast<int64_t>(component.size())) != 0) {
      return node->spec.values[0];
    }
  }
  return kRtMissing;
}

// The weights of the model from the parameter specifications into the spec's values. The trend
// models become SIMPLE, LINEAR or DAMPTREND by the weights given. Gives the name of the first
// weight the model needs that the specifications do not give, an empty name when none is
// missing, and no name for a model code that takes no weights.
std::optional<std::u16string_view> readWeights(const ModelPrivateState& state, EsmModel& spec,
                                               int32_t* model) {
  EsmParameter* weights = spec.parameters;
  const double level = componentValue(state, u"LEVEL");
  const double trend = componentValue(state, u"TREND");
  const double season = componentValue(state, u"SEASON");
  const double damping = componentValue(state, u"DAMPING");
  auto given = [](double value) { return !rtIsMissing(value); };
  switch (*model) {
    case kEsmSimple:
    case kEsmLinear:
    case kEsmDampTrend:
      if (!given(level)) return u"LEVEL";
      weights[kEsmSpecLevel].value = level;
      *model = kEsmSimple;
      if (given(trend)) {
        weights[kEsmSpecTrend].value = trend;
        *model = kEsmLinear;
        if (given(damping)) {
          weights[kEsmSpecDamping].value = damping;
          *model = kEsmDampTrend;
        }
      }
      return u"";
    case kEsmDouble: {
      const double weight = componentValue(state, u"WEIGHT");
      if (!given(weight)) return u"WEIGHT";
      weights[kEsmSpecLevel].value = weight;
      return u"";
    }
    case kEsmSeasonal:
    case kEsmMultSeasonal:
      if (!given(level)) return u"LEVEL";
      if (!given(season)) return u"SEASON";
      weights[kEsmSpecLevel].value = level;
      weights[kEsmSpecSeason].value = season;
      return u"";
    case kEsmAddWinters:
    case kEsmWinters:
      if (!given(level)) return u"LEVEL";
      if (!given(trend)) return u"TREND";
      if (!given(season)) return u"SEASON";
      weights[kEsmSpecLevel].value = level;
      weights[kEsmSpecTrend].value = trend;
      weights[kEsmSpecSeason].value = season;
      return u"";
    default:
      return std::nullopt;
  }
}

// BEST as BESTS or BESTN by the seasonality test of the series, then of its first difference;
// BESTN without a test for a season below 2 or fewer than two seasons of data. A test that
// cannot decide keeps BEST.
int32_t seasonalityOfBest(HostPool* pool, const double* series, int32_t n, int32_t season) {
  if (season < 2 || n < 2 * season) return kEsmBestN;
  EsmSeasonalityResult result{};
  int32_t test = esmSeasonalityTest(pool, series, n, nullptr, 0, 1, season, kSeasonalityTolerance,
                                    kSeasonalitySignificance, &result);
  if (test == 0) {
    const int32_t firstDifference = 1;
    test = esmSeasonalityTest(pool, series, n, &firstDifference, 1, 1, season,
                              kSeasonalityTolerance, kSeasonalitySignificance, &result);
  }
  if (test == 1) return kEsmBestS;
  if (test == 0) return kEsmBestN;
  return kEsmBest;
}

// One selection over the candidates of `request` with the transform: the status (the index or a
// negative status), the chosen model and its statistic.
struct SelectionOutcome {
  int32_t status = kEsmInvalidArgument;
  int32_t model = 0;
  double statistic = kRtMissing;
};

SelectionOutcome runSelection(EsmSelection selection, int32_t request, int64_t nonMissing,
                              bool few) {
  const EsmCandidates candidates = esmCandidateModels(request, nonMissing, few);
  selection.candidates = candidates.codes;
  selection.candidateCount = candidates.count;
  double statistics[6];
  SelectionOutcome outcome;
  outcome.status = esmSelectModel(selection, statistics, nullptr);
  if (outcome.status >= 0) {
    outcome.model = candidates.codes[outcome.status];
    outcome.statistic = statistics[outcome.status];
  }
  return outcome;
}

// Resolves a selection request or the AUTO transform by fitting the candidates. Writes the
// chosen model and transform into the spec (a request that stays unresolved fails when its
// state is made). 0, or the traced -7 for BESTS without a season.
int32_t resolveBySelection(ModelObject* object, const SeriesTransform& requested) {
  ModelPrivateState* state = moState(object);
  EsmObjectData* data = esmObjectData(object);
  EsmModel& spec = data->spec->model;
  const auto n = static_cast<int32_t>(data->usedCount);
  const double* series = data->dependent + data->first;
  const int32_t season = state->options.seasonLength;
  const int32_t holdout = static_cast<int32_t>(std::clamp<int64_t>(state->options.heldOut, 0, n));

  SeriesTransform transform = requested;
  if (transform.code == kArmTransformLogit && holdout > 0 && holdout < n) {
    armLogitScale(series, n - holdout, &transform.parameter);
  }
  int32_t request = spec.modelCode;
  if (request == kEsmBest) request = seasonalityOfBest(data->pools.prepare, series, n, season);
  if (request == kEsmBestS && season < 2) {
    esmNoteEngineCode(object, kEsmCodeNotAllowed);
    return trace(object, kMoDataUnusable, __LINE__);
  }

  EsmSelection selection;
  selection.pool = data->pools.prepare;
  selection.series = series;
  selection.count = n;
  selection.lead = static_cast<int32_t>(std::clamp<int64_t>(data->leadCount, 0, INT32_MAX));
  selection.interval = &state->options.interval;
  selection.startDate = data->startDate;
  selection.seasonLength = season;
  selection.selectionCode = spec.selectionCode;
  selection.holdout = holdout;
  selection.normalWeights = data->normalWeights;
  const bool automatic = requested.code == kArmTransformAuto;
  selection.transform = SeriesTransform{automatic ? kArmTransformNone : transform.code,
                                        transform.parameter, transform.option};
  const int64_t nonMissing = state->dependent->main.summary.nonmissing;
  const bool few = nonMissing < state->options.secondMinimum;
  const SelectionOutcome plain = runSelection(selection, request, nonMissing, few);

  int32_t model = plain.status >= 0 ? plain.model : request;
  int32_t transformCode = selection.transform.code;
  if (automatic) {
    selection.transform.code = kArmTransformLog;
    const SelectionOutcome logged = runSelection(selection, request, nonMissing, few);
    transformCode = kArmTransformNone;
    if (plain.status == kEsmInvalidArgument || logged.status == kEsmInvalidArgument) {
      model = request;  // unresolved
    } else if (plain.status >= 0 && logged.status >= 0) {
      if (esmBetterCandidate(plain.statistic, logged.statistic, spec.selectionCode) > 0) {
        model = logged.model;
        transformCode = kArmTransformLog;
      }
    } else if (logged.status >= 0) {
      model = logged.model;
      transformCode = kArmTransformLog;
    }
  }
  spec.modelCode = model;
  spec.transformCode = transformCode;
  return 0;
}

}  // namespace

int32_t esmResolveModel(ModelObject* object, const SeriesTransform& requested) {
  ModelPrivateState* state = moState(object);
  EsmObjectData* data = esmObjectData(object);
  EsmModel& spec = data->spec->model;
  const bool resolveTransform = requested.code == kArmTransformAuto;
  if (state->runMode == kEsmRunEstimate) {
    if (isRequest(spec.modelCode) || resolveTransform) return resolveBySelection(object, requested);
    return 0;
  }

  // Parameter mode: the first specification names the transform and, for a request, the model.
  const MoParameterSpecNode* first = state->parameterSpecs;
  if (first == nullptr) {
    state->options.runStatus = kNoParameterStatus;
    return trace(object, kMoInvalidParameter, __LINE__);
  }
  spec.transformCode = esmTransformCode(first->spec.transform.units,
                                        std::clamp<int16_t>(first->spec.transform.length, 0, 32));
  bool resolved = false;
  if (isRequest(spec.modelCode)) {
    const int32_t named = modelCodeOfName(first->spec.componentModel);
    if (named != 0) {
      spec.modelCode = named;
    } else {
      const int32_t status = resolveBySelection(object, requested);
      if (status != 0) return status;
      resolved = true;
    }
  }
  int32_t model = spec.modelCode;
  const std::optional<std::u16string_view> missing = readWeights(*state, spec, &model);
  if (!missing) {
    state->options.runStatus = kNoParameterStatus;
    return trace(object, kMoInvalidParameter, __LINE__);
  }
  if (!missing->empty()) {
    state->options.runStatus = kNoParameterStatus;
    return moRefuseGivenParameter(object, MoParameterRefusal::kMissing, *missing,
                                  esmModelName(spec.modelCode));
  }
  spec.modelCode = model;
  if (!resolved && resolveTransform) return resolveBySelection(object, requested);
  return 0;
}
