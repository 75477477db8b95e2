// The ARIMA model object's attributes (words 3 and 4), its reset (word 2) and its symbol visit
// (word 22). Ids below 100 other than the three statistics of fit are the framework's options.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "engines/arima/arima_object.h"
#include "engines/arima/arima_status.h"
#include "engines/arima/model_texts.h"
#include "framework/model_guard.h"
#include "framework/model_options.h"
#include "framework/status_trace.h"
#include "framework/symbols.h"
#include "runtime/missing.h"

namespace {

constexpr uint32_t kSeasonalCurve = 0x100;
constexpr uint32_t kPolynomialTrendCurves = 0x407;  // linear, quadratic, cubic, inverse

int32_t trace(ModelObject* object, int32_t status, int line) {
  return moTraceStatus(object, status, kArmSourceObject, line);
}

bool lagsAtLeast(int32_t count, const LagFactor* factors, int32_t least) {
  for (int32_t f = 0; factors != nullptr && f < count; ++f) {
    for (int32_t j = 0; j < factors[f].termCount; ++j) {
      if (factors[f].lags[j] < least) return false;
    }
  }
  return true;
}

bool differencingAtLeastZero(const DifferenceList* list) {
  for (int32_t j = 0; list != nullptr && list->lags != nullptr && j < list->lagCount; ++j) {
    if (list->lags[j] < 0) return false;
  }
  return true;
}

// Attribute 105: 1 when every differencing lag is at least 0 and every factor lag at least 1.
int32_t lagsValid(const ArimaModel& model) {
  if (const ArimaDependentPart* d = model.dependent; d != nullptr) {
    if (!differencingAtLeastZero(d->differencing) ||
        !lagsAtLeast(d->arFactorCount, d->arFactors, 1) ||
        !lagsAtLeast(d->maFactorCount, d->maFactors, 1)) {
      return 0;
    }
  }
  for (int32_t i = 0; model.inputs != nullptr && i < model.inputCount; ++i) {
    const ArimaInputPart& input = model.inputs[i];
    if (!differencingAtLeastZero(input.differencing) ||
        !lagsAtLeast(input.numFactorCount, input.numFactors, 1) ||
        !lagsAtLeast(input.denFactorCount, input.denFactors, 1)) {
      return 0;
    }
  }
  return 1;
}

bool anyLagMultipleOf(int32_t count, const LagFactor* factors, int32_t season) {
  for (int32_t f = 0; factors != nullptr && f < count; ++f) {
    for (int32_t j = 0; j < factors[f].termCount; ++j) {
      if (factors[f].lags[j] % season == 0) return true;
    }
  }
  return false;
}

// Attribute 112, a word of flags: bit 0 always; bit 1 (seasonal) when the dependent is
// differenced at a multiple of the season, has seasonal dummies among its trend curves or an AR
// or MA lag at a multiple of the season; bit 5 for a polynomial trend curve; bit 2 for a LOG
// transform. The flags are set, not added: adding the seasonal flag once per reason would carry
// into the LOG bit (the airline model would read 5, seasonal off and LOG on).
int32_t seasonalityFlags(ModelObject* object, const ArimaObjectData& data) {
  ModelPrivateState* state = moState(object);
  const int32_t season = state->options.seasonLength;
  const ArimaDependentPart* dependent = data.spec->model->dependent;
  if (season <= 0 || dependent == nullptr) return 1;
  int32_t word = 1;
  if (const DifferenceList* list = dependent->differencing; list != nullptr) {
    for (int32_t j = 0; list->lags != nullptr && j < list->lagCount; ++j) {
      if (list->lags[j] % season == 0) word = 3;
    }
  }
  const uint32_t curves = data.spec->header.predefinedBits |
                          (state->symbols != nullptr ? state->symbols->trendCurves : 0u);
  if ((curves & kSeasonalCurve) != 0) word |= 2;
  if ((curves & kPolynomialTrendCurves) != 0) word |= 0x20;
  if (anyLagMultipleOf(dependent->arFactorCount, dependent->arFactors, season) ||
      anyLagMultipleOf(dependent->maFactorCount, dependent->maFactors, season)) {
    word |= 2;
  }
  if (dependent->transform.code == kArmTransformLog) word |= 4;
  return word;
}

}  // namespace

int32_t armEnsureComponents(ModelObject* object) {
  ArimaObjectData* data = armObjectData(object);
  if (data->components != nullptr) return 0;
  if (data->fittedModel == nullptr) return trace(object, kMoNotAllowed, __LINE__);
  const FitSpan span{
      0,
      std::max(data->series.length, 0),
      static_cast<int32_t>(std::clamp<int64_t>(moState(object)->options.lead, 0, INT32_MAX)),
      {0, 0}};
  ArimaComponents* components = nullptr;
  const int32_t code =
      armComponents(data->fittedModel, &data->series, span, data->options.method,
                    data->integrateComponents, data->pools.fit, data->pools.work, &components);
  data->pools.work->empty(data->pools.work);
  if (code != kArmStatusOk || components == nullptr) return trace(object, kMoNoMemory, __LINE__);
  // Nothing is predicted before the first usable position.
  const int32_t first = std::clamp(components->first, 0, components->end + components->lead);
  std::fill(components->armaSeries, components->armaSeries + first, kRtMissing);
  std::fill(components->differencingSeries, components->differencingSeries + first, kRtMissing);
  for (int32_t i = 0; i < components->inputCount; ++i) {
    std::fill(components->inputSeries[i], components->inputSeries[i] + first, kRtMissing);
  }
  data->components = components;
  return 0;
}

extern "C" int32_t armSetAttribute(ModelObject* object, int32_t id, const void* value) {
  if (id < kMoFirstEngineOption) return moSetOption(object, id, value);
  return moEngineWord(armObjectData(object), MoLockMode::kExclusive, [&](ArimaObjectData& data) {
    if (id != kArmAttributeIntegrate || value == nullptr) {
      return trace(object, kMoBadArgument, __LINE__);
    }
    std::memcpy(&data.integrateComponents, value, sizeof(int32_t));
    return 0;
  });
}

extern "C" int32_t armGetAttribute(ModelObject* object, int32_t id, void* result) {
  const bool statistic = id >= kArmAttributeFitStatistic && id <= kArmAttributeForecastStatistic;
  if (id < kMoFirstEngineOption && !statistic) return moGetOption(object, id, result);
  // The two attributes built on first request change the engine data.
  const bool builds = id == kArmAttributeComponents || id == kArmAttributeScoreState;
  const MoLockMode mode = builds ? MoLockMode::kExclusive : MoLockMode::kShared;
  return moEngineWord(armObjectData(object), mode, [&](ArimaObjectData& engine) -> int32_t {
    ArimaObjectData* data = &engine;
    if (result == nullptr) return trace(object, kMoBadArgument, __LINE__);
    const ArimaModel* model = data->model != nullptr ? data->model : data->spec->model;
    switch (id) {
      case kArmAttributeFitStatistic:
      case kArmAttributeHoldoutStatistic:
      case kArmAttributeForecastStatistic: {
        double value = kRtMissing;
        const int32_t status = armAttributeStatistic(object, id, &value);
        moSaveValue(result, value);
        return status;
      }
      case kArmAttributeModel:
        moSaveValue(result, model);
        return 0;
      case kArmAttributeForecast:
        moSaveValue(result, data->forecast);
        return 0;
      case kArmAttributeFitResult:
        moSaveValue(result, data->fitResult);
        return 0;
      case kArmAttributeFittedModel:
        moSaveValue(result, data->fittedModel);
        return 0;
      case kArmAttributeOptions:
        moSaveValue(result, &data->options);
        return 0;
      case kArmAttributeLagsValid:
        moSaveValue(result, lagsValid(*model));
        return 0;
      case kArmAttributeSeries:
        moSaveValue(result, &data->series);
        return 0;
      case kArmAttributeComponents: {
        const int32_t status = armEnsureComponents(object);
        moSaveValue(result, data->components);
        return status;
      }
      case kArmAttributeFitSpan:
        moSaveValue(result, &data->fitSpan);
        return 0;
      case kArmAttributeScoreState:
        return armScoreStateAttribute(object, result);
      case kArmAttributeSeasonality:
        moSaveValue(result, seasonalityFlags(object, *data));
        return 0;
      case kArmAttributeLabel: {
        auto* label = static_cast<ArimaModelLabel*>(result);
        armModelLabel(*data->spec->model, data->spec->seasonLength, label);
        return 0;
      }
      default:
        return trace(object, kMoBadArgument, __LINE__);
    }
  });
}

extern "C" int32_t armReset(ModelObject* object) {
  return moEngineWord(armObjectData(object), MoLockMode::kExclusive, [&](ArimaObjectData& data) {
    // The framework's reset refuses while a cursor is open; only then is the engine data cleared.
    const int32_t status = moReset(object);
    if (status != 0) return status;
    data.estimates = MoEstimateTable{};  // the rows went with the data pool
    armDropResults(object, ArimaStage::kPrepare);
    data.integrateComponents = 0;
    data.options = data.spec->options;
    return armDeclareSpecSymbols(object);
  });
}

extern "C" int32_t armForEachSymbol(ModelObject* object, MoSymbolVisitor visitor, void* argument) {
  const int32_t status =
      moEngineWord(armObjectData(object), MoLockMode::kExclusive, [&](ArimaObjectData& data) {
        const uint32_t pending = data.pendingTrendCurves;
        data.pendingTrendCurves = 0;
        return pending != 0 ? moDeclareTrendCurves(object, pending) : 0;
      });
  if (status != 0) return status;
  return moNoThrow([&] { return moForEachSymbol(object, visitor, argument); });
}
