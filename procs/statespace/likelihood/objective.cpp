// sspObjective and sspObjectiveGrad: one pass of the diffuse filter at the current parameter
// values, with the derivative recursions of the active rows for the gradient; the parameters
// whose gradient comes from the smoothed disturbances are served by a smoothing pass after it,
// whose per-step hook accumulates r r' - N (the score of the disturbance covariance per unit).
#include "procs/statespace/likelihood/objective.h"

#include <algorithm>

#include "procs/statespace/derivatives/component_deriv.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/likelihood/objective_pass.h"
#include "procs/statespace/likelihood/prepare_likelihood.h"
#include "procs/statespace/frame/group_recovery.h"
#include "procs/statespace/model/model_services.h"
#include "procs/statespace/likelihood/smoothed_scores.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/model/system_at_time.h"
#include "runtime/missing.h"
#include "statespace/dense_algebra.h"
#include "statespace/diffuse_filter.h"
#include "statespace/filter_likelihood.h"
#include "statespace/smoother.h"
#include "statespace/vector_kernels.h"

namespace ssm {
namespace {

SspContext& contextOf(FilterModelState* state) {
  return *static_cast<SspContext*>(state->elementOps->context);
}

int32_t prepare(void* model, bool gradient) {
  return sspPrepareObjective(*static_cast<SspContext*>(model), gradient);
}

int32_t filterPass(void* model) {
  SspContext& c = *static_cast<SspContext*>(model);
  return sspFilterPass(c, sspFilterSystemOf(c), sspFilterDataOf(c), &sspEngineOf(c)->run);
}

// The smoothing pass runs backwards from the last time point.
void smoothingStart(FilterModelState* state, void* /*run*/) {
  SspContext& c = contextOf(state);
  SspEngineBinding* b = sspEngineOf(c);
  sspSmootherStart(&b->layout, &b->smootherTime, &b->smootherOffset);
}

// Adds r r' - N of the step to smoothGradAccum (sspAddSmoothedScore).
void accumulateSmoothedScore(FilterModelState* state, const StateSpaceSystemOps* /*ops*/,
                             FilterSystemStep* /*step*/, const SmoothedStateRecord* smoothed,
                             double* /*work*/) {
  SspContext& c = contextOf(state);
  SspEngineBinding* b = sspEngineOf(c);
  sspAddSmoothedScore(*smoothed, b->smootherTime--, b->layout.n, c.model.stateDim, b->smoothWork,
                      c.estimation.smoothGradAccum);
}

// The STATE item that component parameter k enters.
const SspStateDecl* ownerItem(const SspContext& c, int32_t k) {
  if (c.model.elementParms == nullptr || k < 0 || k >= c.model.elementParmCount) return nullptr;
  const SspElementParm& parm = c.model.elementParms[k];
  if (parm.ownerKind != kSspOwnerState || parm.ownerIndex < 0 ||
      parm.ownerIndex >= c.decls.stateDeclCount)
    return nullptr;
  return &c.decls.stateDecls[parm.ownerIndex];
}

// dQ of component parameter k of parameter j into elementDerivCov.
int32_t covDerivative(void* model, int32_t j) {
  SspContext& c = *static_cast<SspContext*>(model);
  return sspComponentParmDerivative(c, j - c.estimation.parmsParmCount, 0, 1.0, 1);
}

void smoothedGradient(void* model, double* g) {
  sspSmoothedDisturbanceGrad(*static_cast<SspContext*>(model), g);
}

}  // namespace

SspObjectivePass sspContextObjectivePass(SspContext& c) {
  SspEngineBinding* b = sspEngineOf(c);
  SspObjectivePass pass;
  pass.model = &c;
  pass.system = sspFilterSystemOf(c);
  pass.data = sspFilterDataOf(c);
  pass.run = &b->run;
  pass.workspace = b->workspace;
  pass.state = sspModelStateOf(c);
  pass.parmCount = c.estimation.parmCount;
  pass.stateDim = c.model.stateDim;
  pass.secondAugmentation = c.estimation.likelihoodVariant != 0;
  pass.lastObjective = &c.estimation.lastObjective;
  pass.prepare = prepare;
  pass.filterPass = filterPass;
  pass.smoothedParms = c.estimation.smoothGradCount > 0;
  pass.scoreSum = c.estimation.smoothGradAccum;
  pass.smootherStart = smoothingStart;
  pass.smootherStep = accumulateSmoothedScore;
  pass.smoothedGradient = smoothedGradient;
  return pass;
}

int32_t sspPrepareObjective(SspContext& c, bool withTranspose) {
  sspLoadParameterValues(c);
  c.estimation.currentTimeIndex = 0;
  const int32_t status = sspPrepareLikelihood(c, 0);
  if (status != 0) return status;
  sspRunProgramOnce(c);
  return sspSystemAtTime(0, 0.0, 1, withTranspose ? 1 : 0, c);
}

int32_t sspObjective(SspContext& context, double* f) {
  *f = kRtMissing;
  SspEngineBinding* b = sspEngineOf(context);
  if (b == nullptr || b->workspace == nullptr) return kSspEngineNoRecords;
  try {
    return sspObjectivePassValue(sspContextObjectivePass(context), f);
  } catch (const SspGroupAbandoned&) {
    *f = kRtMissing;
    return kSspObjectiveAbandoned;
  }
}

int32_t sspObjectiveGrad(SspContext& context, double* f, double* g) {
  SspContext& c = context;
  *f = kRtMissing;
  SspEngineBinding* b = sspEngineOf(c);
  FilterModelState* state = sspModelStateOf(c);
  if (b == nullptr || b->workspace == nullptr) return kSspEngineNoRecords;
  if (c.estimation.parmCount <= 0) return sspObjective(c, f);
  // Without derivative records (no memory for them, or not asked for) there is no gradient.
  if (state == nullptr || b->records == nullptr) return kSspEngineNoRecords;
  try {
    return sspObjectivePassGradient(sspContextObjectivePass(c), f, g);
  } catch (const SspGroupAbandoned&) {
    *f = kRtMissing;
    return kSspObjectiveAbandoned;
  }
}

void sspSmoothedDisturbanceGrad(SspContext& context, double* g) {
  SspContext& c = context;
  if (c.estimation.smoothGradParms == nullptr || c.estimation.smoothGradAccum == nullptr ||
      c.model.elementDerivCov == nullptr)
    return;
  const SspSmoothedCovTrace trace{&c, c.estimation.smoothGradAccum, c.model.elementDerivCov,
                                  c.model.stateDim, covDerivative};
  sspSmoothedCovEntries(trace, c.estimation.smoothGradParms, c.estimation.smoothGradCount,
                        c.estimation.parmsParmCount, [&](int32_t k) { return ownerItem(c, k); },
                        g);
}

}  // namespace ssm
