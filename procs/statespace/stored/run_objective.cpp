// sspObjectiveB and sspObjectiveGradB: one filter pass at the current parameters, with the
// derivative recursions of the marked parameters for the gradient, and a smoothing pass after
// it when some parameter's gradient comes from the summed r r' - N.
#include "procs/statespace/stored/run_objective.h"

#include <algorithm>

#include "procs/statespace/likelihood/objective_pass.h"
#include "procs/statespace/likelihood/smoothed_scores.h"
#include "procs/statespace/model/arma_trend.h"
#include "procs/statespace/stored/run_named_deriv.h"
#include "procs/statespace/stored/run_objective_parts.h"
#include "procs/statespace/stored/run_unnamed_deriv.h"
#include "procs/statespace/stored/run_values.h"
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

// The STATE item that owns unnamed parameter i.
const SspElement* covarianceOwner(const SspModelPart& model, int32_t i) {
  // Here i counts from the first unnamed parameter, not among all parameters. A parameter owned by
  // another kind of record gives null, just as an index out of range does.
  if (model.unnamedParmRecords == nullptr || i < 0 || i >= model.unnamedParmCount) return nullptr;
  const SspBuiltinParmPlace& parm = model.unnamedParmRecords[i].place;
  if (parm.ownerKind != kSspOwnerState || model.stateRecords == nullptr || parm.owner < 0 ||
      parm.owner >= model.stateCount)
    return nullptr;
  return &model.stateRecords[parm.owner];
}

// dQ of parameter p into the objective's targets.
int32_t covDerivative(void* model, int32_t p) {
  // Initial 0 selects the step covariance, taken over unit spacing at time index 0, because one dQ
  // is set against the disturbance sum of the whole pass. Without a derivative hook, each call
  // clears and refills the same buffer, so a parameter's dQ must be used before the next one is
  // asked for.
  return sspRunParmDeriv(*static_cast<SspRunModel*>(model), p, 0, 1.0, 0);
}

int32_t preparePass(void* model, bool gradient) {
  SspRunModel& run = *static_cast<SspRunModel*>(model);
  // The system is built for time index 0, and its derivatives are asked for only when the pass
  // needs a gradient.
  return sspRunPrepareEvaluation(run, *run.objective, 0, gradient ? 1 : 0);
}

int32_t filterPass(void* model) {
  SspRunModel& run = *static_cast<SspRunModel*>(model);
  return sspRunFilterPass(run, sspRunEvalRecords(run));
}

// Lets the pass ask for the engine's status after smoothing, since the smoother callbacks below
// return nothing themselves.
int32_t engineStatus(void* model) {
  return sspRunEngineStatus(sspRunEvalRecords(*static_cast<SspRunModel*>(model)));
}

void smoothedGradient(void* model, double* g) {
  sspGradCovSmootherB(*static_cast<SspRunModel*>(model), g);
}

}  // namespace

// Reads the objective, system and filter run without testing them, so callers check r.ok first.
// The pass keeps pointers to the run and its records, which must outlive it.
SspObjectivePass sspRunObjectivePass(SspRunModel& run, const SspRunEvalRecords& r) {
  SspRunObjective& o = *r.objective;
  SspObjectivePass pass;
  pass.model = &run;
  pass.system = r.system;
  pass.data = r.data;
  pass.run = r.filterRun;
  pass.workspace = r.filterRun->workspace;
  pass.state = r.state;
  pass.parmCount = run.model.parmCount;
  pass.stateDim = r.system->stateDimension;
  pass.secondAugmentation = o.likelihoodFormFlag != 0;
  // The pass gets the address, not the value, so what it stores lands directly in the objective.
  pass.lastObjective = &o.lastObjective;
  pass.prepare = preparePass;
  pass.filterPass = filterPass;
  pass.smootherStatus = engineStatus;
  // The derivative recursions are needed while at least one parameter is not left to the smoother.
  // With 5 parameters and 2 smoothed, both this and the next switch are on; with 5 of 5, only the
  // smoothing one is.
  pass.gradientHooks = o.smootherParmCount < run.model.parmCount;
  pass.smoothedParms = o.smootherParmCount >= 1;
  pass.scoreSum = o.disturbanceAdjoint;
  pass.smootherStart = sspCbSmootherStartB;
  pass.smootherStep = sspCbSmootherScoreB;
  pass.smoothedGradient = smoothedGradient;
  return pass;
}

SspRunEvalRecords sspRunEvalRecords(SspRunModel& run) {
  SspRunEvalRecords r;
  r.objective = run.objective;
  r.system = run.model.filterSystem;
  r.filterRun = run.model.filterRun;
  // Data set aside for the fit goes before the model's own filter data.
  if (r.objective != nullptr)
    r.data = r.objective->fitData != nullptr ? r.objective->fitData : run.model.filterData;
  if (r.system != nullptr) r.state = r.system->modelState;
  // The model state is not part of ok; sspObjectiveGradB tests it separately, along with the
  // gradient storage it needs.
  r.ok = r.objective != nullptr && r.system != nullptr && r.data != nullptr &&
         r.filterRun != nullptr && r.filterRun->workspace != nullptr;
  return r;
}

int32_t sspRunPrepareEvaluation(SspRunModel& run, SspRunObjective& o, int32_t buildTime,
                                int32_t derivatives) {
  const SspModelPart& model = run.model;
  // Named parameters come first in parmValues, so the leading namedParmCount values go to their
  // program symbols. This must precede the hooks, which evaluate the program with these values.
  if (model.namedParmCount >= 1 && run.program != nullptr && model.parmValues != nullptr &&
      model.namedParmSymbols.entries != nullptr)
    sspScatterItemValues(model.parmValues, model.namedParmSymbols.entries, model.namedParmCount,
                         SspProgramValues{run.program});
  // Cleared before the hooks run, so a preparation that stops early leaves no objective from an
  // earlier evaluation behind.
  o.lastObjective = kRtMissing;
  const SspRunPassHooks& hooks = o.passes;
  if (hooks.evalAtTime != nullptr)
    if (const int32_t status = hooks.evalAtTime(hooks.user, run, 0); status != 0) return status;
  if (hooks.evalProgram != nullptr) hooks.evalProgram(hooks.user, run);
  // The build comes last because it uses what the program has just computed. An absent hook is
  // skipped and counts as success.
  if (hooks.buildSystem != nullptr)
    return hooks.buildSystem(hooks.user, run, buildTime, 0.0, 1, derivatives);
  return 0;
}

// The filter and smoother callbacks get only the model state, so the run is found through the
// context of its element operations. That context must be an SspRunBlockOpsContext, as the cast
// cannot check it.
SspRunModel* sspRunOfModelState(const FilterModelState* state) {
  if (state == nullptr || state->elementOps == nullptr) return nullptr;
  const auto* blocks = static_cast<const SspRunBlockOpsContext*>(state->elementOps->context);
  return blocks != nullptr && blocks->system != nullptr ? blocks->system->run : nullptr;
}

int32_t sspRunFilterPass(SspRunModel& /*run*/, const SspRunEvalRecords& r) {
  SspRunEngine* engine = r.objective->engine;
  if (engine != nullptr) {
    // The engine keeps its status between passes, so both fields are zeroed here; otherwise an
    // earlier failure would be reported for this pass too.
    engine->system.status = 0;
    engine->system.currentTime = -1;
    engine->blocks.status = 0;
  }
  // The filter's own failure is returned first; after a filter that succeeds, the engine may still
  // have recorded one.
  if (const int32_t status = ssnDiffuseFilter(r.system, r.data, r.filterRun); status != 0)
    return status;
  return sspRunEngineStatus(r);
}

int32_t sspRunEngineStatus(const SspRunEvalRecords& r) {
  const SspRunEngine* engine = r.objective->engine;
  if (engine == nullptr) return 0;
  // The system's status goes before the blocks': 2 and 3 give 2, while 0 and 3 give 3.
  return engine->system.status != 0 ? engine->system.status : engine->blocks.status;
}

int32_t sspRunParmDeriv(SspRunModel& run, int32_t parm, int32_t initial, double h, int32_t t) {
  SspRunObjective* o = run.objective;
  if (o == nullptr) return kSspRunObjectiveNoRecords;
  // A derivative hook replaces the built-in rules entirely and receives the parameter's index
  // among all parameters.
  if (o->derivs.parmDeriv != nullptr)
    return o->derivs.parmDeriv(o->derivs.user, run, parm, initial, h, t);
  // The engine's targets are taken over on first use and kept in the objective, where
  // sspGradCovSmootherB also looks for its dQ buffer.
  if (o->targets == nullptr && o->engine != nullptr) o->targets = o->engine->blocks.targets;
  if (o->targets == nullptr) return kSspRunObjectiveNoRecords;
  const int32_t n1 = run.model.namedParmCount;
  // Named parameters are numbered first: with 3 of them, parm 2 is the last named one and parm 4
  // becomes unnamed parameter 1.
  return parm < n1 ? sspNamedParmSystemDeriv(parm, run, *o->targets, initial, h, t)
                   : sspUnnamedParmSystemDeriv(parm - n1, run, *o->targets, initial, h, t);
}

int32_t sspObjectiveB(SspRunModel& run, double* value) {
  *value = kRtMissing;
  SspRunEvalRecords r = sspRunEvalRecords(run);
  if (!r.ok) return kSspRunObjectiveNoRecords;
  const SspObjectivePass pass = sspRunObjectivePass(run, r);
  const int32_t status =
      sspRunGuardedEvaluation([&] { return sspObjectivePassValue(pass, value); });
  // The pass can write lastObjective through its pointer, so a failure sets it back to missing.
  if (status != 0) r.objective->lastObjective = kRtMissing;
  return status;
}

int32_t sspObjectiveGradB(SspRunModel& run, double* value, double* gradient) {
  *value = kRtMissing;
  SspRunEvalRecords r = sspRunEvalRecords(run);
  const int32_t n = run.model.parmCount;
  // Without parameters only the value is computed, and the gradient array is left untouched.
  if (n <= 0) return sspObjectiveB(run, value);
  if (!r.ok || r.state == nullptr || r.state->collapsedGradient == nullptr ||
      r.state->diffuseGradient == nullptr)
    return kSspRunObjectiveNoRecords;
  const SspRunObjective& o = *r.objective;
  // The smoothing pass needs the disturbance sum and its step work area, but a system without
  // states has nothing to add up and is let through without them.
  const bool smootherMode = o.smootherParmCount >= 1;
  if (smootherMode && r.system->stateDimension > 0 &&
      (o.disturbanceAdjoint == nullptr || o.stepWork == nullptr))
    return kSspRunObjectiveNoRecords;
  const SspObjectivePass pass = sspRunObjectivePass(run, r);
  const int32_t status =
      sspRunGuardedEvaluation([&] { return sspObjectivePassGradient(pass, value, gradient); });
  if (status != 0) r.objective->lastObjective = kRtMissing;
  return status;
}

// Runs after the smoothing pass, when disturbanceAdjoint holds the sum over the time points.
// Missing storage leaves the gradient as it was.
void sspGradCovSmootherB(SspRunModel& run, double* gradient) {
  SspRunObjective* o = run.objective;
  if (o == nullptr || o->smootherParms == nullptr || o->disturbanceAdjoint == nullptr ||
      gradient == nullptr)
    return;
  const int32_t n1 = run.model.namedParmCount;
  const int32_t m = run.model.filterSystem != nullptr ? run.model.filterSystem->stateDimension : 0;
  // This is the buffer covDerivative fills through sspRunParmDeriv, so the trace reads each
  // parameter's dQ from here.
  const double* derivative = o->targets != nullptr ? o->targets->covDeriv : nullptr;
  if (derivative == nullptr || m <= 0) return;
  const SspSmoothedCovTrace trace{&run, o->disturbanceAdjoint, derivative, m, covDerivative};
  sspSmoothedCovEntries(
      trace, o->smootherParms, o->smootherParmCount, n1,
      [&](int32_t i) { return covarianceOwner(run.model, i); }, gradient);
}

void sspGradTrendTransformB(const SspModelPart& model, double* gradient) {
  if (gradient == nullptr) return;
  // The stored path numbers the series' coefficients among all parameters, named ones first.
  sspArmaTrendsGradientChain(
      model.trendRecords, model.trendCount,
      [](const SspTrend& trend, int32_t j) {
        // A trend without series records gives null rather than an address formed from a null
        // array.
        return trend.series != nullptr ? &trend.series[j].term : nullptr;
      },
      gradient);
}

void sspCbSmootherStartB(FilterModelState* state, void* /*run*/) {
  SspRunModel* run = sspRunOfModelState(state);
  if (run == nullptr || run->objective == nullptr) return;
  const SspRunEvalRecords r = sspRunEvalRecords(*run);
  if (r.data == nullptr) return;
  SspRunObjective& o = *run->objective;
  // Sets the time index and offset the backward pass starts from, so it must run before the first
  // sspCbSmootherScoreB call.
  sspSmootherStart(r.data->layout, &o.smootherTime, &o.smootherOffset);
}

// Adds r r' - N of the step to the objective's disturbance sum (sspAddSmoothedScore).
void sspCbSmootherScoreB(FilterModelState* state, const StateSpaceSystemOps* /*ops*/,
                         FilterSystemStep* /*step*/, const SmoothedStateRecord* smoothed,
                         double* /*work*/) {
  SspRunModel* run = sspRunOfModelState(state);
  if (run == nullptr || run->objective == nullptr || smoothed == nullptr) return;
  SspRunObjective& o = *run->objective;
  // Smoothing runs backward, so each call takes the current index and leaves the one before it for
  // the next: a start at 9 gives 9, then 8.
  const int32_t t = o.smootherTime--;
  const SspRunEvalRecords r = sspRunEvalRecords(*run);
  if (r.data == nullptr || r.data->layout == nullptr) return;
  sspAddSmoothedScore(*smoothed, t, r.data->layout->n, r.system->stateDimension, o.stepWork,
                      o.disturbanceAdjoint);
}

}  // namespace ssm
