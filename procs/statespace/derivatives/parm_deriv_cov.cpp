// The covariance part of the PARMS-parameter derivatives: per list of the derivative block, the
// STATE item's rule by kind (general, predefined, cycle, VARMA), the TREND item's table and the
// IRREG variance carried in the state.
#include <algorithm>
#include <vector>

#include "procs/statespace/derivatives/carried_deriv_rows.h"
#include "procs/statespace/derivatives/cycle_parm_deriv.h"
#include "procs/statespace/derivatives/cycle_rotation_deriv.h"
#include "procs/statespace/derivatives/parm_deriv_parts.h"
#include "procs/statespace/derivatives/varma_block_deriv.h"
#include "procs/statespace/model/matrix_routines.h"
#include "procs/statespace/model/state_block_values.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/model/varma_covariance.h"

namespace ssm {

using namespace parmderiv;

namespace {

struct CovCall {
  const SspDerivValues& values;
  int32_t initial;
  double gap;
  double* target;
  SspContext& context;
  double* work;
};

// General item: the option's block (the initial covariance on an initial call) at its first
// state; scalar and diagonal values of a factor option are square roots of the variances.
void generalItem(const SspStateDecl& item, const SspDerivElementList& record, const CovCall& call) {
  const SspCovarianceSpec& spec = call.initial != 0 ? item.cov1 : item.cov;
  if (spec.form != kSspFormIdentity && spec.form != kSspFormDiagonal && spec.form != kSspFormFull)
    return;
  const SspCovOptionOrder shape =
      sspCovOptionOrder(item.width, item.a1Count, spec.rank, spec.order, call.initial != 0);
  const int32_t m = shape.order, rank = shape.rank;
  if (m <= 0) return;
  const bool factor = spec.asFactor != 0;
  double* packed = call.work + 3 * int64_t{m} * m;
  optionBlockDerivative(spec, m, factor ? rank : m, factor && spec.form != kSspFormFull, record,
                        call.values, packed, call.work);
  sspPackedInsertBlock(call.target, record.firstStateIndex, packed, m);
}

// The current disturbance variance of series i of a cycle whose option a program gives.
double programmedCycleVariance(const void* source, int32_t i) {
  const SspCovarianceSpec& cov = static_cast<const SspStateDecl*>(source)->cov;
  return optionValue(cov, cov.form == kSspFormIdentity ? 0 : i);
}

SspCycleAt cycleAt(const SspStateDecl& item, const SspDerivElementList& record,
                   const CovCall& call) {
  return {record.firstStateIndex,
          item.seriesCount >= 1 ? item.seriesCount : 1,
          valueOf(item.rhoSymbol, item.rhoValue),
          valueOf(item.periodSymbol, item.periodValue),
          item.continuousTime,
          call.gap,
          call.initial};
}

// Continuous-time cycle (one series): its variances over the gap and its stationary variance
// through the variance's and the damping's derivatives, by the rule of both run paths.
void continuousCycle(const SspStateDecl& item, const SspDerivElementList& record,
                     const CovCall& call) {
  const double dv = record.count > 0 ? call.values.at(record.valueSymbols[0]) : 0.0;
  const double G = record.dampingFlag != 0 ? call.values.at(record.dampingLink) : 0.0;
  sspContinuousCycleCovDerivative(cycleAt(item, record, call), -1, G, dv,
                                  {programmedCycleVariance, &item}, call.target);
}

// Discrete cycle: the disturbance covariance is the option's block on both halves; the initial
// covariance is that block S times 1 / (1 - rho^2) (sspCycleStationaryScale: none at a damping
// of 1 or more, as the builder writes it), and the damping's derivative moves it by
// 2 rho G S / (1 - rho^2)^2 at the block the system holds now.
void discreteCycle(const SspStateDecl& item, const SspDerivElementList& record,
                   const CovCall& call) {
  const SspCycleAt cycle = cycleAt(item, record, call);
  const double scale = call.initial != 0 ? sspCycleStationaryScale(cycle.rho) : 1.0;
  if (scale == 0.0) return;
  if (record.count > 0) {
    sspItemCovFormDerivative(item.cov, call.values, 0, record, item, call.target, call.work);
    if (call.initial != 0)
      for (int32_t i = cycle.first; i < cycle.first + 2 * cycle.k; ++i)
        for (int32_t j = cycle.first; j <= i; ++j) sspPackedAt(call.target, i, j) *= scale;
  }
  if (call.initial != 0 && record.dampingFlag != 0)
    sspCycleStationaryDampingDerivative(call.context.model.disturbanceCov, cycle.first, cycle.k,
                                        item.cov.form == kSspFormFull, cycle.rho,
                                        call.values.at(record.dampingLink), call.target);
}

// VARMA: the innovation covariance's derivative (k x k, from the option's listed values), which
// the block's covariance routine turns into the derivative of the block's disturbance covariance
// (step) or stationary initial covariance (initial), by the rule of both run paths
// (sspVarmaParmBlockDerivative).
int32_t varmaItem(const SspStateDecl& item, const SspDerivElementList& record,
                  const CovCall& call) {
  const int32_t k = item.seriesCount;
  if (item.varma == nullptr || k <= 0) return 0;
  if (call.context.model.varmaWork == nullptr) return 1;
  const SspCovarianceSpec& cov = item.cov;
  double* innovation = call.work + 3 * int64_t{k} * k;
  // The predefined items use their scalar and diagonal values as variances (no squaring).
  optionBlockDerivative(cov, k, cov.asFactor != 0 && cov.rank >= 1 ? cov.rank : k, false, record,
                        call.values, innovation, call.work);
  SspDerivRowWriter noTransition(nullptr, 0);
  return sspVarmaParmBlockDerivative(
      {*item.varma, SspVarmaParmSide::kInnovation, -1, nullptr, innovation, record.firstStateIndex,
       k, item.width, call.initial, call.context.model.disturbanceCov, -1,
       call.initial != 0 ? nullptr : call.target, call.initial != 0 ? call.target : nullptr,
       call.context.model.varmaWork, noTransition});
}

int32_t stateItem(const SspDerivElementList& record, const CovCall& call) {
  const SspContext& c = call.context;
  if (record.declIndex < 0 || record.declIndex >= c.decls.stateDeclCount) return 0;
  const SspStateDecl& item = c.decls.stateDecls[record.declIndex];
  switch (item.kind) {
    case kSspStateGeneral:
      generalItem(item, record, call);
      return 0;
    case kSspStateCycle:
      if (item.continuousTime != 0)
        continuousCycle(item, record, call);
      else
        discreteCycle(item, record, call);
      return 0;
    case kSspStateVarma:
      return varmaItem(item, record, call);
    default:
      sspItemCovFormDerivative(item.cov, call.values, 0, record, item, call.target, call.work);
      return 0;
  }
}

// An IRREG variance carried in the state: its diagonal entry.
void irregItem(const SspDerivElementList& record, const CovCall& call) {
  const SspContext& c = call.context;
  if (record.declIndex < 0 || record.declIndex >= c.decls.irregDeclCount || record.count < 1)
    return;
  if (c.decls.irregDecls[record.declIndex].varianceSymbol == nullptr) return;
  const int32_t place = record.valueSymbols[0];
  if (!call.values.has(place)) return;
  sspPackedAt(call.target, record.firstStateIndex, record.firstStateIndex) = call.values.at(place);
}

// The carried rows of dQ over the gap, by the rule of both run paths (sspCarriedDerivRows): z' dQ
// over the first L states, z' dQ z on the diagonal and z_i' dQ z_j between carried responses.
void carriedRows(const SspBlock& block, int32_t t, double* target, const SspContext& context) {
  const bool deplag = deplagCarried(context);
  if ((deplag ? block.lagCovRows : block.respCovRows) == 0) return;
  const CarriedResponses carried = carriedResponses(context, t, deplag);
  SspDerivRowWriter noTransition(nullptr, 0);
  sspCarriedDerivRows(
      {context.model.baseStateDim, context.model.stateDim, carried.count(), carried.states.data(),
       carried.loadings.data(), false, true, target, context.model.systemWork},
      noTransition);
}

}  // namespace

int32_t sspParmCovDerivative(const SspBlock& block, int32_t t, double gap, int32_t initial,
                             double* target, SspContext& context) {
  if (context.model.stateDim <= 0 || target == nullptr || context.model.systemWork == nullptr)
    return 0;
  double* work = context.model.systemWork;
  if (initial == 0 && block.secondCovListCount > 0 && block.secondCovLists != nullptr) {
    const SspDerivValues values =
        fetchValues(block, block.secondCovDerivProgram, block.secondCovDerivKept, context);
    for (int32_t l = 0; l < block.secondCovListCount; ++l) {
      const SspDerivElementList& record = block.secondCovLists[l];
      if (record.declIndex < 0 || record.declIndex >= context.decls.stateDeclCount) continue;
      const SspStateDecl& item = context.decls.stateDecls[record.declIndex];
      sspItemCovFormDerivative(item.slopeCov, values, 1, record, item, target, work);
    }
  }
  const int32_t count = initial != 0 ? block.initCovListCount : block.covListCount;
  const SspDerivElementList* lists = initial != 0 ? block.initCovLists : block.covLists;
  const SspDerivValues values =
      initial != 0 ? fetchValues(block, block.initCovDerivProgram, block.initCovDerivKept, context)
                   : fetchValues(block, block.covDerivProgram, block.covDerivKept, context);
  const CovCall call{values, initial, gap, target, context, work};
  for (int32_t l = 0; l < count && lists != nullptr; ++l) {
    const SspDerivElementList& record = lists[l];
    switch (record.source) {
      case kSspDerivSourceState:
        if (const int32_t status = stateItem(record, call); status != 0) return status;
        break;
      case kSspDerivSourceTrend:
        trendDerivative(record, values, initial, gap, target, context);
        break;
      case kSspDerivSourceIrreg:
        irregItem(record, call);
        break;
      default:
        break;
    }
  }
  if (initial == 0) carriedRows(block, t, target, context);
  return 0;
}

}  // namespace ssm
