// Default and user priors. The default bounds keep scales positive and correlations inside
// (-1, 1); the PRIOR statements may narrow them but not leave those ranges.
#include "procs/limdep/bayes/priors.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/likelihood/model_evaluation.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/statements/procedure_grammar.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "runtime/missing.h"

namespace limdep {
namespace {

namespace ps = pos::priorslot;

constexpr double kHuge = 1e15;
// Scales must stay strictly positive, so this stands in for zero as their lowest bound.
constexpr double kScaleFloor = 1e-11;
// Keeps correlations strictly inside (-1, 1); at either end 1 - rho * rho would be zero.
constexpr double kRhoLimit = 0.99999999999;

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

void setPrior(::PriorRecord& p, int32_t code, double h1, double h2, double lower,
              double upperBound) {
  p.code = code;
  p.hyper1 = h1;
  p.hyper2 = h2;
  p.lower = lower;
  p.upper = upperBound;
}

// The dot is part of the prefix, so "_Limit2.y" matches but "_Limit20" does not.
bool isLimit2(const std::string& name) {
  return name == "_Limit2" || name.rfind("_Limit2.", 0) == 0;
}

// The kind's default prior; kinds without one (Box-Cox powers) keep code 0.
void kindDefault(const ParameterRecord& parameter, ::PriorRecord& p) {
  const std::string name = parameter.name();
  switch (parameter.kind) {
    case kParamRegression:
    case kParamLimit:
    case kParamHetero:
      bayDistributionDefaults(kPriorNormal, p);
      break;
    case kParamScale:
      bayDistributionDefaults(kPriorInverseGamma, p);
      break;
    case kParamCorrelation:
      // A uniform prior is described by its bounds alone, so both hyperparameters are missing.
      setPrior(p, kPriorUniform, kRtMissing, kRtMissing, -kRhoLimit, kRhoLimit);
      break;
    case kParamFrontier:
      // A frontier parameter whose second letter is M gets the normal default and may be negative.
      // The others get the inverse gamma, whose bounds keep them positive.
      bayDistributionDefaults(name.size() > 1 && name[1] == 'M' ? kPriorNormal : kPriorInverseGamma,
                              p);
      break;
    default:
      break;
  }
}

// The equation's first threshold is fixed at 0 when _Limit1 is not estimated, so the next one
// is positive.
bool equationHasLimit1(const EquationRecord& equation) {
  for (int32_t k = 0; k < equation.limitParameters.count; ++k) {
    const std::string name = ldvParameterAt(equation.limitParameters, k)->name();
    if (name == "_Limit1" || name.rfind("_Limit1.", 0) == 0) return true;
  }
  return false;
}

// Data-scaled normal priors of the heteroscedasticity coefficients, by the link and whether the
// variance function has a constant.
void heteroPriors(ProcedureContext& context, const PriorInputs& in,
                  std::vector<::PriorRecord>& priors, const std::vector<int32_t>& recordIndex) {
  for (const EquationRecord& equation : in.setup->equations) {
    // d counts the equation's heteroscedasticity coefficients, leaving out other entries of its
    // scale list.
    int32_t d = 0;
    for (int32_t k = 0; k < equation.scaleParameters.count; ++k)
      d += ldvParameterAt(equation.scaleParameters, k)->kind == kParamHetero ? 1 : 0;
    if (d == 0) continue;
    for (int32_t k = 0; k < equation.scaleParameters.count; ++k) {
      const ParameterRecord* parameter = ldvParameterAt(equation.scaleParameters, k);
      if (parameter->kind != kParamHetero || !in.columnMean) continue;
      // The parameter is looked up by address, because its position in the setup's list is what
      // leads to its prior record.
      const auto found = std::find(in.setup->parameters.items,
                                   in.setup->parameters.items + in.setup->parameters.count,
                                   static_cast<const void*>(parameter));
      const auto index = found - in.setup->parameters.items;
      if (index >= in.setup->parameters.count) continue;
      ::PriorRecord& p = priors[static_cast<size_t>(recordIndex[static_cast<size_t>(index)])];
      const double z = in.columnMean(*parameter);
      // Dividing by m and v shares the target among the d terms. With a column mean of 2 and d =
      // 3, m is 6 and v is 12; the default link without a constant then gives mean 1/6 and
      // variance 1/12. At the column mean each term contributes 2/6 = 1/3 to the mean and 4/12 =
      // 1/3 to the variance, so three such terms add up to 1 and 1.
      const double m = z * d, v = z * m;
      // A column whose mean is zero gives no scale: the coefficient keeps the wide default.
      if (!(std::isfinite(m) && m != 0 && std::isfinite(v) && v != 0)) {
        ldvMessage(context, kProcNote, kLdvMessageSet, kMsgPriorZeroMeanHetero,
                   {parameter->name()});
        continue;
      }
      double mean = 0, variance = 1;
      const bool constant = equation.heteroConstant;
      switch (equation.heteroLink) {
        case 1:
          mean = constant ? -9.22029070282935 / m : -0.6931471805599453 / m;
          variance = constant ? 4.615120516841259 / v : 0.6931471805599453 / v;
          break;
        case 2:
          mean = constant ? 0.2530439534435242 / m : 0.8408964152537145 / m;
          variance = constant ? 0.6459687576256715 / v : 0.2928932188134524 / v;
          break;
        default:
          mean = constant ? 0 : 1 / m;
          variance = 1 / v;
          break;
      }
      // Only the hyperparameters change; the normal distribution and the wide bounds set by
      // kindDefault remain.
      p.hyper1 = mean;
      p.hyper2 = std::abs(variance);
    }
  }
}

// Null stands for an option that was not given, which lets applyPrior keep the distribution's
// default for it.
const ProcValue* slotOf(const ProcStatement* s, int16_t k) {
  if (s == nullptr) return nullptr;
  const ProcValue& value = s->values[k];
  return value.present != 0 ? &value : nullptr;
}

// A PRIOR statement reduced to its distribution and the options given. The pointers refer into the
// statement's own values, so it must outlive this record.
struct StatementPrior {
  int32_t code = 0;
  const ProcValue *h1 = nullptr, *h2 = nullptr, *lower = nullptr, *upperBound = nullptr;
};

// The same two hyperparameters are fed by different options: mean and variance for the normal, two
// shapes for the beta, location and degrees of freedom for t, shape and scale for the gammas. The
// uniform takes neither; the bounds are read for all of them.
StatementPrior readStatement(const limdep::PriorRecord& statement) {
  StatementPrior sp;
  sp.code = statement.distribution;
  const ProcStatement* s = statement.statement;
  switch (sp.code) {
    case kPriorNormal:
      sp.h1 = slotOf(s, ps::kMean), sp.h2 = slotOf(s, ps::kVar);
      break;
    case kPriorBeta:
      sp.h1 = slotOf(s, ps::kShape1), sp.h2 = slotOf(s, ps::kShape2);
      break;
    case kPriorT:
      sp.h1 = slotOf(s, ps::kLocation), sp.h2 = slotOf(s, ps::kDf);
      break;
    case kPriorUniform:
      break;
    default:
      sp.h1 = slotOf(s, ps::kShape), sp.h2 = slotOf(s, ps::kScale);
      break;
  }
  sp.lower = slotOf(s, ps::kMin);
  sp.upperBound = slotOf(s, ps::kMax);
  return sp;
}

std::string number(double v) { return ldvNumberText(v); }

// One PRIOR statement applied to one parameter. 0, or 1 after a message that ends the run.
int32_t applyPrior(ProcedureContext& context, const ModelSetup& setup, const StatementPrior& sp,
                   int32_t index, std::vector<::PriorRecord>& priors) {
  const ParameterRecord& parameter = *setup.parameterAt(index);
  ::PriorRecord& p = priors[static_cast<size_t>(index)];
  const std::string name = parameter.name();
  auto stop = [&](int32_t number, std::vector<std::string> args) {
    ldvMessage(context, kProcError, kLdvMessageSet, number, args);
    return 1;
  };
  // The record restarts from the distribution's defaults, so a statement replaces the whole
  // earlier prior, data-scaled hyperparameters included. Of two statements naming the same
  // parameter, the later one wins.
  bayDistributionDefaults(sp.code, p);
  if (sp.h1 != nullptr) p.hyper1 = sp.h1->number;
  if (sp.h2 != nullptr) p.hyper2 = sp.h2->number;
  if (sp.lower != nullptr) {
    const double v = sp.lower->number;
    // A negative MIN is raised quietly for the gammas: MIN=-1 becomes 0 for the gamma and 1e-11
    // for the inverse gamma. Other distributions keep it as given.
    p.lower = sp.code == kPriorGamma                   ? std::max(0.0, v)
              : sp.code == kPriorInverseGamma && v < 0 ? kScaleFloor
                                                       : v;
  }
  if (sp.upperBound != nullptr) p.upper = sp.upperBound->number;
  // Equal bounds are refused as well, and so is a NaN, since the comparison is negated.
  if (!(p.lower < p.upper))
    return stop(kMsgSettingsExclusive, {"MIN=" + number(p.lower) + " and MAX=" + number(p.upper) +
                                        " of the prior of " + name});
  const bool mu = parameter.kind == kParamFrontier && name.size() > 1 && name[1] == 'M';
  // These parameters must be positive whatever distribution was chosen. A normal prior without MIN
  // starts from -1e15, so its lower bound is raised to 1e-11 with a note, whereas an upper bound
  // of zero or less leaves no room and ends the run.
  if (parameter.kind == kParamScale || (parameter.kind == kParamFrontier && !mu)) {
    if (p.upper <= 0) return stop(kMsgPriorScaleUpper, {name});
    if (p.lower < kScaleFloor) {
      p.lower = kScaleFloor;
      ldvMessage(context, kProcNote, kLdvMessageSet, kMsgPriorScaleLower,
                 {name, number(kScaleFloor)});
    }
  } else if (parameter.kind == kParamCorrelation) {
    // Bounds outside the allowed range are narrowed with a note instead of stopping the run:
    // MIN=-2 becomes -0.99999999999.
    if (p.lower < -kRhoLimit) {
      p.lower = -kRhoLimit;
      ldvMessage(context, kProcNote, kLdvMessageSet, kMsgPriorRhoLower, {name});
    }
    if (p.upper > kRhoLimit) {
      p.upper = kRhoLimit;
      ldvMessage(context, kProcNote, kLdvMessageSet, kMsgPriorRhoUpper, {name});
    }
  } else if (parameter.kind == kParamLimit && parameter.equationIndex >= 0 &&
             static_cast<size_t>(parameter.equationIndex) < setup.equations.size()) {
    const EquationRecord& equation = setup.equations[static_cast<size_t>(parameter.equationIndex)];
    // A threshold that directly follows another in the parameter list must be able to exceed it.
    // If the previous one has MIN=3, MAX=2 here leaves no ordered pair and ends the run.
    if (index > 0 && setup.parameterAt(index - 1)->kind == kParamLimit) {
      if (!(priors[static_cast<size_t>(index - 1)].lower < p.upper))
        return stop(kMsgPriorLimitOrder, {name, setup.parameterAt(index - 1)->name()});
    } else if (!equationHasLimit1(equation)) {
      // The first estimated threshold lies above one fixed at 0, so its upper bound must be
      // positive and a negative lower bound is raised to 0.
      if (p.upper <= 0) return stop(kMsgPriorLimitUpper, {name});
      if (p.lower < 0) {
        p.lower = 0;
        ldvMessage(context, kProcNote, kLdvMessageSet, kMsgPriorLimitLower, {name});
      }
    }
  }
  // The default hyperparameters pass these tests, so a failure here comes from a value in the
  // statement. For the normal and t only the second one is tested, because the first is a location
  // and may have any sign.
  switch (sp.code) {
    case kPriorGamma:
      if (!(p.hyper1 > 0)) return stop(kMsgPriorGammaShape, {name});
      if (!(p.hyper2 > 0)) return stop(kMsgPriorGammaScale, {name});
      break;
    case kPriorInverseGamma:
      if (!(p.hyper1 > 0)) return stop(kMsgPriorInverseGammaShape, {name});
      if (!(p.hyper2 > 0)) return stop(kMsgPriorInverseGammaScale, {name});
      break;
    case kPriorNormal:
      if (!(p.hyper2 > 0)) return stop(kMsgPriorNormalVariance, {name});
      break;
    case kPriorBeta:
      if (!(p.hyper1 > 0 && p.hyper2 > 0)) return stop(kMsgPriorBetaShapes, {name});
      break;
    case kPriorT:
      if (!(p.hyper2 > 0)) return stop(kMsgPriorTDegrees, {name});
      break;
    default:
      break;
  }
  return 0;
}

// Names are compared without regard to case and the first match is taken; -1 means there is none.
int32_t findParameter(const ModelSetup& setup, const std::string& wanted) {
  const std::string key = upper(wanted);
  for (int32_t k = 0; k < setup.parameters.count; ++k)
    if (upper(setup.parameterAt(k)->name()) == key) return k;
  return -1;
}

}  // namespace

// Sets distribution, hyperparameters and bounds together and leaves the record's name, kind and
// fixed flag alone. It serves both the built-in priors and the options a PRIOR statement leaves
// out.
void bayDistributionDefaults(int32_t code, ::PriorRecord& p) {
  switch (code) {
    case kPriorGamma:
    case kPriorSqrtGamma:
      setPrior(p, code, 1, 1, 0, kHuge);
      break;
    case kPriorInverseGamma:
    case kPriorSqrtInverseGamma:
      // An inverse gamma has a finite variance only when its shape exceeds 2, so this shape sits
      // just above that. With scale 1 the mean is 1 / 1.000001, close to 1, and the spread is very
      // wide.
      setPrior(p, code, 2.000001, 1, kScaleFloor, kHuge);
      break;
    case kPriorNormal:
      // A variance of 1e6 is a standard deviation of 1000, which is nearly flat for coefficients
      // of ordinary size.
      setPrior(p, code, 0, 1e6, -kHuge, kHuge);
      break;
    case kPriorBeta:
      setPrior(p, code, 1, 1, -kHuge, kHuge);
      break;
    case kPriorUniform:
      setPrior(p, code, kRtMissing, kRtMissing, -kHuge, kHuge);
      break;
    case kPriorT:
      setPrior(p, code, 0, 3, -kHuge, kHuge);
      break;
    default:
      // An unknown code ends up as no prior, with its bounds and hyperparameters zeroed.
      setPrior(p, kPriorNone, 0, 0, 0, 0);
      break;
  }
}

// Works in layers, each overriding the one before: defaults by kind, data-scaled
// heteroscedasticity priors, then the PRIOR statements in order. Record k always describes
// parameter k of the setup. A return of 1 leaves the priors partly set, without their fixed flags
// and estimates.
int32_t baySetDefaultPriors(ProcedureContext& context, const PriorInputs& in,
                            std::vector<::PriorRecord>& priors) {
  const ModelSetup& setup = *in.setup;
  const int32_t n = setup.parameters.count;
  priors.assign(static_cast<size_t>(n), ::PriorRecord{});
  std::vector<int32_t> recordIndex(static_cast<size_t>(n));
  // The n-th _Limit2 belongs to the n-th equation; its lower bound is 0 when that equation's
  // first threshold is fixed.
  int32_t limit2Seen = 0;
  for (int32_t k = 0; k < n; ++k) {
    const ParameterRecord& parameter = *setup.parameterAt(k);
    ::PriorRecord& p = priors[static_cast<size_t>(k)];
    recordIndex[static_cast<size_t>(k)] = k;
    const std::string name = parameter.name();
    // The name is cut to the size of the field and no terminator is added, so readers must go by
    // nameLength.
    const size_t length = std::min<size_t>(name.size(), sizeof p.name);
    std::memcpy(p.name, name.data(), length);
    p.nameLength = static_cast<int32_t>(length);
    p.kind = parameter.kind;
    kindDefault(parameter, p);
    if (parameter.kind == kParamLimit && isLimit2(name)) {
      const auto e = static_cast<size_t>(limit2Seen++);
      if (e < setup.equations.size() && !equationHasLimit1(setup.equations[e])) p.lower = 0;
    }
  }
  heteroPriors(context, in, priors, recordIndex);

  for (const limdep::PriorRecord& statement : context.statements.priors) {
    const StatementPrior sp = readStatement(statement);
    if (sp.code == 0) continue;
    if (statement.regressors) {
      // Such a statement reaches every regression parameter, the intercept and fixed ones
      // included.
      for (int32_t k = 0; k < n; ++k)
        if (setup.parameterAt(k)->kind == kParamRegression &&
            applyPrior(context, setup, sp, k, priors) != 0)
          return 1;
      continue;
    }
    for (int32_t i = 0; i < statement.parameters.count; ++i) {
      const ProcWord& word = statement.parameters.items[i];
      const int32_t k = findParameter(setup, word.text);
      if (k < 0) {
        // An unknown name only draws a warning at its place in the source, and the rest of the
        // list is still applied.
        ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgPriorNoSuchParameter, {word.text},
                   word.line, word.column);
        continue;
      }
      if (applyPrior(context, setup, sp, k, priors) != 0) return 1;
    }
  }

  for (int32_t k = 0; k < n; ++k) {
    const ParameterRecord& parameter = *setup.parameterAt(k);
    ::PriorRecord& p = priors[static_cast<size_t>(k)];
    p.fixed = ldvParameterActive(&parameter) ? 0 : 1;
    // The estimates and standard errors may be shorter than the parameter list or empty; what they
    // do not cover is missing.
    p.estimate = k < static_cast<int32_t>(in.estimates.size())
                     ? in.estimates[static_cast<size_t>(k)]
                     : kRtMissing;
    p.standardError = k < static_cast<int32_t>(in.standardErrors.size())
                          ? in.standardErrors[static_cast<size_t>(k)]
                          : kRtMissing;
    // A fixed parameter is not sampled, so it shows neither figure even if the inputs hold one.
    if (p.fixed != 0) p.estimate = p.standardError = kRtMissing;
  }
  return 0;
}

}  // namespace limdep
