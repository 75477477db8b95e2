// sspObjectiveAdjointB: the objective from one filter pass, the scores of the parameters that
// enter only the covariances, the observation noise and the loadings from the smoothing pass
// after it (each step's terms by the rules both run paths share, likelihood/adjoint_step, over
// the run's view of them), and the derivative recursions' gradient of the parameters the model
// state still marks.
#include "procs/statespace/stored/run_adjoint.h"

#include <vector>

#include "procs/statespace/likelihood/adjoint_step.h"
#include "procs/statespace/likelihood/objective_pass.h"
#include "procs/statespace/likelihood/smoothed_scores.h"
#include "procs/statespace/model/time_points.h"
#include "procs/statespace/stored/run_active_parms.h"
#include "procs/statespace/stored/run_adjoint_families.h"
#include "procs/statespace/stored/run_objective.h"
#include "procs/statespace/stored/run_objective_parts.h"
#include "runtime/missing.h"
#include "statespace/gradient_filter.h"

namespace ssm {
namespace {

int64_t packedSize(int64_t n) { return n * (n + 1) / 2; }

// What the evaluation and its hook read of the parameters.
struct ParmView {
  const SspRunObjective& o;
  const FilterModelState& state;
  int32_t n;

  bool forward(int32_t j) const {
    return state.elementActive != nullptr && state.elementActive[j] == 1;
  }
  // Without terms every parameter counts as a covariance parameter.
  bool disturbance(int32_t j) const {
    return o.parmTerms == nullptr || o.parmTerms[j].entersDisturbance != 0;
  }
  bool initial(int32_t j) const {
    return o.parmTerms == nullptr || o.parmTerms[j].entersInitial != 0;
  }
  bool loading(int32_t j) const {
    return o.parmTerms != nullptr && o.parmTerms[j].entersLoading != 0;
  }
  // Its disturbance-covariance score is traced at every smoothing step.
  bool perStep(int32_t j) const {
    return disturbance(j) && (o.timeVaryingSystem != 0 ||
                              (o.parmTerms != nullptr && o.parmTerms[j].spacingDependent));
  }
  template <class Test>
  bool any(Test test) const {
    for (int32_t j = 0; j < n; ++j)
      if (test(j)) return true;
    return false;
  }
};

// The covariance families: the objective's hook, or the four both run paths share over the
// run's view of them.
void familyScores(SspRunModel& run, SspRunObjective& o, const SspAdjointFamilyInputs& inputs,
                  int32_t initial, double* gradient) {
  if (o.derivs.familyScores != nullptr) {
    o.derivs.familyScores(o.derivs.user, run, inputs, initial, gradient);
    return;
  }
  if (o.targets == nullptr) return;
  SspRunCovFamily family;
  const SspCovFamilyView families = sspRunCovFamilyView(run, *o.targets, inputs, &family);
  if (initial == 0) {
    sspAdjointCovParms(families, gradient);
    sspAdjointCovComponents(families, gradient);
  } else {
    sspAdjointInitParms(families, gradient);
    sspAdjointInitComponents(families, gradient);
  }
}

// The rows of the step's observation-noise and loading scores: the base dH arrays and the fit
// data's loading rows (the terms mark a parameter as entering the noise or the loadings exactly
// when it has such rows; without terms there are no such scores).
SspObservationScoreRows observationRows(const SspRunObjective& o, const FilterModelState& state,
                                        int32_t n, int32_t m) {
  SspObservationScoreRows rows;
  rows.parmCount = n;
  rows.active = state.elementActive;
  rows.noiseDerivatives = o.parmTerms != nullptr ? o.noiseDerivatives : nullptr;
  rows.responseSkipsNoise = o.responseSkipsNoise;
  rows.loadingParmCount = o.parmTerms != nullptr ? n : 0;
  rows.loadingNoiseFloor = o.loadingNoiseFloor;
  rows.loadingWork = o.stepWork != nullptr ? o.stepWork + 2 * packedSize(m) : nullptr;
  return rows;
}

int32_t prepare(void* model, bool /*gradient*/) {
  SspRunModel& run = *static_cast<SspRunModel*>(model);
  return sspRunPrepareEvaluation(run, *run.objective, 1, 1);
}

ParmView parmView(const SspRunModel& run) {
  return ParmView{*run.objective, *run.model.filterSystem->modelState, run.model.parmCount};
}

// The parameters traced at every smoothing step: the per-step covariance parameters.
SspCovTraceRows stepTraceRows(SspRunModel& run, const FilterModelState& state) {
  const SspRunObjective& o = *run.objective;
  SspCovTraceRows rows;
  rows.model = &run;
  rows.last = run.model.parmCount;
  rows.active = state.elementActive;
  rows.traced = [](const void* model, int32_t j) {
    return parmView(*static_cast<const SspRunModel*>(model)).perStep(j);
  };
  rows.derive = [](void* model, int32_t j, int32_t initial, double h, int32_t from) {
    return sspRunParmDeriv(*static_cast<SspRunModel*>(model), j, initial, h, from);
  };
  rows.derivative = o.targets != nullptr ? o.targets->covDeriv : nullptr;
  rows.stateDim = run.model.filterSystem->stateDimension;
  return rows;
}

// A loading parameter whose system derivatives are the same at every time point is left to the
// smoothing pass unless one of its loadings moves at an observation without noise (H = 0, say an
// irregular variance on its bound 0, or next to none), whose score (V z + C x) / H the pass
// cannot form: such a parameter runs its derivative recursions in this pass.
// Whether a parameter with loading scores is left to the pass.
bool markLoadingRows(SspRunModel& run, FilterModelState& state) {
  const SspRunEvalRecords r = sspRunEvalRecords(run);
  if (r.data == nullptr) return false;
  SspAdjointLoadingRows rows;
  rows.observations = r.data->observations;
  rows.layout = r.data->layout;
  rows.stateDim = run.model.filterSystem->stateDimension;
  rows.floor = run.objective->loadingNoiseFloor;
  // Without the parameters' terms there are no loading scores.
  rows.count = run.objective->parmTerms != nullptr ? run.model.parmCount : 0;
  rows.model = &run;
  rows.served = [](const void* model, int32_t j) {
    const auto& self = *static_cast<const SspRunModel*>(model);
    return parmView(self).loading(j) && !sspParmVariesOverTimeB(self.model, j);
  };
  bool left = false;
  sspMarkAdjointLoadingRows(rows, const_cast<int32_t*>(state.elementActive), &left);
  return left;
}

// The parameters the model state marks keep the filter's own gradient step and transition, and
// swap their derivative records at every step.
bool adjointRows(void* model, bool* smoothedStates) {
  SspRunModel& run = *static_cast<SspRunModel*>(model);
  const ParmView v = parmView(run);
  FilterModelState& state = *run.model.filterSystem->modelState;
  const bool loadings = markLoadingRows(run, state);
  const bool forward = v.any([&](int32_t j) { return v.forward(j); });
  if (forward) {
    state.gradientStep = ssnGradientStep;
    state.elementTransition = ssnGradientTransition;
  }
  state.elementSwap = forward ? ssnElementSwap : nullptr;
  // The loading scores read the smoothed states, and so does storage mode 3.
  *smoothedStates = loadings || run.objective->smoothingStorageMode == 3;
  return forward;
}

// Storage mode 3 reads the blockwise generalized inverse of Q.
void beforeSmoother(void* model) {
  SspRunModel& run = *static_cast<SspRunModel*>(model);
  const SspRunObjective& o = *run.objective;
  const FilterSystem* system = run.model.filterSystem;
  const int32_t m = system->stateDimension;
  if (o.smoothingStorageMode == 3 && m >= 1 && o.disturbanceInverse != nullptr &&
      o.inverseWork != nullptr && system->ops != nullptr &&
      system->ops->disturbanceCovariance != nullptr)
    sspDisturbanceInverseB(run.model, system->ops->disturbanceCovariance(system->ops), m,
                           o.disturbanceInverse, o.inverseWork);
}

// The covariance families' scores, for the parameters not traced elsewhere (derivative
// recursions, per-step traces), into g; then added to the hook's scores.
void adjointScores(void* model, double* g, double* collected) {
  SspRunModel& run = *static_cast<SspRunModel*>(model);
  SspRunObjective& o = *run.objective;
  const ParmView v = parmView(run);
  const int32_t n = v.n, m = run.model.filterSystem->stateDimension;
  std::vector<uint8_t> elsewhere(static_cast<size_t>(n)), forwardOnly(static_cast<size_t>(n));
  for (int32_t j = 0; j < n; ++j) {
    forwardOnly[j] = v.forward(j) ? 1 : 0;
    elsewhere[j] = forwardOnly[j] != 0 || v.perStep(j) ? 1 : 0;
  }
  // The parameters the disturbance family serves are those whose dQ is the same at every step:
  // built over the gap the steps share, the gap before time point 1 (the spacings vary only
  // where every covariance parameter is traced per step).
  const SspRunEvalRecords r = sspRunEvalRecords(run);
  const int32_t timeCount = r.data != nullptr && r.data->layout != nullptr ? r.data->layout->n : 0;
  const double gap = sspGapBeforePoint(o.spacings, timeCount, 1);
  if (m >= 1 && v.any([&](int32_t j) { return v.disturbance(j) && elsewhere[j] == 0; }))
    familyScores(run, o, {o.disturbanceAdjoint, o.initialAdjoint, elsewhere.data(), gap}, 0, g);
  if (m >= 1 && v.any([&](int32_t j) { return v.initial(j) && forwardOnly[j] == 0; }))
    familyScores(run, o, {o.disturbanceAdjoint, o.initialAdjoint, forwardOnly.data(), gap}, 1, g);
  for (int32_t j = 0; j < n; ++j) collected[j] = g[j] + collected[j];
}

// The smoothing step's records of the run: the pass's position, the observation score rows, the
// sums of r r' - N and the parameters traced at each step.
SspAdjointStepView stepView(SspRunModel& run, const FilterModelState& state) {
  SspRunObjective& o = *run.objective;
  const SspRunEvalRecords r = sspRunEvalRecords(run);
  SspAdjointStepView v;
  v.time = &o.smootherTime;
  v.offset = &o.smootherOffset;
  if (r.data == nullptr || r.system == nullptr) return v;
  v.layout = r.data->layout;
  v.observations = r.data->observations;
  v.stateDim = r.system->stateDimension;
  v.diffuseCount = r.system->diffuseCount;
  v.work = o.stepWork;
  v.gradient = o.scores;
  v.rows = observationRows(o, state, run.model.parmCount, v.stateDim);
  v.smoothedStates = r.filterRun != nullptr && r.filterRun->smoothedState != 0;
  v.disturbanceSum = o.disturbanceAdjoint;
  v.initialSum = o.initialAdjoint;
  const ParmView parms = parmView(run);
  v.stepTraces = parms.any([&](int32_t j) { return parms.perStep(j) && !parms.forward(j); });
  v.traceRows = stepTraceRows(run, state);
  v.pointGaps = o.spacings;
  v.pointCount = v.layout != nullptr ? v.layout->n : 0;
  return v;
}

// The smoothing pass's hooks: one step, and a block of steps (the shared terms of each).
void adjointStep(FilterModelState* state, const StateSpaceSystemOps* /*ops*/,
                 FilterSystemStep* step, const SmoothedStateRecord* smoothed, double* /*work*/) {
  SspRunModel* run = sspRunOfModelState(state);
  if (run == nullptr || run->objective == nullptr || smoothed == nullptr) return;
  const SspAdjointStepView v = stepView(*run, *state);
  sspAdjointStepTerms(v, step, *smoothed, v.disturbanceSum, v.stateDim);
}

void adjointSteps(FilterModelState* state, const StateSpaceSystemOps* /*ops*/,
                  const FilterSystemStep* step, const SmoothedStateRecord* smoothed,
                  const SmoothedScoreStep* steps, int32_t count) {
  SspRunModel* run = sspRunOfModelState(state);
  if (run == nullptr || run->objective == nullptr || smoothed == nullptr || step == nullptr)
    return;
  sspAdjointStepBlock(stepView(*run, *state), *step, *smoothed, steps, count);
}

// The stored path's evaluation with the adjoint's system at time 1, hooks and sums.
SspObjectivePass adjointPass(SspRunModel& run, const SspRunEvalRecords& r) {
  SspRunObjective& o = *r.objective;
  SspObjectivePass pass = sspRunObjectivePass(run, r);
  pass.prepare = prepare;
  pass.smootherStep = adjointStep;
  pass.smootherSteps = adjointSteps;
  pass.adjointRows = adjointRows;
  pass.adjointSums[0] = o.disturbanceAdjoint;
  pass.adjointSums[1] = o.initialAdjoint;
  pass.adjointSums[2] = o.disturbanceInverse;
  pass.collected = o.scores;
  pass.beforeSmoother = beforeSmoother;
  pass.adjointScores = adjointScores;
  return pass;
}

}  // namespace

int32_t sspObjectiveAdjointB(SspRunModel& run, double* value, double* gradient) {
  *value = kRtMissing;
  const int32_t n = run.model.parmCount;
  if (n <= 0) return sspObjectiveB(run, value);
  SspRunEvalRecords r = sspRunEvalRecords(run);
  if (!r.ok || r.state == nullptr || r.state->collapsedGradient == nullptr ||
      r.state->diffuseGradient == nullptr || r.objective->scores == nullptr)
    return kSspRunObjectiveNoRecords;
  SspRunObjective& o = *r.objective;
  const int32_t m = r.system->stateDimension;
  if (m > 0 &&
      (o.stepWork == nullptr || o.disturbanceAdjoint == nullptr || o.initialAdjoint == nullptr))
    return kSspRunObjectiveNoRecords;
  const SspObjectivePass pass = adjointPass(run, r);
  const int32_t status =
      sspRunGuardedEvaluation([&] { return sspObjectivePassAdjoint(pass, value, gradient); });
  if (status != 0) o.lastObjective = kRtMissing;
  return status;
}

}  // namespace ssm
