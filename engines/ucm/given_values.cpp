// Given parameter values of a UCM model object (word 17): a caller names a component and one of
// its parameters with a value, under the names of the parameter table (IRREGULAR, LEVEL, SLOPE,
// AUTOREG, DEPLAG with the term's lag, SEASON or SEASON_i, BLOCKSEASON or BLOCKSEASON_i, CYCLE
// or CYCLE_i). Prepare collects one value for every parameter of the model and applies them to
// its copy of the description: held fixed with run mode bit 0, else as start values.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "engines/ucm/ucm_object.h"
#include "framework/model_guard.h"
#include "framework/model_operations.h"
#include "framework/status_trace.h"
#include "runtime/missing.h"
#include "runtime/wide_text.h"

namespace {

std::u16string_view textOf(const MoCountedName& name) {
  const int64_t length = std::clamp<int64_t>(name.length, 0, kMoNameUnits);
  return {name.units, static_cast<size_t>(rtWideTrimLen(name.units, length, kMoTrimBlanks))};
}

bool same(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && rtWideEqualNoCase(a.data(), static_cast<int64_t>(a.size()),
                                                   b.data(), static_cast<int64_t>(b.size()));
}

// What a value may be.
enum class Range { kVariance, kDamping, kAutoregDamping, kPeriod, kCoefficient };

bool admissible(Range range, double value) {
  if (rtIsMissing(value) || !std::isfinite(value)) return false;
  switch (range) {
    case Range::kVariance:
      return value >= 0.0;
    case Range::kDamping:
      return value >= 0.0 && value <= 1.0;
    case Range::kAutoregDamping:
      return std::fabs(value) < 1.0;
    case Range::kPeriod:
      return value > 2.0;
    case Range::kCoefficient:
      return true;
  }
  return false;
}

class GivenValues {
 public:
  explicit GivenValues(const ModelPrivateState* state) : state_(state) {}

  // The value of the first entry with that component (and parameter, unless empty), lag and
  // second index 0 unless said; false when there is none or it is out of range, and then
  // `refused()` says which and why.
  bool find(std::u16string_view component, std::u16string_view parameter, Range range,
            double* value, int32_t lag = 0) const {
    for (const MoParameterSpecNode* node = state_->parameterSpecs; node != nullptr;
         node = node->next) {
      const ParameterSpec& spec = node->spec;
      if (!same(textOf(spec.component), component) || spec.lag != lag || spec.shift != 0) continue;
      if (!parameter.empty() && !same(textOf(spec.parameter), parameter)) continue;
      *value = spec.values[0];
      if (admissible(range, *value)) return true;
      refuse(MoParameterRefusal::kOutOfRange, component, parameter, range, lag);
      return false;
    }
    refuse(MoParameterRefusal::kMissing, component, parameter, range, lag);
    return false;
  }

  MoParameterRefusal refusal() const { return refusal_; }
  // "COMPONENT PARAMETER", with the lag of a DEPLAG term.
  const std::u16string& refused() const { return refused_; }

 private:
  void refuse(MoParameterRefusal refusal, std::u16string_view component,
              std::u16string_view parameter, Range range, int32_t lag) const {
    refusal_ = refusal;
    refused_.assign(component);
    // A variance looked up by its component alone is named as the parameter table names it.
    if (parameter.empty() && range == Range::kVariance) parameter = u"ERROR VARIANCE";
    if (!parameter.empty()) refused_.append(u" ").append(parameter);
    if (lag != 0) {
      refused_ += u" (lag ";
      for (char c : std::to_string(lag)) refused_ += static_cast<char16_t>(c);
      refused_ += u')';
    }
  }

  const ModelPrivateState* state_;
  mutable MoParameterRefusal refusal_ = MoParameterRefusal::kMissing;
  mutable std::u16string refused_;
};

// noest becomes `fixed` where the spec left the value free; the value counts as given.
void hold(uint8_t& noest, uint8_t fixed) {
  if (noest == 0) noest = fixed;
}

bool nameAndApply(const GivenValues& given, uv_ucm& u, uint8_t fixed) {
  constexpr std::u16string_view kVariance = u"ERROR VARIANCE";
  double v = 0.0;
  auto variance = [&](double& target, uint8_t& noest, uint8_t& set, uint8_t& init,
                      std::u16string_view component, std::u16string_view parameter) {
    if (!given.find(component, parameter, Range::kVariance, &v)) return false;
    target = v;
    hold(noest, fixed);
    set = 1;
    init = 0;
    return true;
  };
  if (u.irregPresent && !variance(u.Irregular.variance, u.Irregular.noest, u.Irregular.set,
                                  u.Irregular.init_parm, u"IRREGULAR", {}))
    return false;
  if (u.levelPresent &&
      !variance(u.Level.variance, u.Level.noest, u.Level.set, u.Level.init_parm, u"LEVEL", {}))
    return false;
  if (u.slopePresent &&
      !variance(u.Slope.variance, u.Slope.noest, u.Slope.set, u.Slope.init_parm, u"SLOPE", {}))
    return false;
  if (u.autoregPresent) {
    UvAutoreg& ar = u.Autoreg;
    double rho = 0.0, var = 0.0;
    if (!given.find(u"AUTOREG", u"DAMPING FACTOR", Range::kAutoregDamping, &rho) ||
        !given.find(u"AUTOREG", kVariance, Range::kVariance, &var))
      return false;
    ar.rho = rho;
    ar.variance = var;
    hold(ar.noest_rho, fixed);
    hold(ar.noest_variance, fixed);
    ar.set_rho = ar.set_variance = 1;
    ar.init_parm = 0;
  }
  if (u.deplagsPresent && u.Deplags.filt != nullptr) {
    // Every term first: nothing is written unless the whole filter set is given.
    std::vector<double> coefficients;
    for (int32_t f = 0; f < u.Deplags.nfactor; ++f) {
      const UvFilter& filter = u.Deplags.filt[f];
      for (int32_t k = 0; k < filter.termCount; ++k) {
        if (!given.find(u"DEPLAG", {}, Range::kCoefficient, &v, filter.lags[k])) return false;
        coefficients.push_back(v);
      }
    }
    size_t next = 0;
    for (int32_t f = 0; f < u.Deplags.nfactor; ++f)
      for (int32_t k = 0; k < u.Deplags.filt[f].termCount; ++k)
        u.Deplags.filt[f].coefficients[k] = coefficients[next++];
    hold(u.Deplags.noest, fixed);
    u.Deplags.init_parm = 0;
  }
  for (int32_t i = 0; u.Season != nullptr && i < u.nseason; ++i) {
    UvSeason& s = u.Season[i];
    if (!variance(s.variance, s.noest, s.set, s.init_parm,
                  ucmMemberName(u"SEASON", u.nseason + u.ntrseason, i), {}))
      return false;
  }
  for (int32_t i = 0; u.BlockSeason != nullptr && i < u.nbseason; ++i) {
    UvBlockSeason& s = u.BlockSeason[i];
    if (!variance(s.variance, s.noest, s.set, s.init_parm,
                  ucmMemberName(u"BLOCKSEASON", u.nbseason, i), kVariance))
      return false;
  }
  for (int32_t i = 0; u.Cycle != nullptr && i < u.ncycle; ++i) {
    UvCycle& c = u.Cycle[i];
    const std::u16string name = ucmMemberName(u"CYCLE", u.ncycle, i);
    double rho = 0.0, period = 0.0, var = 0.0;
    if (!given.find(name, u"DAMPING FACTOR", Range::kDamping, &rho) ||
        !given.find(name, u"PERIOD", Range::kPeriod, &period) ||
        !given.find(name, kVariance, Range::kVariance, &var))
      return false;
    c.rho = rho;
    c.lambda = 2.0 * std::numbers::pi / period;
    c.variance = var;
    hold(c.noest_rho, fixed);
    hold(c.noest_period, fixed);
    hold(c.noest_variance, fixed);
    c.set_rho = c.set_period = c.set_variance = 1;
    c.init_parm = 0;
  }
  return true;
}

}  // namespace

std::u16string ucmMemberName(std::u16string_view base, int32_t members, int32_t index) {
  std::u16string name(base);
  if (members <= 1) return name;
  name += u'_';
  for (char c : std::to_string(index + 1)) name += static_cast<char16_t>(c);
  return name;
}

extern "C" int32_t ucmSetValues(ModelObject* object, const ParameterSpec* spec) {
  return moNoThrow([&]() -> int32_t {
    if (ucmObjectData(object) == nullptr || spec == nullptr) return kMoBadArgument;
    // Whether the value suits its parameter is known only against the model prepare builds.
    if (rtIsMissing(spec->values[0]) || !std::isfinite(spec->values[0]))
      return moTraceStatus(object, kMoInvalidParameter, kUcmSourceObject, __LINE__);
    return moAddParameterSpecUpTo(object, spec, -1);
  });
}

int32_t ucmNameParameters(ModelObject* object, UcmDescription& description) {
  ModelPrivateState* state = moState(object);
  const uint8_t fixed = (state->runMode & kUcmRunFixedParameters) != 0 ? 1 : 0;
  // The values go into a copy first: a model that misses one keeps its description as it was.
  UcmDescription* copy = nullptr;
  UcmObjectData* data = ucmObjectData(object);
  if (ucmSpecToEngine(data->pools.prepare, &description, -1, nullptr, &copy) != 0)
    return moTraceStatus(object, kMoNoMemory, kUcmSourceObject, __LINE__);
  const GivenValues given(state);
  if (!nameAndApply(given, copy->ucm, fixed))
    return moRefuseGivenParameter(object, given.refusal(), given.refused(), u"UCM");
  description = *copy;
  return 0;
}
