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

bool varmaHasAr(int32_t shape) { return shape == 1 || shape == 2 || shape >= 5; }
bool varmaHasMa(int32_t shape) { return shape >= 3; }
bool varmaFullAr(int32_t shape) { return shape == 1 || shape == 5 || shape == 7; }
bool varmaFullMa(int32_t shape) { return shape == 3 || shape == 5 || shape == 6; }

// A STATE's parameter: a cycle's damping or period, a covariance element (the variance rule in
// scalar and diagonal form, in full (factor) form the factor rule), a VARMA coefficient.
void stateRule(const SspBuiltinParmPlace& e, const SspBuiltinStartOwner& o, const SspParmSlot& p) {
  if (e.role == kSspRoleTransition) {
    if (o.kind != kSspStateCycle) return;
    if (o.cycleDamping) sspCycleDampingStart(p);
    if (o.cyclePeriod) sspCyclePeriodStart(p, o.continuousTime);
    return;
  }
  if (e.role == kSspRoleDisturbanceCov || e.role == kSspRoleInitialCov) {
    if (!o.covElement) return;
    if (o.covForm != kSspFormFull)
      sspVarianceStart(p);
    else
      sspFactorStart(p, e.row == e.column);
    return;
  }
  if ((e.role == kSspRoleVarmaAr || e.role == kSspRoleVarmaMa) && o.varmaShape != 0) {
    const int32_t shape = o.varmaShape;
    const bool arSide = e.role == kSspRoleVarmaAr;
    sspVarmaStart(varmaHasAr(shape) && varmaHasMa(shape),
                  arSide ? varmaFullAr(shape) : varmaFullMa(shape), arSide, o.seriesCount, e.column,
                  p);
  }
}

void trendRule(const SspBuiltinParmPlace& e, const SspBuiltinStartOwner& o, const SspParmSlot& p) {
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
      sspTrendDampingStart(o.kind, p);
      break;
    case kSspRoleTrendArma:
      sspTrendArmaBounds(p);
      break;
    default:
      break;
  }
}

// The main path's view of its element parameters: owner and place from the element-parameter
// records, the statement records for the owner, the estimation's vectors after the PARMS ones.
struct MainStarts {
  const SspContext& c;
  int32_t parmsCount;
};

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

bool mainRecord(void* user, int32_t k, SspBuiltinStart* out) {
  const MainStarts& m = *static_cast<const MainStarts*>(user);
  const SspContext& c = m.c;
  const SspElementParm& e = c.model.elementParms[k];
  const int64_t h = int64_t{m.parmsCount} + e.slot;
  if (e.slot < 0 || h >= c.estimation.parmCount) return false;
  out->place = {e.parmClass, e.ownerKind, e.ownerIndex, e.role, e.row, e.column};
  out->slot = {c.estimation.parmValue + h, c.estimation.parmLower + h, c.estimation.parmUpper + h,
               c.estimation.parmUnits != nullptr ? c.estimation.parmUnits + h : nullptr};
  SspBuiltinStartOwner& o = out->owner;
  if (e.ownerKind == kSspOwnerState) {
    if (e.ownerIndex < 0 || e.ownerIndex >= c.decls.stateDeclCount) return false;
    const SspStateDecl& d = c.decls.stateDecls[e.ownerIndex];
    o.kind = d.kind;
    o.seriesCount = d.seriesCount;
    o.varmaShape = d.kind == kSspStateVarma && d.varma != nullptr ? d.varma->subKind : 0;
    if (const SspCovarianceSpec* spec = covarianceOf(c.model, d, e.slot)) {
      o.covElement = true;
      o.covForm = spec->form;
    }
    o.cycleDamping = e.slot == d.rhoElementParameter;
    o.cyclePeriod = e.slot == d.periodElementParameter;
    o.continuousTime = d.continuousTime != 0;
  } else if (e.ownerKind == kSspOwnerTrend) {
    if (e.ownerIndex < 0 || e.ownerIndex >= c.decls.trendDeclCount) return false;
    o.kind = c.decls.trendDecls[e.ownerIndex].kind;
  }
  return true;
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

void sspBuiltinParmStarts(const SspBuiltinStartRecords& records) {
  // The first k values of each side of a VARMA block whose two full sides are both estimated,
  // to be kept apart afterwards.
  const size_t blocks = static_cast<size_t>(std::max(records.stateBlocks, 0));
  std::vector<std::vector<double*>> arStarts(blocks), maStarts(blocks);
  std::vector<int32_t> shapes(blocks, 0), series(blocks, 0);
  for (int32_t k = 0; k < records.count; ++k) {
    SspBuiltinStart r{};
    if (!records.record(records.user, k, &r)) continue;
    const SspBuiltinParmPlace& e = r.place;
    if (e.ownerKind == kSspOwnerState && e.owner >= 0 && e.owner < records.stateBlocks) {
      stateRule(e, r.owner, r.slot);
      const size_t b = static_cast<size_t>(e.owner);
      shapes[b] = r.owner.varmaShape;
      series[b] = r.owner.seriesCount;
      if (e.role == kSspRoleVarmaAr && e.column < r.owner.seriesCount)
        arStarts[b].push_back(r.slot.value);
      if (e.role == kSspRoleVarmaMa && e.column < r.owner.seriesCount)
        maStarts[b].push_back(r.slot.value);
    } else if (e.ownerKind == kSspOwnerTrend) {
      trendRule(e, r.owner, r.slot);
    } else if (e.ownerKind == kSspOwnerIrreg) {
      sspVarianceStart(r.slot);
    }
  }
  for (size_t b = 0; b < blocks; ++b)
    if (varmaFullAr(shapes[b]) && varmaFullMa(shapes[b]))
      sspSeparateVarmaStarts(arStarts[b], maStarts[b], series[b]);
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

  MainStarts starts{c, n};
  sspBuiltinParmStarts({&starts,
                        c.model.elementParms != nullptr ? c.estimation.componentParmCount : 0,
                        c.decls.stateDeclCount, mainRecord});
  // An irregular whose variance is a program symbol reads it there.
  for (int32_t k = 0; k < c.decls.irregDeclCount; ++k)
    if (c.decls.irregDecls[k].used != 0 && c.decls.irregDecls[k].varianceSymbol != nullptr)
      c.decls.irregDecls[k].varianceValue = c.decls.irregDecls[k].varianceSymbol->value;
  std::memcpy(c.estimation.parmInitial, c.estimation.parmValue,
              sizeof(double) * static_cast<size_t>(c.estimation.parmCount));
}

}  // namespace ssm
