// Starting values of a stored-model run: the named parameters from their program variables, the
// built-in ones by the rule both paths share (estimation/parameter_start_values.h) over the
// run's records of them.
#include "procs/statespace/stored/run_initial_values.h"

#include <algorithm>
#include <limits>

#include "procs/statespace/estimation/parameter_start_values.h"
#include "runtime/missing.h"

namespace ssm {
namespace {

constexpr double kBig = std::numeric_limits<double>::max();

// The parameter vector with its bounds; a rule applies only to an index inside it.
struct Parms {
  SspModelPart& model;
  double noBound = 0;  // receives a bound when the model keeps none
  bool has(int32_t j) const { return model.parmValues != nullptr && j >= 0 && j < model.parmCount; }
  SspParmSlot slot(int32_t j) {
    return {model.parmValues + j, model.parmLower != nullptr ? model.parmLower + j : &noBound,
            model.parmUpper != nullptr ? model.parmUpper + j : &noBound,
            model.parmUnits != nullptr ? model.parmUnits + j : nullptr};
  }
};

// The covariance option of block `el` whose estimated elements hold parameter j: neither
// constant nor computed by the program, its values the parameters the layout numbered; or null.
const SspMatrixSpec* covarianceOf(const SspElement& el, const Parms& parms, int32_t j) {
  const SspMatrixSpec* specs[3] = {&el.cov, el.kind == kSspStateGeneral ? &el.cov1 : nullptr,
                                   el.kind == kSspStateLocalLinear ? &el.slopeCov : nullptr};
  for (const SspMatrixSpec* spec : specs) {
    if (spec == nullptr || spec->valuesFixed != 0 || spec->symbols.count > 0) continue;
    const int32_t first = spec->firstElementParameter, n = spec->freeElements;
    if (n > 0 && parms.has(first) && parms.has(first + n - 1) &&
        spec->values == parms.model.parmValues + first && j >= first && j < first + n)
      return spec;
  }
  return nullptr;
}

// The stored path's view of its built-in parameters: record k is parameter namedParmCount + k,
// its owner the run model's STATE or TREND record.
bool storedRecord(void* user, int32_t k, SspBuiltinStart* out) {
  Parms& parms = *static_cast<Parms*>(user);
  const SspModelPart& model = parms.model;
  const int32_t j = model.namedParmCount + k;
  if (!parms.has(j)) return false;
  out->place = model.unnamedParmRecords[k].place;
  const SspBuiltinParmPlace& e = out->place;
  out->slot = parms.slot(j);
  SspBuiltinStartOwner& o = out->owner;
  if (e.ownerKind == kSspOwnerState) {
    if (e.owner < 0 || e.owner >= model.stateCount) return false;
    const SspElement& el = model.stateRecords[e.owner];
    o.kind = el.kind;
    o.seriesCount = el.seriesCount > 0 ? el.seriesCount : 1;
    o.varmaShape = el.kind == kSspStateVarma && el.arma != nullptr ? el.arma->spec.subKind : 0;
    if (const SspMatrixSpec* spec = covarianceOf(el, parms, j)) {
      o.covElement = true;
      o.covForm = spec->form;
    }
    o.cycleDamping = el.kind == kSspStateCycle && j == el.rhoParm;
    o.cyclePeriod = el.kind == kSspStateCycle && j == el.periodParm;
    o.continuousTime = el.continuousTime != 0;
  } else if (e.ownerKind == kSspOwnerTrend) {
    if (e.owner < 0 || e.owner >= model.trendCount) return false;
    o.kind = model.trendRecords[e.owner].kind;
  }
  return true;
}

}  // namespace

void sspInitialValues(SspRunModel& run, SspLayoutInputs& inputs) {
  SspModelPart& model = run.model;
  Parms parms{model};
  KinbexProgram* program = run.program;
  const auto address = [&](SspExeSymbol* symbol) -> double* {
    return program != nullptr && symbol != nullptr
               ? program->ops->valueAddress(program, symbol, nullptr, 0)
               : nullptr;
  };
  for (int32_t j = 0; j < model.namedParmCount && parms.has(j); ++j) {
    SspExeSymbol* symbol =
        j < model.namedParmSymbols.count ? model.namedParmSymbols.entries[j] : nullptr;
    double* variable = address(symbol);
    if (variable != nullptr && !rtIsMissing(*variable)) {
      model.parmValues[j] = *variable;
      continue;
    }
    const double lo = model.parmLower != nullptr ? model.parmLower[j] : -kBig;
    const double hi = model.parmUpper != nullptr ? model.parmUpper[j] : kBig;
    const double start = sspParmStartFromBounds(lo, hi);
    model.parmValues[j] = start;
    if (variable != nullptr) *variable = start;
  }
  sspBuiltinParmStarts({&parms,
                        model.unnamedParmRecords != nullptr ? model.unnamedParmCount : 0,
                        model.stateCount, storedRecord});
  for (int32_t i = 0; i < model.irregCount && inputs.irregulars != nullptr; ++i) {
    const SspIrregular& irr = model.irregRecords[i];
    SspLayoutIrregular& out = inputs.irregulars[i];
    if (irr.used == 0) continue;
    if (irr.varianceSymbol != nullptr) out.value = address(irr.varianceSymbol);
  }
  if (model.parmCount > 0 && model.parmValues != nullptr && model.parmStart != nullptr)
    std::copy(model.parmValues, model.parmValues + model.parmCount, model.parmStart);
}

}  // namespace ssm
