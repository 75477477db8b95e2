// Starting values of a stored-model run by parameter owner.
#include "procs/statespace/stored/run_initial_values.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "procs/statespace/estimation/parameter_scaling.h"
#include "procs/statespace/estimation/parameter_start_values.h"
#include "procs/statespace/model/varma_coefficients.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace ssm {
namespace {

constexpr double kBig = std::numeric_limits<double>::max();

// The parameter vector with its bounds; a rule applies only to an index inside it.
struct Parms {
  SspModelPart& model;
  double noBound = 0;  // receives a bound when the model keeps none
  bool has(int32_t j) const { return model.parmValues != nullptr && j >= 0 && j < model.parmCount; }
  template <class Rule>
  void apply(int32_t j, Rule&& rule) {
    if (!has(j)) return;
    const SspParmSlot slot{model.parmValues + j,
                           model.parmLower != nullptr ? model.parmLower + j : &noBound,
                           model.parmUpper != nullptr ? model.parmUpper + j : &noBound,
                           model.parmUnits != nullptr ? model.parmUnits + j : nullptr};
    rule(slot);
  }
  void variance(int32_t j) { apply(j, sspVarianceStart); }
};

// A covariance block whose values are the parameters the builders numbered: neither constant
// nor computed by the program. In full form the diagonal of the packed lower trapezoid is row
// i's last entry while i < rank.
void covarianceStarts(const SspMatrixSpec& spec, Parms& parms) {
  if (spec.valuesFixed != 0 || spec.symbols.count > 0) return;
  const int32_t first = spec.firstElementParameter, n = spec.freeElements;
  if (n <= 0 || !parms.has(first) || !parms.has(first + n - 1) ||
      spec.values != parms.model.parmValues + first)
    return;
  if (spec.form == kSspFormIdentity || spec.form == kSspFormDiagonal) {
    for (int32_t p = 0; p < n; ++p) parms.variance(first + p);
  } else if (spec.form == kSspFormFull) {
    const int32_t r = spec.rank > 0 ? spec.rank : n;
    std::vector<bool> diagonal(static_cast<size_t>(n), false);
    for (int32_t i = 0; i < r; ++i)
      if (const int64_t at = int64_t{i} * (i + 1) / 2 + i; at < n)
        diagonal[static_cast<size_t>(at)] = true;
    for (int32_t p = 0; p < n; ++p)
      parms.apply(first + p, [&](const SspParmSlot& slot) {
        sspFactorStart(slot, diagonal[static_cast<size_t>(p)]);
      });
  }
}

// One free side of a VARMA block of n series from parameter `first`: n coefficients, or n
// factors and two sets of n(n-1)/2 angles.
void armaSide(Parms& parms, int32_t first, int32_t n, bool both, bool full, bool arSide,
              std::vector<double*>* factors) {
  const int32_t count = full ? n + n * (n - 1) : n;
  for (int32_t e = 0; e < count; ++e)
    parms.apply(first + e, [&](const SspParmSlot& slot) {
      sspVarmaStart(both, full, arSide, n, e, slot);
      if (e < n) factors->push_back(slot.value);
    });
}

void armaStarts(const SspElement& el, Parms& parms) {
  if (el.arma == nullptr) return;
  const SspVarmaSpec& v = el.arma->spec;
  const int32_t n = el.seriesCount > 0 ? el.seriesCount : 1;
  const int32_t type = v.subKind;
  const bool hasAr = type == 1 || type == 2 || type >= 5;
  const bool arFree = hasAr && v.arValuesGiven == 0 &&
                      !((type == 2 || type == 6 || type == 8) && v.arIdentity != 0);
  const bool maFree = type >= 3 && v.q > 0 && v.maValuesGiven == 0 && v.maIdentity == 0;
  const bool fullAr = type == 1 || type == 5 || type == 7;
  const bool fullMa = type == 3 || (type >= 5 && v.maDiagonal == 0);
  std::vector<double*> ar, ma;
  if (type == 1 || type == 3 || type == 2 || type == 4) {
    if (hasAr && arFree) armaSide(parms, v.arFirstParm, n, false, fullAr, true, &ar);
    if (!hasAr && maFree) armaSide(parms, v.maFirstParm, n, false, fullMa, false, &ma);
    return;
  }
  if (type < 5 || type > 8) return;
  if (arFree) armaSide(parms, v.arFirstParm, n, true, fullAr, true, &ar);
  if (maFree) armaSide(parms, v.maFirstParm, n, true, fullMa, false, &ma);
  if (arFree && maFree) sspSeparateVarmaStarts(ar, ma, n);
}

void elementStarts(const SspElement& el, Parms& parms) {
  covarianceStarts(el.cov, parms);
  if (el.kind == kSspStateGeneral) covarianceStarts(el.cov1, parms);
  if (el.kind == kSspStateLocalLinear) covarianceStarts(el.slopeCov, parms);
  if (el.kind == kSspStateCycle) {
    if (el.rhoParm >= 0) parms.apply(el.rhoParm, sspCycleDampingStart);
    if (el.periodParm >= 0)
      parms.apply(el.periodParm, [&](const SspParmSlot& slot) {
        sspCyclePeriodStart(slot, el.continuousTime != 0);
      });
  }
  if (el.kind == kSspStateVarma) armaStarts(el, parms);
}

// A trend slot whose values are its own parameters (neither fixed nor given by a symbol).
bool freeSlot(const SspTrendParmSlot& slot, const Parms& parms) {
  return slot.fixed == 0 && slot.symbol == nullptr && parms.has(slot.firstParm) &&
         slot.values == parms.model.parmValues + slot.firstParm;
}

void trendStarts(const SspTrend& t, Parms& parms) {
  const int32_t n = t.shared != 0 ? 1 : (t.seriesCount > 0 ? t.seriesCount : 1);
  const auto each = [&](const SspTrendParmSlot& slot, auto&& rule) {
    if (!freeSlot(slot, parms)) return;
    for (int32_t i = 0; i < n; ++i) parms.apply(slot.firstParm + i, rule);
  };
  each(t.variance, sspVarianceStart);
  if (t.kind == kSspTrendArma) {
    // Bounds on the estimated coefficients of every factor; their values stay.
    for (int32_t s = 0; s < n && t.series != nullptr; ++s) {
      const SspTrendArmaTerm& term = t.series[s].term;
      const int32_t orders[4] = {term.arEstimated ? term.p : 0, term.sarEstimated ? term.sp : 0,
                                 term.maEstimated ? term.q : 0, term.smaEstimated ? term.sq : 0};
      for (int32_t part = 0; part < 4; ++part)
        for (int32_t i = 0; i < orders[part] && term.firstParm[part] >= 0; ++i)
          parms.apply(term.firstParm[part] + i, sspTrendArmaBounds);
    }
    return;
  }
  if (t.kind == kSspTrendLocalLinear || t.kind == kSspTrendDampedLocalLinear)
    each(t.slopeVariance, sspVarianceStart);
  if (t.initialVarianceGiven != 0) {
    each(t.initialVariance, sspInitialVarianceStart);
    if (t.kind == kSspTrendLocalLinear || (t.kind == kSspTrendPolySpline && t.order > 1))
      each(t.secondInitialVariance, sspInitialVarianceStart);
  }
  each(t.damping, [&](const SspParmSlot& slot) { sspTrendDampingStart(t.kind, slot); });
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
  for (int32_t g = 0; g < model.stateCount; ++g) {
    const SspElement& el = model.stateRecords[g];
    if (el.used != 0 && el.excluded == 0) elementStarts(el, parms);
  }
  for (int32_t g = 0; g < model.trendCount; ++g)
    if (model.trendRecords[g].used != 0) trendStarts(model.trendRecords[g], parms);
  for (int32_t i = 0; i < model.irregCount && inputs.irregulars != nullptr; ++i) {
    const SspIrregular& irr = model.irregRecords[i];
    SspLayoutIrregular& out = inputs.irregulars[i];
    if (irr.used == 0) continue;
    if (irr.varianceSymbol != nullptr) {
      out.value = address(irr.varianceSymbol);
    } else if (irr.varianceFixed == 0 && out.parm >= 0) {
      parms.variance(out.parm);
    }
  }
  if (model.parmCount > 0 && model.parmValues != nullptr && model.parmStart != nullptr)
    std::copy(model.parmValues, model.parmValues + model.parmCount, model.parmStart);
}

}  // namespace ssm
