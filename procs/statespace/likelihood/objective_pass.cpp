// sspObjectivePassValue and sspObjectivePassGradient: the steps of one objective evaluation,
// shared by both run paths, over the records and steps the path's SspObjectivePass gives.
#include "procs/statespace/likelihood/objective_pass.h"

#include <algorithm>

#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "statespace/diffuse_filter.h"
#include "statespace/filter_likelihood.h"
#include "statespace/filter_pass_support.h"
#include "statespace/filter_workspace.h"
#include "statespace/gradient_filter.h"
#include "statespace/smoother.h"
#include "statespace/vector_kernels.h"

namespace ssm {
namespace {

// Doubles in the packed triangle of a symmetric matrix of order n, such as 10 for a state of 4.
int64_t packedSize(int64_t n) { return n * (n + 1) / 2; }

// Picks the likelihood kind for the value and gradient evaluations. The adjoint evaluation does
// not use it and takes the diffuse kind directly.
int32_t deviance(const SspObjectivePass& pass) {
  return pass.secondAugmentation ? kDevianceSecondAug : kDevianceDiffuse;
}

// Each evaluation stores the missing value here first and the objective only at its end, so after
// a failed step the caller's record does not show an earlier point's value.
void setLast(const SspObjectivePass& pass, double value) {
  if (pass.lastObjective != nullptr) *pass.lastObjective = value;
}

// The run record of an estimation pass, with the second augmentation when the likelihood is
// of that kind.
void clearRun(const SspObjectivePass& pass) {
  // The order matters: clearing keeps the workspace already in the run, so it is set before, and
  // resets the augmentation flag, so that is set after.
  pass.run->workspace = pass.workspace;
  sspClearFilterRun(*pass.run);
  pass.run->secondAugmentation = pass.secondAugmentation ? 1 : 0;
}

}  // namespace

// The workspace and the variance unit outlive the reset; everything else returns to its default,
// apart from the tolerance. Flags for a pass must therefore be set after this call.
void sspClearFilterRun(FilterRun& run) {
  FilterWorkspace* workspace = run.workspace;
  const double unit = run.varianceUnit;
  run = FilterRun{};
  run.workspace = workspace;
  run.varianceUnit = unit;
  run.tolerance = kRtSqrtHalfEpsilonRounded;
}

// The options of the adjoint evaluation, whose smoothing pass runs the gradient hooks. The mode
// has no effect.
void sspInitFilterOptions(FilterRun& run, int32_t /*mode*/) {
  sspClearFilterRun(run);
  run.smootherGradientRun = 1;
}

// Places the backward pass at the last time point: with 10 time points time starts at 9. The
// offset starts at the value count taken at n, and a null layout gives -1 and 0.
void sspSmootherStart(const FilterObsLayout* layout, int32_t* time, int64_t* offset) {
  *time = layout != nullptr ? layout->n - 1 : -1;
  *offset = layout != nullptr ? ssnValueCount(layout, layout->n) : 0;
}

int32_t sspHalfDeviance(const FilterRun& run, int32_t kind, double* half) {
  int32_t warning = 0;
  const double value = ssnProfileLogLikelihood(&run.workspace->totals, kind, 0, 0, &warning);
  // Only this warning fails the evaluation, and then half keeps what it held. After any other
  // warning the value is used, so a deviance of 250 gives 125.
  if (warning == kLikelihoodNegativeResiduals) return warning;
  *half = 0.5 * value;
  return 0;
}

// f is written only on success, so a caller that wants a missing value after a failure has to
// store it beforehand, as sspObjective does.
int32_t sspObjectivePassValue(const SspObjectivePass& pass, double* f) {
  setLast(pass, kRtMissing);
  if (const int32_t status = pass.prepare(pass.model, false); status != 0) return status;
  clearRun(pass);
  if (const int32_t status = pass.filterPass(pass.model); status != 0) return status;
  double half = kRtMissing;
  if (const int32_t status = sspHalfDeviance(*pass.run, deviance(pass), &half); status != 0)
    return status;
  *f = half;
  setLast(pass, half);
  return 0;
}

// One filter pass gives the deviance and the derivative sums. A smoothing pass follows only when
// some parameters take their gradient from the smoothed disturbances.
int32_t sspObjectivePassGradient(const SspObjectivePass& pass, double* f, double* g) {
  setLast(pass, kRtMissing);
  // The true asks prepare for what a gradient needs besides the value; on the main path that is
  // the transpose of the system.
  if (const int32_t status = pass.prepare(pass.model, true); status != 0) return status;
  clearRun(pass);
  FilterRun& run = *pass.run;
  FilterModelState& state = *pass.state;
  // These flags come after clearRun, which would reset them.
  run.gradientRun = 1;
  run.smootherGradientRun = pass.smoothedParms ? 1 : 0;
  if (pass.gradientHooks) {
    state.gradientStep = ssnGradientStep;
    state.elementTransition = ssnGradientTransition;
  }
  if (pass.smoothedParms) {
    // The smoother step adds to this sum at every time point, so without clearing it the scores of
    // the previous evaluation would carry over. A state of 3 clears 6 doubles.
    if (pass.scoreSum != nullptr && pass.stateDim > 0)
      std::fill(pass.scoreSum, pass.scoreSum + packedSize(pass.stateDim), 0.0);
    state.smootherStart = pass.smootherStart;
    state.smootherGradient = pass.smootherStep;
    state.smootherGradientSteps = pass.smootherSteps;
  }
  const int32_t p = pass.parmCount;
  // When a later step fails before the copy below, g holds zeros and not the gradient of an
  // earlier point.
  std::fill(g, g + p, 0.0);
  if (const int32_t status = pass.filterPass(pass.model); status != 0) return status;
  double half = kRtMissing;
  // The deviance is checked before the smoother, so a negative quadratic form ends the evaluation
  // without a backward pass.
  if (const int32_t status = sspHalfDeviance(run, deviance(pass), &half); status != 0)
    return status;
  if (pass.smoothedParms) {
    if (const int32_t status = ssnSmoother(pass.system, pass.data, &run); status != 0)
      return status;
    if (pass.smootherStatus != nullptr)
      if (const int32_t status = pass.smootherStatus(pass.model); status != 0) return status;
  }
  // The copy overwrites all of g, so the smoothed scores have to come after it. They also have to
  // come before the halving, because they are on the scale of the whole deviance. With sums of 3
  // and 1 and no smoothed score the result is 2.
  std::copy(state.collapsedGradient, state.collapsedGradient + p, g);
  if (pass.smoothedParms && pass.smoothedGradient != nullptr) pass.smoothedGradient(pass.model, g);
  ssnVecAdd(g, g, state.diffuseGradient, p);
  ssnVecScale(g, g, p, 0.5);
  // The per-parameter work values change sign in place, and only in an evaluation that got this
  // far.
  if (state.gradientWork != nullptr) ssnVecScale(state.gradientWork, state.gradientWork, p, -1.0);
  *f = half;
  setLast(pass, half);
  return 0;
}

// The first half of the adjoint evaluation: it runs the filter and records in filtered what
// sspObjectivePassAdjointSmooth needs. The run and the model state must stay as they are between
// the two calls.
int32_t sspObjectivePassAdjointFilter(const SspObjectivePass& pass, SspAdjointFiltered* filtered,
                                      double* g) {
  FilterModelState& state = *pass.state;
  const int32_t p = pass.parmCount;
  // The derivative recursions of the rows the pass leaves active add into these.
  std::fill(state.collapsedGradient, state.collapsedGradient + p, 0.0);
  std::fill(state.diffuseGradient, state.diffuseGradient + p, 0.0);
  setLast(pass, kRtMissing);
  if (const int32_t status = pass.prepare(pass.model, true); status != 0) return status;
  FilterRun& run = *pass.run;
  run.workspace = pass.workspace;
  // This resets the run but keeps the workspace set just above; gradientRun can be switched on
  // only afterwards.
  sspInitFilterOptions(run, 0);
  bool smoothedStates = false;
  // The hook answers whether some rows still need derivative recursions, and reports through its
  // second argument whether the smoother must form smoothed states.
  if (pass.adjointRows(pass.model, &smoothedStates)) run.gradientRun = 1;
  if (pass.stateDim > 0)
    for (double* sum : pass.adjointSums)
      if (sum != nullptr) std::fill(sum, sum + packedSize(pass.stateDim), 0.0);
  state.smootherStart = pass.smootherStart;
  state.smootherGradient = pass.smootherStep;
  state.smootherGradientSteps = pass.smootherSteps;
  // g is optional here because the second half fills it again.
  if (g != nullptr) std::fill(g, g + p, 0.0);
  std::fill(pass.collected, pass.collected + p, 0.0);
  if (const int32_t status = pass.filterPass(pass.model); status != 0) return status;
  double half = kRtMissing;
  if (const int32_t status = sspHalfDeviance(run, kDevianceDiffuse, &half); status != 0)
    return status;
  // The record is filled only after the filter and the deviance have succeeded; after a failure it
  // must not be passed on.
  filtered->half = half;
  filtered->smoothedStates = smoothedStates;
  filtered->derivativeRecursions = run.gradientRun == 1;
  return 0;
}

int32_t sspObjectivePassAdjointSmooth(const SspObjectivePass& pass,
                                      const SspAdjointFiltered& filtered, double* f, double* g) {
  // The objective counts as missing again until the smoother has also succeeded, though its value
  // is already known from the filter.
  setLast(pass, kRtMissing);
  FilterRun& run = *pass.run;
  FilterModelState& state = *pass.state;
  const int32_t p = pass.parmCount;
  std::fill(g, g + p, 0.0);
  if (filtered.smoothedStates) run.smoothedState = 1;
  if (pass.beforeSmoother != nullptr) pass.beforeSmoother(pass.model);
  if (const int32_t status = ssnSmoother(pass.system, pass.data, &run); status != 0) return status;
  if (pass.smootherStatus != nullptr)
    if (const int32_t status = pass.smootherStatus(pass.model); status != 0) return status;
  // The hook has to fill collected before the loop below, which assigns every g[j]. An active row
  // with sums 3 and 1 gets 2; another row with a collected score of 2 gets -2.
  pass.adjointScores(pass.model, g, pass.collected);
  // The derivative recursions give derivatives of the deviance, the smoothing pass scores of
  // the log likelihood: both end as derivatives of half the deviance.
  for (int32_t j = 0; j < p; ++j)
    g[j] = state.elementActive != nullptr && state.elementActive[j] == 1
               ? 0.5 * (state.collapsedGradient[j] + state.diffuseGradient[j])
               : -pass.collected[j];
  *f = filtered.half;
  setLast(pass, filtered.half);
  return 0;
}

}  // namespace ssm
