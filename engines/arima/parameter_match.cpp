// Fixed parameter values: each coefficient of the estimation model takes the value of the first
// parameter specification of the caller that names its series and parameter and sits at its
// place (factor, lag, shift). A coefficient without one, or a model left incomplete, restores
// every value and flag the match changed.
#include <algorithm>
#include <string_view>
#include <vector>

#include "engines/arima/arima_object.h"
#include "engines/arima/arima_status.h"
#include "engines/arima/iterative_fit.h"
#include "engines/arima/object_status.h"
#include "framework/spec_binding.h"
#include "framework/status_trace.h"
#include "framework/symbols.h"
#include "framework/variable_store.h"
#include "runtime/missing.h"
#include "runtime/wide_text.h"

namespace {

constexpr uint32_t kSeasonalCurve = 0x100;  // a seasonal-dummy symbol: named by its variable

// One coefficient to match: where it lives in the model and the keys that find its value.
struct Coefficient {
  double* place;
  std::u16string_view parameter;
  std::u16string_view series;
  int32_t factor;
  int32_t lag;
  int32_t shift;
  bool required;  // the mean alone may stay as it is
};

std::u16string_view trimmed(const MoCountedName& name) {
  const auto length = std::clamp<int64_t>(name.length, 0, kMoNameUnits);
  return {name.units, static_cast<size_t>(rtWideTrimLen(name.units, length, kMoTrimBlanks))};
}

bool sameName(std::u16string_view a, std::u16string_view b) {
  return rtWideEqualNoCase(a.data(), static_cast<int64_t>(a.size()), b.data(),
                           static_cast<int64_t>(b.size())) != 0;
}

const ParameterSpec* findSpec(const ModelPrivateState* state, const Coefficient& c) {
  for (const MoParameterSpecNode* node = state->parameterSpecs; node != nullptr;
       node = node->next) {
    const ParameterSpec& spec = node->spec;
    if (spec.factor == c.factor && spec.lag == c.lag && spec.shift == c.shift &&
        sameName(trimmed(spec.parameter), c.parameter) &&
        sameName(trimmed(spec.variable), c.series)) {
      return &spec;
    }
  }
  return nullptr;
}

void addFactorTerms(std::vector<Coefficient>& list, std::u16string_view parameter,
                    std::u16string_view series, int32_t shift, int32_t count, LagFactor* factors) {
  for (int32_t f = 0; factors != nullptr && f < count; ++f) {
    for (int32_t j = 0; j < factors[f].termCount; ++j) {
      list.push_back(
          {&factors[f].coefficients[j], parameter, series, f + 1, factors[f].lags[j], shift, true});
    }
  }
}

bool anyPresent(int32_t count, const LagFactor* factors) {
  for (int32_t f = 0; factors != nullptr && f < count; ++f) {
    for (int32_t j = 0; j < factors[f].termCount; ++j) {
      if (!rtIsMissing(factors[f].coefficients[j])) return true;
    }
  }
  return false;
}

// The given flags of the model from its values, after a restore.
void recomputeGivenFlags(ArimaModel& model) {
  ArimaDependentPart& d = *model.dependent;
  d.muGiven = rtIsMissing(d.mu) ? 0 : 1;
  d.arGiven = anyPresent(d.arFactorCount, d.arFactors) ? 1 : 0;
  d.maGiven = anyPresent(d.maFactorCount, d.maFactors) ? 1 : 0;
  for (int32_t i = 0; i < model.inputCount; ++i) {
    ArimaInputPart& input = model.inputs[i];
    input.flags[1] = rtIsMissing(input.scale) ? 0 : 1;
    input.flags[2] = anyPresent(input.numFactorCount, input.numFactors) ? 1 : 0;
    input.flags[3] = anyPresent(input.denFactorCount, input.denFactors) ? 1 : 0;
    input.flags[0] = input.flags[1] && input.flags[2] && input.flags[3] ? 1 : 0;
  }
}

// The name an input's parameters are given under: its variable's, or its symbol's own name for
// a trend-curve symbol other than the seasonal dummies.
std::u16string_view inputName(const MoVariableTableRow& row) {
  const bool bySymbol = row.curveBit != 0 && (row.curveBit & kSeasonalCurve) == 0;
  return trimmed(bySymbol ? *row.symbolName : *row.variableName);
}

}  // namespace

int32_t armMatchParameters(ModelObject* object, int32_t* code) {
  ModelPrivateState* state = moState(object);
  ArimaObjectData* data = armObjectData(object);
  ArimaModel& model = *data->model;
  ArimaDependentPart& dependent = *model.dependent;
  *code = 0;
  if (armParameterCount(&dependent, model.inputCount, model.inputs) == 0) return 0;

  const std::u16string_view dependentName = trimmed(*state->variableTable[0].variableName);
  std::vector<Coefficient> list;
  list.push_back({&dependent.mu, u"CONSTANT", dependentName, 0, 0, 0, false});
  addFactorTerms(list, u"AR", dependentName, 0, dependent.arFactorCount, dependent.arFactors);
  addFactorTerms(list, u"MA", dependentName, 0, dependent.maFactorCount, dependent.maFactors);
  for (int32_t i = 0; i < model.inputCount; ++i) {
    ArimaInputPart& input = model.inputs[i];
    const std::u16string_view name = inputName(state->variableTable[i + 1]);
    const int32_t shift = input.differencing != nullptr ? input.differencing->delay : 0;
    list.push_back({&input.scale, u"SCALE", name, 0, 0, shift, true});
    addFactorTerms(list, u"NUM", name, shift, input.numFactorCount, input.numFactors);
    addFactorTerms(list, u"DEN", name, shift, input.denFactorCount, input.denFactors);
  }

  // Everything the match may change, to restore it on failure.
  std::vector<double> saved;
  for (const Coefficient& c : list) saved.push_back(*c.place);
  const double savedVariance = dependent.errorVariance;
  dependent.parmSet = 1;

  int32_t failure = 0;
  for (const Coefficient& c : list) {
    const ParameterSpec* spec = findSpec(state, c);
    if (spec == nullptr) {
      if (c.required) {
        failure = kArmCodeFixedUnmatched;
        break;
      }
      continue;
    }
    *c.place = spec->values[0];
  }
  if (failure == 0) {
    recomputeGivenFlags(model);
    for (int32_t i = 0; i < model.inputCount; ++i) model.inputs[i].flags[0] = 1;
    if (armModelComplete(model)) return 0;
    failure = kArmCodeFixedIncomplete;
  }
  dependent.parmSet = 0;
  dependent.errorVariance = savedVariance;
  for (size_t j = 0; j < list.size(); ++j) *list[j].place = saved[j];
  recomputeGivenFlags(model);
  *code = failure;
  return moTraceStatus(object, kMoDataUnusable, kArmSourceObject, __LINE__);
}
