// The row classification of the adjoint gradient and its post-pass contributions: a parameter
// that enters only the disturbance covariance, the initial covariance, an observation-noise
// variance or the loadings has the log-likelihood derivative 1/2 tr((r r' - N) dQ) summed over
// the steps, 1/2 tr((r0 r0' - N0) dP0), and over the observations 1/2 (u^2 - D) dH and
// (u a - (V z + C x) / H) . dz.
#include "procs/statespace/likelihood/adjoint_rows.h"

#include "procs/statespace/derivatives/component_deriv.h"
#include "procs/statespace/derivatives/parm_deriv.h"
#include "procs/statespace/likelihood/adjoint_gradient.h"
#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/likelihood/smoothed_scores.h"
#include "procs/statespace/model/deriv_blocks.h"
#include "procs/statespace/model/filter_handoff.h"
#include "procs/statespace/model/model_services.h"
#include "procs/statespace/model/system_assembly.h"

namespace ssm {
namespace {

const SspBlock* blockOf(const SspContext& c, int32_t row) {
  return c.model.parmBlocks != nullptr && row >= 0 && row < c.estimation.parmsParmCount &&
                 row < c.model.parmBlockCount
             ? &c.model.parmBlocks[row]
             : nullptr;
}

const SspElementParm* elementOf(const SspContext& c, int32_t row) {
  const int32_t k = row - c.estimation.parmsParmCount;
  return c.model.elementParms != nullptr && k >= 0 && k < c.model.elementParmCount
             ? &c.model.elementParms[k]
             : nullptr;
}

bool observationNoise(const SspStatementDecls& decls, const SspElementParm& parm) {
  return parm.ownerKind == kSspOwnerIrreg && parm.ownerIndex >= 0 &&
         parm.ownerIndex < decls.irregDeclCount &&
         decls.irregDecls[parm.ownerIndex].carriedInState == 0;
}

bool entersLoadings(const SspBlock& block, int32_t modelCount) {
  if (block.compCoefCount > 0) return true;
  if (block.modelTermCounts != nullptr)
    for (int32_t m = 0; m < modelCount; ++m)
      if (block.modelTermCounts[m] > 0) return true;
  return false;
}

// A PARMS parameter whose derivatives reach only what the smoothing pass has a score for: the
// disturbance and initial covariances, the observation-noise variances and the loadings. The
// loading score (u a - (V z + C x) / H) needs every response to have an observation noise of
// its own and outside the state: without one (a MODEL with no IRREG, or a response carried in
// the state) the parameter keeps its derivative recursions.
bool parmsServedBySmoothing(const SspStatementDecls& decls, const SspBlock& block) {
  if (block.transCount > 0 || block.secondCovCount > 0 || block.lagTransExtra > 0 ||
      block.lagTransRows > 0 || block.lagCovRows > 0 || block.lagCovExtra > 0 ||
      block.respTransExtra > 0 || block.respTransRows > 0 || block.respCovRows > 0 ||
      block.respCovExtra > 0)
    return false;
  if (entersLoadings(block, decls.modelCount) &&
      (decls.irregUsedCount != decls.modelCount || decls.lagFormResponseCount > 0))
    return false;
  return true;
}

bool entersDisturbance(const SspContext& c, int32_t row) {
  if (const SspBlock* block = blockOf(c, row)) return block->covCount > 0;
  const SspElementParm* parm = elementOf(c, row);
  return parm != nullptr && parm->affectsDisturbanceCov != 0;
}

bool entersInitial(const SspContext& c, int32_t row) {
  if (const SspBlock* block = blockOf(c, row)) return block->initCovCount > 0;
  const SspElementParm* parm = elementOf(c, row);
  return parm != nullptr && parm->affectsInitialCov != 0;
}

// The rows of one kind (PARMS rows or component rows) served by the smoothing pass.
bool served(const SspContext& c, int32_t row) {
  return row >= 0 && row < c.estimation.parmCount && !sspAdjointRowActive(c, row);
}

}  // namespace

bool sspAdjointRowActive(const SspContext& context, int32_t row) {
  const SspContext& c = context;
  if (row < c.estimation.parmsParmCount) {
    const SspBlock* block = blockOf(c, row);
    return block != nullptr && !parmsServedBySmoothing(c.decls, *block);
  }
  const SspElementParm* parm = elementOf(c, row);
  if (parm == nullptr) return false;
  if (parm->affectsTransition != 0 || parm->varyingModelTransition != 0 ||
      parm->transitionMarked != 0)
    return true;
  return parm->affectsDisturbanceCov == 0 && parm->affectsInitialCov == 0 &&
         !observationNoise(c.decls, *parm);
}

bool sspAdjointLoadingRow(const SspContext& context, int32_t row) {
  if (row < 0 || row >= context.estimation.parmsParmCount || sspAdjointRowActive(context, row))
    return false;
  const SspObservationRecord* record = sspFilterRecordsOf(context).observation;
  return record != nullptr && record->derivLoadings != nullptr && row < record->parmCount &&
         record->derivLoadings[row] != nullptr;
}

bool sspAdjointRowVaries(const SspContext& context, int32_t row) {
  if (const SspBlock* block = blockOf(context, row))
    return block->entersVaryingCovariance != 0 || block->perPointDerivative != 0;
  const SspElementParm* parm = elementOf(context, row);
  return parm != nullptr && (parm->spacingDependent != 0 || parm->perPointUpdate != 0);
}

int32_t sspAdjointFillCov(SspContext& context, int32_t row, int32_t initial, double gap,
                          int32_t t) {
  if (row < context.estimation.parmsParmCount)
    return sspParmDerivative(row, context, initial, gap, t);
  return sspComponentParmDerivative(context, row - context.estimation.parmsParmCount, initial, gap,
                                    t);
}

int32_t sspAdjointTraceDerivative(void* context, int32_t row, int32_t initial, double gap,
                                  int32_t t) {
  return sspAdjointFillCov(*static_cast<SspContext*>(context), row, initial, gap, t);
}

SspCovFamilyView sspAdjointCovFamilies(SspContext& context) {
  SspContext& c = context;
  SspCovFamilyView v;
  v.model = &c;
  v.componentFirst = c.estimation.parmsParmCount;
  v.rowCount = c.estimation.parmCount;
  v.disturbanceSum = c.estimation.smoothGradAccum;
  v.initialSum = c.estimation.initialAccum;
  v.disturbanceDerivative = c.model.elementDerivCov;
  v.initialDerivative = c.model.elementDerivCov2;
  v.stateDim = c.model.stateDim;
  // The rows whose dQ changes with time are traced at every step instead.
  v.disturbanceTraced = [](const void* context, int32_t row) {
    const auto& ctx = *static_cast<const SspContext*>(context);
    return served(ctx, row) && entersDisturbance(ctx, row) && !sspAdjointRowVaries(ctx, row);
  };
  v.initialTraced = [](const void* context, int32_t row) {
    const auto& ctx = *static_cast<const SspContext*>(context);
    return served(ctx, row) && entersInitial(ctx, row);
  };
  v.derive = sspAdjointTraceDerivative;
  // The initial covariance was built from the program's run on the first observation; after
  // the pass the program holds the last one's values, which differ when the state side follows
  // the observations.
  v.beforeInitial = [](void* context) {
    auto& ctx = *static_cast<SspContext*>(context);
    if (ctx.model.stateConstant == 0) sspRunProgramOnce(ctx);
  };
  return v;
}

}  // namespace ssm
