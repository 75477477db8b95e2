// Starting values and natural bounds, parameter by parameter: the PARMS parameters from their
// bounds, the component parameters by the element they stand for (owner, role and place).
#include "procs/statespace/estimation/parameter_start_values.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/estimation/parameter_scaling.h"
#include "procs/statespace/estimation/parameter_vector.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/model/varma_coefficients.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace ssm {
namespace {

// The lower bounds of a variance and of a diagonal entry of a covariance factor, in the units of
// data of ordinary scale (the estimation scales them with the data, parameter_scaling.h).
constexpr double kVarianceFloor = kRtSqrtHalfEpsilonRounded;
constexpr double kFactorFloor = 2e-6;
// The damping factor of a cycle, which has no unit, is kept above the same small number.
constexpr double kDampingFloor = kRtSqrtHalfEpsilonRounded;
constexpr double kPi = std::numbers::pi;

// The covariance option of a STATE whose numbered elements hold `slot`, or null.
const SspCovarianceSpec* covarianceOf(const SspAssembledModel& model, const SspStateDecl& d,
                                      int32_t slot) {
  for (const SspCovarianceSpec* spec : {&d.cov, &d.cov1, &d.slopeCov}) {
    if (spec->freeElements <= 0 || model.elementValues == nullptr ||
        spec->values != model.elementValues + spec->firstElementParameter)
      continue;
    if (slot >= spec->firstElementParameter &&
        slot < spec->firstElementParameter + spec->freeElements)
      return spec;
  }
  return nullptr;
}

// A numbered covariance element: the variance rule in scalar and diagonal form; in full (factor)
// form the factor rule.
void covarianceRule(const SspCovarianceSpec& spec, const SspElementParm& e, const SspParmSlot& p) {
  if (spec.form != kSspFormFull)
    sspVarianceStart(p);
  else
    sspFactorStart(p, e.row == e.column);
}

bool varmaHasAr(int32_t shape) { return shape == 1 || shape == 2 || shape >= 5; }
bool varmaHasMa(int32_t shape) { return shape >= 3; }
bool varmaFullAr(int32_t shape) { return shape == 1 || shape == 5 || shape == 7; }
bool varmaFullMa(int32_t shape) { return shape == 3 || shape == 5 || shape == 6; }

void stateRule(const SspContext& c, const SspElementParm& e, const SspParmSlot& p) {
  const SspStateDecl& d = c.decls.stateDecls[e.ownerIndex];
  if (e.role == kSspRoleTransition) {
    if (d.kind != kSspStateCycle) return;
    if (e.slot == d.rhoElementParameter) sspCycleDampingStart(p);
    if (e.slot == d.periodElementParameter) sspCyclePeriodStart(p, d.continuousTime != 0);
    return;
  }
  if (e.role == kSspRoleDisturbanceCov || e.role == kSspRoleInitialCov) {
    if (const SspCovarianceSpec* spec = covarianceOf(c.model, d, e.slot))
      covarianceRule(*spec, e, p);
    return;
  }
  if ((e.role == kSspRoleVarmaAr || e.role == kSspRoleVarmaMa) && d.varma != nullptr) {
    const int32_t shape = d.varma->subKind;
    const bool arSide = e.role == kSspRoleVarmaAr;
    sspVarmaStart(varmaHasAr(shape) && varmaHasMa(shape),
                  arSide ? varmaFullAr(shape) : varmaFullMa(shape), arSide, d.seriesCount, e.column,
                  p);
  }
}

void trendRule(const SspStatementDecls& decls, const SspElementParm& e, const SspParmSlot& p) {
  const SspTrendDecl& t = decls.trendDecls[e.ownerIndex];
  switch (e.role) {
    case kSspRoleTrendVariance:
    case kSspRoleTrendSlopeVariance:
      sspVarianceStart(p);
      break;
    case kSspRoleTrendFourth:
    case kSspRoleTrendFifth:
      sspInitialVarianceStart(p);
      break;
    case kSspRoleTrendDamping:
      sspTrendDampingStart(t.kind, p);
      break;
    case kSspRoleTrendArma:
      sspTrendArmaBounds(p);
      break;
    default:
      break;
  }
}

}  // namespace

double sspParmStartFromBounds(double lower, double upper) {
  const bool low = lower > -kSspNoBound;
  const bool high = upper < kSspNoBound;
  if (low && high) return lower + 0.5 * std::min(1000.0, upper - lower);
  if (low) return lower + std::min(1000.0, std::fabs(lower) + 1.0);
  if (high) return upper - 1.0 - std::fabs(upper);
  return 0.0;
}

void SspParmSlot::measured(uint8_t power) const {
  if (unit != nullptr) *unit = power;
}

void SspParmSlot::set(double start, double low, double high) const {
  *value = start;
  *lower = low;
  *upper = high;
}

void sspVarianceStart(const SspParmSlot& p) {
  *p.value = 1.0;
  *p.lower = kVarianceFloor;
  p.measured(kSspUnitDataSquared);
}

void sspInitialVarianceStart(const SspParmSlot& p) {
  sspVarianceStart(p);
  p.measured(kSspUnitLevelSquared);
}

// Every entry of a factor carries the responses' unit; its diagonal entries must stay positive.
void sspFactorStart(const SspParmSlot& p, bool diagonal) {
  p.measured(kSspUnitData);
  if (diagonal) {
    *p.value = 1.0;
    *p.lower = kFactorFloor;
  }
}

void sspCycleDampingStart(const SspParmSlot& p) { p.set(0.9, kDampingFloor, 0.9999); }

void sspCyclePeriodStart(const SspParmSlot& p, bool continuousTime) {
  *p.value = 10.0;
  *p.lower = continuousTime ? 1e-4 : 2.00001;
}

void sspVarmaStart(bool both, bool full, bool arSide, int32_t k, int32_t e, const SspParmSlot& p) {
  if (!full) {
    const double start = !both ? 0.1 : (arSide ? 0.8 : 0.15);
    p.set(start, -0.9999, 0.9999);
    return;
  }
  if (e < k) {
    // Factors (a lone factor is the last), each within (-1, 1), not only the last. A factor at
    // 0 zeroes its singular value and every later one, and there the derivatives of the later
    // factors and of the angles that turn those directions vanish: with a lower bound of 0 a
    // search that shrinks the matrix on its way to the opposite sign (a start with positive
    // eigenvalues, an estimate with negative ones) stops at that point, where only the factor's
    // own derivative is left and points at the bound. Negative factors add no matrices (the
    // signs of the singular values are taken up by U and V; the matrix is odd in the first
    // factor), so the search passes through 0 instead.
    const bool last = e == k - 1;
    const double start = last ? (both ? 0.1 : 0.7) : (e == 0 ? 0.5 : 0.9);
    p.set(start, -0.9999, 0.9999);
    return;
  }
  // Angles of U, then of V: reflection r (0-based) has r + 1 angles, the last of which turns
  // through the whole circle.
  const int32_t angles = k * (k - 1) / 2;
  int32_t a = (e - k) % std::max(angles, 1);
  int32_t r = 0;
  while (a >= r + 1) {
    a -= r + 1;
    ++r;
  }
  const bool whole = a == r;
  const bool maOfBoth = !arSide && both;
  const double start = whole ? (maOfBoth ? 0.9 : 1.1) * kPi : (maOfBoth ? 0.45 : 0.55) * kPi;
  const SspVarmaAngleRange range = sspVarmaAngleRange(whole);
  p.set(start, range.lower, range.upper);
}

void sspSeparateVarmaStarts(const std::vector<double*>& ar, const std::vector<double*>& ma,
                            int32_t k) {
  for (int32_t i = 0;
       i < k && i < static_cast<int32_t>(ar.size()) && i < static_cast<int32_t>(ma.size()); ++i)
    if (*ar[static_cast<size_t>(i)] == *ma[static_cast<size_t>(i)])
      *ar[static_cast<size_t>(i)] = i == k - 1 ? 0.0 : 0.5 * *ar[static_cast<size_t>(i)];
}

void sspTrendDampingStart(int32_t kind, const SspParmSlot& p) {
  if (kind == kSspTrendDampedLocalLinear) {
    p.set(0.5, 1e-5, 0.9999);
  } else if (kind == kSspTrendDecay || kind == kSspTrendDecayOu) {
    *p.value = -1.0;
    *p.upper = -1e-4;
  } else if (kind == kSspTrendGrowth || kind == kSspTrendGrowthOu) {
    *p.value = 0.005;
    *p.lower = 1e-4;
  }
}

void sspTrendArmaBounds(const SspParmSlot& p) {
  *p.lower = -0.999;
  *p.upper = 0.999;
}

void sspStartingValues(SspContext& c) {
  if (c.estimation.parmCount <= 0 || c.estimation.parmValue == nullptr) return;
  const int32_t n = c.estimation.parmsParmCount;
  for (int32_t j = 0; j < n && j < c.decls.parmSymbols.count; ++j) {
    HostProgramSymbol* s = c.decls.parmSymbols.items[j];
    const bool given = s->value != nullptr && !rtIsMissing(*s->value);
    const double start =
        given ? *s->value
              : sspParmStartFromBounds(c.estimation.parmLower[j], c.estimation.parmUpper[j]);
    c.estimation.parmValue[j] = start;
    if (s->value != nullptr) *s->value = start;
  }

  // VARMA blocks whose two full sides are both estimated, to be kept apart afterwards.
  std::vector<std::vector<double*>> arStarts(static_cast<size_t>(c.decls.stateDeclCount));
  std::vector<std::vector<double*>> maStarts(static_cast<size_t>(c.decls.stateDeclCount));
  for (int32_t k = 0; k < c.estimation.componentParmCount && c.model.elementParms != nullptr; ++k) {
    const SspElementParm& e = c.model.elementParms[k];
    const int64_t h = int64_t{n} + e.slot;
    if (e.slot < 0 || h >= c.estimation.parmCount) continue;
    const SspParmSlot p{c.estimation.parmValue + h, c.estimation.parmLower + h,
                        c.estimation.parmUpper + h,
                        c.estimation.parmUnits != nullptr ? c.estimation.parmUnits + h : nullptr};
    if (e.ownerKind == kSspOwnerState && e.ownerIndex >= 0 &&
        e.ownerIndex < c.decls.stateDeclCount) {
      stateRule(c, e, p);
      if (e.role == kSspRoleVarmaAr && e.column < c.decls.stateDecls[e.ownerIndex].seriesCount)
        arStarts[static_cast<size_t>(e.ownerIndex)].push_back(p.value);
      if (e.role == kSspRoleVarmaMa && e.column < c.decls.stateDecls[e.ownerIndex].seriesCount)
        maStarts[static_cast<size_t>(e.ownerIndex)].push_back(p.value);
    } else if (e.ownerKind == kSspOwnerTrend && e.ownerIndex >= 0 &&
               e.ownerIndex < c.decls.trendDeclCount) {
      trendRule(c.decls, e, p);
    } else if (e.ownerKind == kSspOwnerIrreg) {
      sspVarianceStart(p);
    }
  }
  for (int32_t b = 0; b < c.decls.stateDeclCount; ++b) {
    const SspStateDecl& d = c.decls.stateDecls[b];
    if (d.kind == kSspStateVarma && d.varma != nullptr && varmaFullAr(d.varma->subKind) &&
        varmaFullMa(d.varma->subKind))
      sspSeparateVarmaStarts(arStarts[static_cast<size_t>(b)], maStarts[static_cast<size_t>(b)],
                             d.seriesCount);
  }
  // An irregular whose variance is a program symbol reads it there.
  for (int32_t k = 0; k < c.decls.irregDeclCount; ++k)
    if (c.decls.irregDecls[k].used != 0 && c.decls.irregDecls[k].varianceSymbol != nullptr)
      c.decls.irregDecls[k].varianceValue = c.decls.irregDecls[k].varianceSymbol->value;
  std::memcpy(c.estimation.parmInitial, c.estimation.parmValue,
              sizeof(double) * static_cast<size_t>(c.estimation.parmCount));
}

}  // namespace ssm
