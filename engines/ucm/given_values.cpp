// Given parameter values of a UCM model object (word 17): a caller names a component and one of
// its parameters with a value. Each value is checked against what its kind allows (variances
// not negative, a cycle's damping in [0, 1] and its period above 2, an autoregressive damping
// inside (-1, 1); autoregressive coefficients may be negative) and refused with -15 otherwise.
// Prepare applies the values to its copy of the description: as start values, or, with run
// mode bit 1, as fixed values that the fit does not estimate.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

#include "engines/ucm/ucm_object.h"
#include "framework/model_guard.h"
#include "framework/model_operations.h"
#include "framework/status_trace.h"
#include "runtime/missing.h"
#include "runtime/wide_text.h"

namespace {

enum class Target { kNone, kIrregular, kLevel, kSlope, kSeason, kCycle, kAutoreg };
enum class Parameter { kNone, kVariance, kDamping, kPeriod };

std::u16string_view textOf(const MoCountedName& name) {
  const int64_t length = std::clamp<int64_t>(name.length, 0, kMoNameUnits);
  return {name.units, static_cast<size_t>(moWideTrimLen(name.units, length, kMoTrimBlanks))};
}

bool same(std::u16string_view a, std::u16string_view b) {
  return rtWideEqualNoCase(a.data(), static_cast<int64_t>(a.size()), b.data(),
                           static_cast<int64_t>(b.size()));
}

Target targetOf(std::u16string_view component) {
  if (same(component, u"IRREGULAR")) return Target::kIrregular;
  if (same(component, u"LEVEL")) return Target::kLevel;
  if (same(component, u"SLOPE")) return Target::kSlope;
  if (same(component, u"SEASON")) return Target::kSeason;
  if (same(component, u"CYCLE")) return Target::kCycle;
  if (same(component, u"AUTOREG")) return Target::kAutoreg;
  return Target::kNone;
}

Parameter parameterOf(std::u16string_view parameter) {
  if (parameter.empty() || same(parameter, u"ERROR VARIANCE") || same(parameter, u"VARIANCE"))
    return Parameter::kVariance;
  if (same(parameter, u"DAMPING FACTOR") || same(parameter, u"DAMPING"))
    return Parameter::kDamping;
  if (same(parameter, u"PERIOD")) return Parameter::kPeriod;
  return Parameter::kNone;
}

// Whether the value may stand for that parameter of that kind.
bool admissible(Target target, Parameter parameter, double value) {
  if (rtIsMissing(value) || !std::isfinite(value)) return false;
  switch (parameter) {
    case Parameter::kVariance:
      return value >= 0.0;
    case Parameter::kDamping:
      if (target == Target::kCycle) return value >= 0.0 && value <= 1.0;
      return target == Target::kAutoreg && std::fabs(value) < 1.0;
    case Parameter::kPeriod:
      return target == Target::kCycle && value > 2.0;
    default:
      return false;
  }
}

// Applies one value to the description; false when it names a component the model lacks.
bool apply(uv_ucm& u, Target target, Parameter parameter, int32_t factor, double value,
           uint8_t fixed) {
  const int32_t index = std::max(factor, 1) - 1;
  auto walk = [&](UvWalk& w) {
    w.variance = value;
    w.set = 1;
    w.noest = fixed;
  };
  switch (target) {
    case Target::kIrregular:
      if (!u.irregPresent) return false;
      u.Irregular.variance = value;
      u.Irregular.set = 1;
      u.Irregular.noest = fixed;
      return true;
    case Target::kLevel:
      if (!u.levelPresent) return false;
      walk(u.Level);
      return true;
    case Target::kSlope:
      if (!u.slopePresent) return false;
      walk(u.Slope);
      return true;
    case Target::kSeason:
      if (index >= u.nseason) return false;
      u.Season[index].variance = value;
      u.Season[index].set = 1;
      u.Season[index].noest = fixed;
      return true;
    case Target::kAutoreg:
      if (!u.autoregPresent) return false;
      if (parameter == Parameter::kDamping) {
        u.Autoreg.rho = value;
        u.Autoreg.set_rho = 1;
        u.Autoreg.noest_rho = fixed;
      } else {
        u.Autoreg.variance = value;
        u.Autoreg.set_variance = 1;
        u.Autoreg.noest_variance = fixed;
      }
      return true;
    case Target::kCycle: {
      if (index >= u.ncycle) return false;
      UvCycle& c = u.Cycle[index];
      if (parameter == Parameter::kDamping) {
        c.rho = value;
        c.set_rho = 1;
        c.noest_rho = fixed;
      } else if (parameter == Parameter::kPeriod) {
        c.lambda = 2.0 * std::numbers::pi / value;
        c.set_period = 1;
        c.noest_period = fixed;
      } else {
        c.variance = value;
        c.set_variance = 1;
        c.noest_variance = fixed;
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

extern "C" int32_t ucmSetValues(ModelObject* object, const ParameterSpec* spec) {
  return moNoThrow([&]() -> int32_t {
    if (ucmObjectData(object) == nullptr || spec == nullptr) return kMoBadArgument;
    const Target target = targetOf(textOf(spec->component));
    const Parameter parameter = parameterOf(textOf(spec->parameter));
    if (target == Target::kNone || parameter == Parameter::kNone ||
        !admissible(target, parameter, spec->values[0]))
      return moTraceStatus(object, kMoInvalidParameter, kUcmSourceObject, __LINE__);
    return moAddParameterSpecUpTo(object, spec, -1);
  });
}

int32_t ucmApplyGivenValues(ModelObject* object, uv_ucm& description) {
  ModelPrivateState* state = moState(object);
  if (state->runMode == 0) return 0;
  const uint8_t fixed = (state->runMode & 1) != 0 ? 1 : 0;
  for (const MoParameterSpecNode* node = state->parameterSpecs; node != nullptr;
       node = node->next) {
    const ParameterSpec& spec = node->spec;
    if (!apply(description, targetOf(textOf(spec.component)),
               parameterOf(textOf(spec.parameter)), spec.factor, spec.values[0], fixed))
      return moTraceStatus(object, kMoInvalidParameter, kUcmSourceObject, __LINE__);
  }
  return 0;
}
