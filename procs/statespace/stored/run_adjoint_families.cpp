// The adjoint covariance families and the disturbance inverse of the stored-model path. The
// trace is taken over the whole packed matrix: a parameter's derivative is zero outside its
// own blocks, so this is the block-restricted trace, and it stays right for blocks whose
// derivative has off-diagonal entries (the continuous-time trends' pair form).
#include "procs/statespace/stored/run_adjoint_families.h"

#include <algorithm>

#include "procs/statespace/likelihood/smoothed_scores.h"
#include "procs/statespace/model/matrix_routines.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/stored/run_named_deriv.h"
#include "procs/statespace/stored/run_unnamed_deriv.h"
#include "procs/statespace/stored/trend_entries.h"
#include "runtime/numeric_limits.h"
#include "statespace/packed_symmetric.h"

namespace ssm {

namespace {

constexpr double kSingularityTolerance = kRtSqrtHalfEpsilonRounded;
constexpr double kTinyVariance = 1e-12;

bool skipped(const SspAdjointFamilyInputs& in, int32_t parm) {
  return in.tracedElsewhere != nullptr && in.tracedElsewhere[parm] != 0;
}

// The targets without the carried responses' rows.
SspRunDerivTargets invariant(const SspRunDerivTargets& targets) {
  SspRunDerivTargets out = targets;
  out.carriedCount = 0;
  out.carriedStates = nullptr;
  return out;
}

// An unnamed parameter with a covariance block: a STATE or TREND value, or an IRREG variance
// carried as a state.
bool hasBlock(const SspBuiltinParm& parm) {
  return parm.place.ownerKind <= kSspOwnerTrend ||
         (parm.place.ownerKind == kSspOwnerIrreg && parm.place.row >= 0);
}

// The named parameters, and the unnamed ones with a covariance block, that the inputs do not
// leave out.
bool traced(const void* self, int32_t j) {
  const auto& f = *static_cast<const SspRunCovFamily*>(self);
  if (skipped(*f.in, j)) return false;
  const SspModelPart& model = f.run->model;
  const int32_t n1 = model.namedParmCount;
  if (j < n1) return true;
  return model.unnamedParmRecords != nullptr && hasBlock(model.unnamedParmRecords[j - n1]);
}

// One block of Q at `first`, `width` wide, inverted into the same place.
void invertBlock(const double* Q, int32_t first, int32_t width, int32_t form, double* inverse,
                 double* work) {
  if (width <= 0) return;
  if (form == kSspFormIdentity) {
    const double q = sspPackedAt(const_cast<double*>(Q), first, first);
    if (q < kTinyVariance) return;
    for (int32_t i = first; i < first + width; ++i) sspPackedAt(inverse, i, i) = 1.0 / q;
    return;
  }
  if (form == kSspFormDiagonal) {
    for (int32_t i = first; i < first + width; ++i) {
      const double q = sspPackedAt(const_cast<double*>(Q), i, i);
      sspPackedAt(inverse, i, i) = q > kTinyVariance ? 1.0 / q : 0.0;
    }
    return;
  }
  if (form != kSspFormFull) return;
  const int64_t size = int64_t{width} * (width + 1) / 2;
  double* block = work;
  double* result = work + size;
  double* sweep = result + size;
  auto* flags = reinterpret_cast<char*>(sweep + width);
  sspPackedSubBlock(block, first, Q, width);
  ssnSymGeneralInverse(block, width, result, nullptr, nullptr, kSingularityTolerance, sweep, flags,
                       0);
  sspPackedInsertBlock(inverse, first, result, width);
}

}  // namespace

SspCovFamilyView sspRunCovFamilyView(SspRunModel& run, const SspRunDerivTargets& targets,
                                     const SspAdjointFamilyInputs& inputs,
                                     SspRunCovFamily* family) {
  *family = SspRunCovFamily{&run, invariant(targets), &inputs};
  const SspModelPart& model = run.model;
  SspCovFamilyView v;
  v.model = family;
  v.componentFirst = model.namedParmCount;
  v.rowCount = model.namedParmCount + model.unnamedParmCount;
  v.disturbanceSum = inputs.disturbanceAdjoint;
  v.initialSum = inputs.initialAdjoint;
  v.disturbanceDerivative = targets.covDeriv;
  v.initialDerivative = targets.initialDeriv;
  v.stateDim = family->targets.stateDim;
  v.disturbanceGap = inputs.gap;
  v.disturbanceTraced = traced;
  v.initialTraced = traced;
  // The packed derivative is complete whatever the status says of dT's room.
  v.derive = [](void* self, int32_t j, int32_t initial, double h, int32_t t) {
    auto& f = *static_cast<SspRunCovFamily*>(self);
    const int32_t n1 = f.run->model.namedParmCount;
    if (j >= n1)
      sspUnnamedParmSystemDeriv(j - n1, *f.run, f.targets, initial, h, t);
    else
      sspNamedParmSystemDeriv(j, *f.run, f.targets, initial, h, t);
    return 0;
  };
  return v;
}

void sspDisturbanceInverseB(const SspModelPart& model, const double* Q, int32_t m, double* inverse,
                            double* work) {
  if (m <= 0 || Q == nullptr || inverse == nullptr || work == nullptr) return;
  for (int32_t b = 0; b < model.stateCount && model.stateRecords != nullptr; ++b) {
    const SspElement& block = model.stateRecords[b];
    if (block.used == 0 || block.excluded != 0 || block.cov.form == kSspFormNone) continue;
    const int32_t e = block.firstStateIndex;
    if (e < 0 || e + block.width > m) continue;
    if (block.kind == kSspStateLocalLinear) {
      // The level and the slope each have their own covariance.
      const int32_t half = block.width / 2;
      invertBlock(Q, e, half, block.cov.form, inverse, work);
      invertBlock(Q, e + half, half, block.slopeCov.form, inverse, work);
      continue;
    }
    // The copies of a cycle's or a season's covariance sit on the block's diagonal, so the
    // whole block's inverse is the blockwise one. A VARMA block with moving-average terms
    // carries R Sigma R' over its 2k states, full whatever the innovation covariance's form.
    const bool movingAverage =
        block.kind == kSspStateVarma && block.arma != nullptr && block.arma->spec.q > 0;
    invertBlock(Q, e, block.width, movingAverage ? kSspFormFull : block.cov.form, inverse, work);
  }
  for (int32_t g = 0; g < model.trendCount && model.trendRecords != nullptr; ++g) {
    const SspTrend& trend = model.trendRecords[g];
    if (trend.used == 0) continue;
    const int32_t w = sspTrendSeriesStates(trend);
    const bool diagonal = trend.kind == kSspTrendRandomWalk || trend.kind == kSspTrendLocalLinear ||
                          trend.kind == kSspTrendDampedLocalLinear;
    for (int32_t j = 0; j < sspTrendSeriesCount(trend); ++j) {
      const int32_t first = trend.firstStateIndex + j * w;
      if (first < 0 || first + w > m) continue;
      invertBlock(Q, first, w, diagonal ? kSspFormDiagonal : kSspFormFull, inverse, work);
    }
  }
}

}  // namespace ssm
