// sspObjective and sspObjectiveGrad: one pass of the diffuse filter at the current parameter
// values, with the derivative recursions of the active rows for the gradient; the parameters
// whose gradient comes from the smoothed disturbances are served by a smoothing pass after it,
// whose per-step hook accumulates r r' - N (the score of the disturbance covariance per unit).
#include "procs/statespace/likelihood/objective.h"

#include <algorithm>

#include "procs/statespace/derivatives/component_deriv.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/likelihood/prepare_likelihood.h"
#include "procs/statespace/step/step_main.h"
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

int64_t packedSize(int64_t n) { return n * (n + 1) / 2; }

SspContext& contextOf(FilterModelState* state) {
  return *static_cast<SspContext*>(state->elementOps->context);
}

int32_t likelihoodKind(const SspContext& c) {
  return c.likelihoodVariant != 0 ? kDevianceSecondAug : kDevianceDiffuse;
}

// Steps shared by both objectives up to the filter pass: parameter values, the observation
// side and the initial system.
int32_t prepare(SspContext& c, int32_t withTranspose) {
  sspLoadParameterValues(c);
  c.lastCovInput = nullptr;
  c.currentTimeIndex = 0;
  c.lastObjective = kRtMissing;
  const int32_t status = sspPrepareLikelihood(c, 0);
  if (status != 0) return status;
  sspRunProgramOnce(c);
  return sspSystemAtTime(0, 0.0, 1, withTranspose, c);
}

// The objective of the finished pass; 33 when its quadratic form was negative.
int32_t objectiveOf(SspContext& c, double* f) {
  const SspEngineBinding& b = *sspEngineOf(c);
  int32_t warning = 0;
  const double v = ssnProfileLogLikelihood(&b.workspace->totals, likelihoodKind(c), 0, 0, &warning);
  if (warning == kSspObjectiveNegativeResiduals) return warning;
  *f = 0.5 * v;
  return 0;
}

// The smoothing pass runs backwards from the last time point.
void smoothingStart(FilterModelState* state, void* /*run*/) {
  SspContext& c = contextOf(state);
  SspEngineBinding* b = sspEngineOf(c);
  b->smootherTime = b->layout.n + b->layout.h - 1;
}

// Adds r r' - N of the step to smoothGradAccum. At time t the cumulant belongs to the predicted
// state of t, whose disturbance entered with the transition from t - 1: the step of time 0
// (the initial state's) and the steps after the data carry no disturbance of Q.
void accumulateSmoothedScore(FilterModelState* state, const StateSpaceSystemOps* /*ops*/,
                             FilterSystemStep* /*step*/, const SmoothedStateRecord* smoothed,
                             double* /*work*/) {
  SspContext& c = contextOf(state);
  SspEngineBinding* b = sspEngineOf(c);
  const int32_t t = b->smootherTime--;
  if (t <= 0 || t >= b->layout.n || smoothed->scoreCumulant == nullptr) return;
  const int32_t n = c.stateDim;
  const double* score = sspSmoothedScoreStep(*smoothed, n, b->smoothWork);
  if (score == nullptr) return;
  ssnVecAdd(c.smoothGradAccum, c.smoothGradAccum, score, static_cast<int32_t>(packedSize(n)));
}

// The covariance form of the STATE item that component parameter k enters.
const SspStateDecl* ownerItem(const SspContext& c, int32_t k, int32_t* form) {
  if (c.elementParms == nullptr || k < 0 || k >= c.elementParmCount) return nullptr;
  const SspElementParm& parm = c.elementParms[k];
  if (parm.ownerKind != kSspOwnerState || parm.ownerIndex < 0 ||
      parm.ownerIndex >= c.stateDeclCount)
    return nullptr;
  const SspStateDecl& item = c.stateDecls[parm.ownerIndex];
  *form = item.cov.form;
  const SspCovarianceSpec& slope = item.slopeCov;
  if (item.kind == kSspStateLocalLinear && slope.freeElements > 0 &&
      k >= slope.firstElementParameter && k < slope.firstElementParameter + slope.freeElements)
    *form = slope.form;
  return &item;
}

}  // namespace

int32_t sspObjective(SspContext& context, double* f) {
  SspContext& c = context;
  *f = kRtMissing;
  SspEngineBinding* b = sspEngineOf(c);
  if (b == nullptr || b->workspace == nullptr) return kSspEngineNoRecords;
  try {
    int32_t status = prepare(c, 0);
    if (status != 0) return status;
    sspResetFilterRun(c);
    status = sspFilterPass(c, sspFilterSystemOf(c), sspFilterDataOf(c), &b->run);
    if (status != 0) return status;
    double value = kRtMissing;
    status = objectiveOf(c, &value);
    if (status != 0) return status;
    *f = value;
    c.lastObjective = value;
    return 0;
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
  if (c.parmCount <= 0) return sspObjective(c, f);
  // Without derivative records (no memory for them, or not asked for) there is no gradient.
  if (state == nullptr || b->records == nullptr) return kSspEngineNoRecords;
  try {
    int32_t status = prepare(c, 1);
    if (status != 0) return status;
    sspResetFilterRun(c);
    b->run.gradientRun = 1;
    b->run.smootherGradientRun = c.smoothGradCount > 0 ? 1 : 0;
    if (c.smoothGradCount > 0) {
      std::fill(c.smoothGradAccum, c.smoothGradAccum + packedSize(c.stateDim), 0.0);
      state->smootherStart = smoothingStart;
      state->smootherGradient = accumulateSmoothedScore;
    }
    std::fill(g, g + c.parmCount, 0.0);
    FilterSystem* system = sspFilterSystemOf(c);
    FilterData* data = sspFilterDataOf(c);
    status = sspFilterPass(c, system, data, &b->run);
    if (status != 0) return status;
    double value = kRtMissing;
    status = objectiveOf(c, &value);
    if (status != 0) return status;
    if (c.smoothGradCount > 0) {
      status = ssnSmoother(system, data, &b->run);
      if (status != 0) return status;
    }
    const int32_t p = c.parmCount;
    std::copy(state->collapsedGradient, state->collapsedGradient + p, g);
    if (c.smoothGradCount > 0) sspSmoothedDisturbanceGrad(c, g);
    ssnVecAdd(g, g, state->diffuseGradient, p);
    ssnVecScale(g, g, p, 0.5);
    ssnVecScale(state->gradientWork, state->gradientWork, p, -1.0);
    *f = value;
    c.lastObjective = value;
    return 0;
  } catch (const SspGroupAbandoned&) {
    *f = kRtMissing;
    return kSspObjectiveAbandoned;
  }
}

void sspSmoothedDisturbanceGrad(SspContext& context, double* g) {
  SspContext& c = context;
  if (c.smoothGradParms == nullptr || c.smoothGradAccum == nullptr || c.elementDerivCov == nullptr)
    return;
  for (int32_t s = 0; s < c.smoothGradCount; ++s) {
    const int32_t j = c.smoothGradParms[s];
    const int32_t k = j - c.parmsParmCount;
    int32_t form = kSspFormNone;
    const SspStateDecl* item = ownerItem(c, k, &form);
    if (item == nullptr || (form != kSspFormFull && form != kSspFormDiagonal)) continue;
    if (sspComponentParmDerivative(c, k, 0, 1.0, 1) != 0) continue;
    const int64_t first = item->firstStateIndex;
    const int64_t order = item->width;
    if (first < 0 || first + order > c.stateDim) continue;
    const double sum = sspCovBlockTrace(c.smoothGradAccum, c.elementDerivCov, first, order,
                                        form == kSspFormDiagonal);
    g[j] = -sum;
  }
}

}  // namespace ssm
