// The callback tables of the filter binding. The system side makes the system of a time point
// current (the program runs for the time point's data when the system varies with the
// observations, then the system is rebuilt) and forms the transition products from the sparse
// rows of T or T' (or their pair lists when the pattern is simple). The derivative side fills
// the one set of derivative matrices of the context (dQ, dT, the cross block) for the row the
// filter is about to propagate, and forms the row's products from them.
#include <algorithm>
#include <cmath>

#include "procs/statespace/derivatives/component_deriv.h"
#include "procs/statespace/model/deriv_blocks.h"
#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/model/filter_handoff.h"
#include "procs/statespace/likelihood/prepare_likelihood.h"
#include "procs/statespace/likelihood/transition_products.h"
#include "procs/statespace/derivatives/parm_deriv.h"
#include "procs/statespace/model/model_services.h"
#include "procs/statespace/model/system_at_time.h"
#include "procs/statespace/model/time_points.h"
#include "statespace/sparse_rows.h"

namespace ssm {
namespace {

int64_t packedSize(int64_t n) { return n * (n + 1) / 2; }

SspContext& contextOf(const StateSpaceSystemOps* ops) {
  return *static_cast<SspContext*>(ops->context);
}
SspContext& contextOf(const StateBlockOps* ops) { return *static_cast<SspContext*>(ops->context); }

// The first observation of time point `point`, within the loaded observations.
int32_t observationOf(const SspContext& context, int32_t point) {
  int32_t observation = point;
  const auto* setup = static_cast<const SspFilterSetup*>(context.model.filterData);
  const SspTimePattern* pattern = setup != nullptr ? setup->timePattern : nullptr;
  if (context.data.timeStartObs != nullptr && pattern != nullptr && point < pattern->timePoints)
    observation = context.data.timeStartObs[point];
  return std::clamp(observation, 0, std::max(context.data.nObs - 1, 0));
}

// The first failure of a per-time system build in the current pass (sspFilterPass reads it).
void failStep(SspContext& context, int32_t status) {
  if (context.estimation.timeStepStatus == 0) context.estimation.timeStepStatus = status;
}

// Whether the system of a time point is a function of the parameters and the gap alone: no
// program value it reads changes with the data, no response is carried in the state (its rows
// are the next observation's loadings) and there is no DEPLAG (its coefficients are those of
// the time point). Then a rebuild for the gap of the last one writes the same matrices again,
// and the set-time hook keeps them. A debugging check of the transposed copy rebuilds at
// every time point, as it reports per time point.
bool rebuildRepeats(const SspContext& c) {
  return c.model.stateConstant != 0 && c.decls.deplagDeclCount == 0 &&
         c.decls.deplagIndexedCount == 0 && c.decls.stateFormResponseCount == 0 &&
         c.model.respStateLoading == nullptr && c.decls.transCheck == 0;
}

bool systemAlreadyBuilt(const SspContext& c, double gap, int32_t withTranspose) {
  return c.model.builtSystemValid != 0 && c.model.builtSystemGap == gap &&
         (withTranspose == 0 || c.model.builtSystemTranspose != 0) && rebuildRepeats(c);
}

SspTransitionProducts productsOf(const StateSpaceSystemOps* ops) {
  const SspAssembledModel& m = contextOf(ops).model;
  return {m.transition,      m.transitionTransposed, m.transitionPairs, m.transitionPairCount,
          m.transposedPairs, m.transposedPairCount,  m.disturbanceCov,  m.stateDim};
}

// The row's transition derivative: the PARMS parameter's own dT, else the component
// parameters'.
const SparseRows* rowTransition(const SspContext& c, int32_t row) {
  if (row < c.estimation.parmsParmCount)
    return c.model.parmBlocks != nullptr && row < c.model.parmBlockCount
               ? c.model.parmBlocks[row].transMatrix
               : nullptr;
  return c.model.elementDerivTransition;
}

SspDerivativeProducts derivativesOf(const StateBlockOps* ops, int32_t row) {
  const SspContext& c = contextOf(ops);
  return {rowTransition(c, row),      c.model.transition, c.model.elementDerivCov,
          c.model.elementDerivLoading, c.model.augDim,     c.model.stateDim};
}

// Whether every time point of the BY group has the gap `gap`: equally spaced data (no spacing
// table) and the unit gap, which the time points past the last one also get.
bool gapsAll(const SspContext& c, double gap) {
  const auto* setup = static_cast<const SspFilterSetup*>(c.model.filterData);
  const SspTimePattern* pattern = setup != nullptr ? setup->timePattern : nullptr;
  return gap == 1.0 && (pattern == nullptr || pattern->spacings == nullptr);
}

// The one entry t of an order-1 T that the scalar forms of transition_products.cpp take (its
// row's one stored entry, the pair lists' one item of T and of T'), or false.
bool scalarEntry(const SspAssembledModel& m, double* t) {
  const SparseRows* T = m.transition;
  const SparseRows* Tt = m.transitionTransposed;
  if (m.stateDim != 1 || T == nullptr || Tt == nullptr || T->rows != 1 || T->columns != 1 ||
      Tt->rows != 1 || Tt->columns != 1 || T->rowTable == nullptr || Tt->rowTable == nullptr ||
      T->rowTable[0].count != 1 || Tt->rowTable[0].count != 1 || m.transitionPairCount != 1 ||
      m.transposedPairCount != 1)
    return false;
  const double v = T->rowTable[0].first[0].value;
  for (const SparsePairItem* item : {m.transitionPairs, m.transposedPairs})
    if (item == nullptr || item->outputIndex != 0 || item->inputIndex != 0 ||
        item->first->value != v || item->second->value != v)
      return false;
  *t = v;
  return true;
}

// After a set-time call: the system it made current is that of every time point of the pass
// when the hook would only keep it (systemAlreadyBuilt) at every other one: it is built, nothing
// it is made of changes with the data, and every gap is the one it was built for.
void stayingSystem(const StateSpaceSystemOps* ops, StayingSystem* out) {
  const SspContext& c = contextOf(ops);
  *out = StayingSystem{};
  if (c.model.stateDim == 0 || c.model.builtSystemValid == 0 || !rebuildRepeats(c) ||
      c.estimation.timeStepStatus != 0 || !gapsAll(c, c.model.builtSystemGap))
    return;
  out->stays = 1;
  double t = 0.0;
  if (c.model.disturbanceCov != nullptr && scalarEntry(c.model, &t)) {
    out->scalar = 1;
    out->transition = t;
    out->disturbanceCovariance = c.model.disturbanceCov;
    return;
  }
  // Larger orders whose sandwiches come from the pair lists (transition_products.cpp): the
  // passes form the same sparse products from the rows and lists themselves.
  const SparseRows* T = c.model.transition;
  if (c.model.stateDim >= 2 && c.model.disturbanceCov != nullptr && T != nullptr &&
      T->rowTable != nullptr && T->rows == c.model.stateDim && T->columns == c.model.stateDim &&
      c.model.transitionTransposed != nullptr &&
      c.model.transitionTransposed->rowTable != nullptr &&
      c.model.transitionTransposed->rows == c.model.stateDim &&
      c.model.transitionPairs != nullptr && c.model.transitionPairCount > 0 &&
      c.model.transposedPairs != nullptr && c.model.transposedPairCount > 0) {
    out->sparse = 1;
    out->transitionRows = T;
    out->transposedRows = c.model.transitionTransposed;
    out->pairs = c.model.transitionPairs;
    out->pairCount = c.model.transitionPairCount;
    out->transposedPairs = c.model.transposedPairs;
    out->transposedPairCount = c.model.transposedPairCount;
    out->disturbanceCovariance = c.model.disturbanceCov;
  }
}

}  // namespace

// The time gap before time point `point` (1 for equally spaced data and past the last point).
double sspGapBefore(const SspContext& context, int32_t point) {
  const auto* setup = static_cast<const SspFilterSetup*>(context.model.filterData);
  const SspTimePattern* pattern = setup != nullptr ? setup->timePattern : nullptr;
  return pattern != nullptr ? sspGapBeforePoint(pattern->spacings, pattern->timePoints, point)
                            : 1.0;
}

void sspCbSetTime(const StateSpaceSystemOps* ops, FilterSystemStep* step, int32_t withTranspose) {
  SspContext& c = contextOf(ops);
  // The system made current at time t moves the state to time point t + 1: it is computed from
  // that time point's data and over the gap before it.
  const int32_t t = step->time;
  const int32_t next = t + 1;
  const double gap = sspGapBefore(c, next);
  if (c.model.stateDim == 0) return;
  if (c.data.idDeltaSymbol != nullptr && c.data.idDeltaSymbol->value != nullptr)
    *c.data.idDeltaSymbol->value = gap;
  c.estimation.currentTimeIndex = t;
  if (c.model.stateConstant == 0) {
    HostRunResult result{};
    c.estimation.runStatus = sspRunProgramAt(c, observationOf(c, next), &result);
    // A program that raised its error flag goes on to the system build: what it left missing
    // fails the pass below, what it computed is this time point's system.
    if (c.estimation.runStatus != 0 || result.stopped != 0) {
      failStep(c, c.estimation.runStatus != 0 ? c.estimation.runStatus : kSspPrepareFailed);
      return;
    }
  }
  if (systemAlreadyBuilt(c, gap, withTranspose)) return;
  const int32_t status = sspSystemAtTime(t, gap, 0, withTranspose, c);
  if (status != 0) {
    failStep(c, status);
    return;
  }
  c.model.builtSystemValid = 1;
  c.model.builtSystemGap = gap;
  c.model.builtSystemTranspose = withTranspose;
  // A program that ran for this time point may have left a missing value in a system entry (a
  // variance computed from a missing observation): the filter would carry it into every later
  // step, so the pass fails, naming the symbol once per BY group.
  const SspBuiltSystemValues built{
      c.model.transition, c.model.disturbanceCov,  c.model.stateDim,
      c.model.stateInput, c.model.loadedAugMatrix, int64_t{c.model.stateDim} * c.model.augDim};
  if (c.model.stateConstant == 0 && !sspBuiltSystemFinite(built)) {
    if (const auto missing = sspFindMissingElement(c); missing.found())
      sspReportMissingValue(c, missing.symbol, missing.item, observationOf(c, next));
    failStep(c, kSspPrepareFailed);
  }
}

void sspCbBlockSetTime(const StateBlockOps* ops, int32_t row, FilterSystemStep* step) {
  SspContext& c = contextOf(ops);
  const int32_t t = step->time;
  const double gap = sspGapBefore(c, t + 1);
  if (c.model.stateDim == 0) return;
  const int64_t packed = packedSize(c.model.stateDim);
  if (row < c.estimation.parmsParmCount) {
    const SspBlock* block = c.model.parmBlocks != nullptr && row < c.model.parmBlockCount
                                ? &c.model.parmBlocks[row]
                                : nullptr;
    if (block != nullptr && (block->transCount > 0 || block->covCount > 0 ||
                             block->initCovCount > 0 || block->secondCovCount > 0)) {
      sspParmDerivative(row, c, 0, gap, t);
      return;
    }
    if (c.model.elementDerivCov != nullptr)
      std::fill(c.model.elementDerivCov, c.model.elementDerivCov + packed, 0.0);
    if (t == 0 && c.model.elementDerivCov2 != nullptr)
      std::fill(c.model.elementDerivCov2, c.model.elementDerivCov2 + packed, 0.0);
    return;
  }
  if (c.estimation.componentParmCount <= 0) return;
  const FilterModelState* state = sspModelStateOf(c);
  const bool active =
      state != nullptr && state->elementActive != nullptr && state->elementActive[row] == 1;
  if (c.estimation.smoothGradCount == 0 || active)
    sspComponentParmDerivative(c, row - c.estimation.parmsParmCount, 0, gap, t);
}

void sspFillEngineTables(SspContext& context, SspEngineBinding& binding) {
  StateSpaceSystemOps& ops = binding.systemOps;
  ops = StateSpaceSystemOps{};
  ops.timeVarying = 1;
  ops.context = &context;
  ops.setTime = sspCbSetTime;
  sspFillTransitionSlots<productsOf>(ops);
  ops.stayingSystem = stayingSystem;

  StateBlockOps& block = binding.blockOps;
  block = StateBlockOps{};
  // The derivative matrices are one set for the row at hand: they are refilled before every
  // row's propagation.
  block.elementVarying = 1;
  block.context = &context;
  block.elementAtTime = sspCbBlockSetTime;
  const bool crossBlock = context.model.loadedAugCount > 0 &&
                          context.model.loadedAugDerivFlag != 0 &&
                          context.model.elementDerivLoading != nullptr;
  sspFillDerivativeSlots<derivativesOf>(block, crossBlock);
}

}  // namespace ssm
