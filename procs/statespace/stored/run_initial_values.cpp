// Starting values of a stored-model run by parameter owner.
#include "procs/statespace/stored/run_initial_values.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "procs/statespace/estimation/parameter_scaling.h"
#include "procs/statespace/model/varma_coefficients.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace ssm {
namespace {

constexpr double kBig = std::numeric_limits<double>::max();
// The lower bounds of a variance and of a diagonal entry of a covariance factor, in the units of
// data of ordinary scale (the estimation scales them with the data, parameter_scaling.h), and of
// a cycle's damping factor, which has no unit.
constexpr double kVarianceFloor = kRtSqrtHalfEpsilonRounded;
constexpr double kFactorFloor = 2e-6;
constexpr double kDampingFloor = kRtSqrtHalfEpsilonRounded;
constexpr double kPi = 3.141592653589793;

// The parameter vector with its bounds; every write checks the index.
struct Parms {
  SspModelPart& model;
  bool has(int32_t j) const { return model.parmValues != nullptr && j >= 0 && j < model.parmCount; }
  void set(int32_t j, double value) {
    if (has(j)) model.parmValues[j] = value;
  }
  void lower(int32_t j, double bound) {
    if (has(j) && model.parmLower != nullptr) model.parmLower[j] = bound;
  }
  void upper(int32_t j, double bound) {
    if (has(j) && model.parmUpper != nullptr) model.parmUpper[j] = bound;
  }
  void unit(int32_t j, uint8_t power) {
    if (has(j) && model.parmUnits != nullptr) model.parmUnits[j] = power;
  }
  void variance(int32_t j) {
    set(j, 1.0);
    lower(j, kVarianceFloor);
    unit(j, kSspUnitDataSquared);
  }
  void range(int32_t j, double lo, double hi, double start) {
    lower(j, lo);
    upper(j, hi);
    set(j, start);
  }
};

// A covariance block whose values are the parameters the builders numbered: neither constant
// nor computed by the program.
void covarianceStarts(const SspMatrixSpec& spec, Parms& parms) {
  if (spec.valuesFixed != 0 || spec.symbols.count > 0) return;
  const int32_t first = spec.firstElementParameter, n = spec.freeElements;
  if (n <= 0 || !parms.has(first) || !parms.has(first + n - 1) ||
      spec.values != parms.model.parmValues + first)
    return;
  if (spec.form == kSspFormIdentity || spec.form == kSspFormDiagonal) {
    for (int32_t p = 0; p < n; ++p) parms.variance(first + p);
  } else if (spec.form == kSspFormFull) {
    // Every entry of the factor carries the responses' unit; the diagonal of the packed lower
    // trapezoid (row i's last entry while i < rank) stays positive.
    for (int32_t p = 0; p < n; ++p) parms.unit(first + p, kSspUnitData);
    const int32_t r = spec.rank > 0 ? spec.rank : n;
    for (int32_t i = 0; i < r; ++i) {
      const int64_t at = int64_t{i} * (i + 1) / 2 + i;
      if (at >= n) continue;
      parms.set(first + static_cast<int32_t>(at), 1.0);
      parms.lower(first + static_cast<int32_t>(at), kFactorFloor);
    }
  }
}

// Starts of one free ARMA part of n series from parameter `first`.
struct ArmaStarts {
  double lastModulus, innerAngle, lastAngle;  // full form
  double diagonal;                            // diagonal form
};
void armaPart(Parms& parms, int32_t first, int32_t n, bool full, const ArmaStarts& s) {
  if (!full) {
    for (int32_t i = 0; i < n; ++i) parms.range(first + i, -0.9999, 0.9999, s.diagonal);
    return;
  }
  // n moduli, then two sets of n(n-1)/2 angles, row by row (row r holds r angles).
  for (int32_t i = 0; i < n; ++i) {
    const bool last = i == n - 1;
    const double start = last ? s.lastModulus : (i == 0 ? 0.5 : 0.9);
    parms.range(first + i, last ? -0.9999 : 0.0, 0.9999, start);
  }
  const int32_t angles = n * (n - 1) / 2;
  for (int32_t set = 0; set < 2; ++set) {
    int32_t at = first + n + set * angles;
    for (int32_t r = 1; r < n; ++r)
      for (int32_t i = 0; i < r; ++i, ++at) {
        const bool lastOfRow = i == r - 1;
        const SspVarmaAngleRange range = sspVarmaAngleRange(lastOfRow);
        parms.range(at, range.lower, range.upper, lastOfRow ? s.lastAngle : s.innerAngle);
      }
  }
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
  if (type == 1 || type == 3 || type == 2 || type == 4) {
    const bool full = type == 1 || type == 3;
    const ArmaStarts s{0.7, 0.55 * kPi, 1.1 * kPi, 0.1};
    if (hasAr && arFree) armaPart(parms, v.arFirstParm, n, full, s);
    if (!hasAr && maFree) armaPart(parms, v.maFirstParm, n, full, s);
    return;
  }
  if (type < 5 || type > 8) return;
  if (arFree) armaPart(parms, v.arFirstParm, n, fullAr, {0.1, 0.55 * kPi, 1.1 * kPi, 0.8});
  if (maFree) armaPart(parms, v.maFirstParm, n, fullMa, {0.1, 0.45 * kPi, 0.9 * kPi, 0.15});
  // Equal AR and moving-average starts would cancel: move the AR side off them.
  if (arFree && maFree)
    for (int32_t i = 0; i < n; ++i) {
      const int32_t ar = v.arFirstParm + i, ma = v.maFirstParm + i;
      if (!parms.has(ar) || !parms.has(ma)) break;
      double& x = parms.model.parmValues[ar];
      if (x == parms.model.parmValues[ma]) x = i < n - 1 ? x / 2 : 0.0;
    }
}

void elementStarts(const SspElement& el, Parms& parms) {
  covarianceStarts(el.cov, parms);
  if (el.kind == kSspStateGeneral) covarianceStarts(el.cov1, parms);
  if (el.kind == kSspStateLocalLinear) covarianceStarts(el.slopeCov, parms);
  if (el.kind == kSspStateCycle) {
    if (el.rhoParm >= 0) parms.range(el.rhoParm, kDampingFloor, 0.9999, 0.9);
    if (el.periodParm >= 0) {
      parms.lower(el.periodParm, el.continuousTime != 0 ? 0.0001 : 2.00001);
      parms.set(el.periodParm, 10.0);
    }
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
  const auto each = [&](const SspTrendParmSlot& slot, auto&& start) {
    if (!freeSlot(slot, parms)) return;
    for (int32_t i = 0; i < n; ++i) start(slot.firstParm + i);
  };
  const auto variance = [&](int32_t j) { parms.variance(j); };
  each(t.variance, variance);
  if (t.kind == kSspTrendArma) {
    // Bounds on the estimated coefficients of every factor; their values stay.
    for (int32_t s = 0; s < n && t.series != nullptr; ++s) {
      const SspTrendArmaTerm& term = t.series[s].term;
      const int32_t orders[4] = {term.arEstimated ? term.p : 0, term.sarEstimated ? term.sp : 0,
                                 term.maEstimated ? term.q : 0, term.smaEstimated ? term.sq : 0};
      for (int32_t part = 0; part < 4; ++part)
        for (int32_t i = 0; i < orders[part] && term.firstParm[part] >= 0; ++i) {
          parms.lower(term.firstParm[part] + i, -0.999);
          parms.upper(term.firstParm[part] + i, 0.999);
        }
    }
    return;
  }
  if (t.kind == kSspTrendLocalLinear || t.kind == kSspTrendDampedLocalLinear)
    each(t.slopeVariance, variance);
  if (t.initialVarianceGiven != 0) {
    each(t.initialVariance, variance);
    if (t.kind == kSspTrendLocalLinear || (t.kind == kSspTrendPolySpline && t.order > 1))
      each(t.secondInitialVariance, variance);
  }
  if (t.kind == kSspTrendDampedLocalLinear)
    each(t.damping, [&](int32_t j) { parms.range(j, 1e-05, 0.9999, 0.5); });
  if (t.kind == kSspTrendDecay || t.kind == kSspTrendDecayOu)
    each(t.damping, [&](int32_t j) {
      parms.upper(j, -0.0001);
      parms.set(j, -1.0);
    });
  if (t.kind == kSspTrendGrowth || t.kind == kSspTrendGrowthOu)
    each(t.damping, [&](int32_t j) {
      parms.lower(j, 0.0001);
      parms.set(j, 0.005);
    });
}

}  // namespace

double sspNamedParmStart(double lower, double upper) {
  const bool lo = lower > -kBig, hi = upper < kBig;
  if (lo && hi) return lower + 0.5 * std::min(upper - lower, 1000.0);
  if (lo) return lower + std::min(std::fabs(lower) + 1.0, 1000.0);
  if (hi) return upper - 1.0 - std::fabs(upper);
  return 0.0;
}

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
    const double start = sspNamedParmStart(lo, hi);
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
