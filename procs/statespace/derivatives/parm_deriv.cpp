// The derivatives of the system matrices by one PARMS parameter: the cleared target, dT by the
// rule both run paths share (parm_transition_deriv) from the block's records, and the covariance
// part.
#include "procs/statespace/derivatives/parm_deriv.h"

#include <algorithm>

#include "procs/statespace/derivatives/carried_deriv_rows.h"
#include "procs/statespace/derivatives/parm_deriv_parts.h"
#include "procs/statespace/derivatives/parm_transition_deriv.h"
#include "procs/statespace/model/kind_rows.h"
#include "statespace/sparse_rows.h"

namespace ssm {

using namespace parmderiv;

namespace {

// The block's records as the shared rule of dT reads them (sspParmTransitionRows).
struct TransitionSource {
  const SspBlock& block;
  const SspContext& context;
};

SspParmTransitionEntry programmedEntry(const void* source, int32_t k) {
  const SspBlock& block = static_cast<const TransitionSource*>(source)->block;
  return {block.transRows[k], block.transColumns[k], block.transValue[k]};
}

SspParmRateTrend rateTrend(const void* source, int32_t k) {
  const auto& [block, context] = *static_cast<const TransitionSource*>(source);
  const SspTrendDecl& item = context.decls.trendDecls[block.trendRateItems[k]];
  return {item.kind,
          item.firstStateIndex,
          item.seriesCount,
          sspTrendSeriesStateCount(item.kind, item.order),
          valueOf(item.dampingSymbol, item.dampingValue),
          block.trendRateValue[k]};
}

SspParmCycle cycle(const void* source, int32_t k) {
  const auto& [block, context] = *static_cast<const TransitionSource*>(source);
  const SspDerivCycle& record = block.cycles[k];
  if (record.stateIndex < 0 || record.stateIndex >= context.decls.stateDeclCount)
    return {0, 0, 0.0, 0.0, 0, -1, -1};
  const SspStateDecl& item = context.decls.stateDecls[record.stateIndex];
  return {item.firstStateIndex,
          item.seriesCount,
          valueOf(item.rhoSymbol, item.rhoValue),
          valueOf(item.periodSymbol, item.periodValue),
          item.continuousTime != 0 ? 1 : 0,
          record.dampingLink,
          record.periodLink};
}

// The carried rows of dT when the parameter reaches the rows they combine: a carried response's
// row becomes z' dT on the first L states, followed by its lag coefficients.
void carriedRows(const SspBlock& block, int32_t t, const SspContext& context,
                 SspDerivRowWriter& rows) {
  const bool deplag = deplagCarried(context);
  if ((deplag ? block.lagTransRows : block.respTransRows) == 0) return;
  const int32_t n = context.model.stateDim;
  const int32_t L = std::min(context.model.baseStateDim, n);
  const CarriedResponses carried = carriedResponses(context, t, deplag);
  sspCarriedDerivRows({L, n, carried.count(), carried.states.data(), carried.loadings.data(), true,
                       false, nullptr, context.model.systemWork},
                      rows);
}

// dT rewritten: the parameter's entries, then the carried rows from the rows they combine.
void transitionRows(const SspBlock& block, double gap, int32_t t, const SspContext& context) {
  if (block.transMatrix == nullptr || block.transCount <= 0) return;
  const SspDerivValues values =
      fetchValues(block, block.transDerivProgram, block.transDerivKept, context);
  const TransitionSource source{block, context};
  SspDerivRowWriter rows(block.transMatrix, block.transCapacity);
  rows.clear();
  sspParmTransitionRows({values.values, values.count, gap, block.transEntryCount, programmedEntry,
                         block.trendRateCount, rateTrend, block.cycleCount, cycle, &source},
                        rows);
  carriedRows(block, t, context, rows);
}

}  // namespace

int32_t sspParmDerivative(int32_t parm, SspContext& context, int32_t initial, double gap,
                          int32_t t) {
  if (context.model.parmBlocks == nullptr || parm < 0 || parm >= context.model.parmBlockCount)
    return 0;
  const SspBlock& block = context.model.parmBlocks[parm];
  double* target = initial != 0 ? context.model.elementDerivCov2 : context.model.elementDerivCov;
  const int64_t n = context.model.stateDim;
  if (target != nullptr && n > 0) std::fill(target, target + n * (n + 1) / 2, 0.0);
  transitionRows(block, gap, t, context);
  return sspParmCovDerivative(block, t, gap, initial, target, context);
}

}  // namespace ssm
