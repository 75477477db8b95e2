// sspOptimizeB: what a stored-model group gives the shared hand-off (optimization/): its
// objective source, its fit on the engine object or the extension's search over its records, the
// gradient checks at its start and solution, and the estimates it publishes for the tables.
#include "procs/statespace/stored/run_optimize.h"

#include <algorithm>
#include <chrono>

#include "procs/statespace/estimation/parameter_scaling.h"
#include "procs/statespace/optimization/alternative_optimizer.h"
#include "procs/statespace/optimization/gradient_check.h"
#include "procs/statespace/optimization/objective_source.h"
#include "procs/statespace/optimization/optimize_parameters.h"
#include "procs/statespace/stored/run_adjoint.h"
#include "procs/statespace/stored/run_estimates.h"
#include "procs/statespace/stored/run_objective.h"
#include "runtime/pool_array.h"
#include "tidemark/host/doltan_abi.h"

namespace ssm {
namespace {

int32_t sourceValue(void* model, double* value) {
  SspRunModel& run = *static_cast<SspRunModel*>(model);
  if (run.objective == nullptr) return kSspRunObjectiveNoRecords;
  return sspObjectiveB(run, value);
}

int32_t sourceAdjoint(void* model, double* value, double* gradient) {
  SspRunModel& run = *static_cast<SspRunModel*>(model);
  if (run.objective == nullptr) return kSspRunObjectiveNoRecords;
  return sspObjectiveAdjointB(run, value, gradient);
}

int32_t sourceSensitivity(void* model, double* value, double* gradient) {
  SspRunModel& run = *static_cast<SspRunModel*>(model);
  if (run.objective == nullptr) return kSspRunObjectiveNoRecords;
  return sspObjectiveGradB(run, value, gradient);
}

void sourceChainRule(void* model, double* gradient) {
  sspGradTrendTransformB(static_cast<SspRunModel*>(model)->model, gradient);
}

// The stored-model objective as the optimizers' callbacks see it.
SspObjectiveSource objectiveSource(SspRunModel& run) {
  SspObjectiveSource s;
  s.model = &run;
  s.value = sourceValue;
  s.gradient = run.objective->useAdjoint != 0 ? sourceAdjoint : sourceSensitivity;
  s.chainRule = sourceChainRule;
  s.parms = run.model.parmValues;
  s.parmCount = run.model.parmCount;
  s.pool = run.byPool;
  s.iterationList = &run.objective->iterationList;
  return s;
}

// The check storage of a slot: the objective's own, else the run model's arrays.
SspGradCheckStore& checkStore(SspRunModel& run, int32_t slot) {
  SspGradCheckStore& store = run.objective->checks[slot];
  if (store.values == nullptr) store.values = run.gradCheckArrays[slot];
  if (store.indexes == nullptr) store.indexes = run.gradCheckFlags[slot];
  return store;
}

// Both checks, central and forward, at the start or at the point the run left, into their slots.
void checkPair(SspRunModel& run, const SspScaledSearch& search, bool atSolution) {
  const int32_t central = atSolution ? kSspCheckCentralFinal : kSspCheckCentralInit;
  const int32_t forward = atSolution ? kSspCheckForwardFinal : kSspCheckForwardInit;
  sspGradientCheckB(run, kSspCheckCentral, checkStore(run, central), &search);
  sspGradientCheckB(run, kSspCheckForward, checkStore(run, forward), &search);
}

// The engine fit's check points of a run with GRADCHECK$.
struct CheckPoint {
  SspRunModel& run;
  const SspScaledSearch& search;
};

void checksAt(void* context, bool atSolution) {
  auto& p = *static_cast<CheckPoint*>(context);
  checkPair(p.run, p.search, atSolution);
}

int32_t engineBranch(SspRunModel& run, SspRunObjective& o, SspScaledSearch& search,
                     SspObjectiveSource& source) {
  SspEngineFit fit;
  fit.problem.base = o.storedOptions;
  fit.problem.parmCount = run.model.parmCount;
  fit.problem.coordinates = run.model.parmValues;
  fit.problem.lower = run.model.parmLower;
  fit.problem.upper = run.model.parmUpper;
  fit.problem.gradient = o.valueOnly == 0;
  fit.problem.technique = o.technique;
  fit.problem.maxIter = o.maxIter;
  fit.problem.context = &source;
  fit.callbacks.objective = sspCbSourceValue;
  fit.callbacks.gradient = sspCbSourceValueGrad;
  fit.callbacks.iterationRecord = sspCbSourceIterationNode;
  fit.history = o.iterHistory != 0;
  fit.iterationList = &o.iterationList;
  fit.search = &search;
  CheckPoint point{run, search};
  SspEngineFitSteps steps;
  if (o.gradCheck != 0) {
    steps.checks = checksAt;
    steps.context = &point;
  }
  const SspEngineFitOutcome out =
      sspFitWithEngine(static_cast<OptimizerObject*>(run.optimizer), fit, steps, o.finalGradient,
                       o.parmHessian);
  if (out.stage >= SspEngineFitStage::kRefused) {
    o.optResult = out.optimizerStatus;
    o.optStatus = out.run.convergence;
  }
  if (out.stage >= SspEngineFitStage::kRan) {
    o.optIterations = out.run.iterations;
    o.optFunctionCalls = out.run.functionCalls;
  }
  return out.status;
}

int32_t extensionBranch(SspRunModel& run, SspRunObjective& o, SspScaledSearch& search,
                        SspObjectiveSource& source) {
  SspDoltanSession s;
  // The extension's lines (the iteration history among them) go to the step's log when the
  // run has a host; without one it runs silent.
  if (!sspOpenDoltanSession(s, o.services, static_cast<HostMessageSink*>(o.journal), o.host,
                            false))
    return kSspRunOptUnavailable;
  const int32_t n = run.model.parmCount;
  SspDoltanProblem problem;
  problem.parmCount = n;
  problem.derivatives = kDoltanGivesObjective | kDoltanGivesGradient;
  problem.objective = sspCbSourceAt;
  problem.context = &source;
  problem.settings.technique = o.technique;
  problem.settings.multiStart = o.extOption7000 != 0;
  problem.settings.eightStarts = o.extOption7020 != 0;
  problem.settings.maxIter = o.maxIter;
  problem.settings.start = run.model.parmValues != nullptr ? search.coordinates() : nullptr;
  problem.settings.parmCount = n;
  problem.settings.history = o.iterHistory != 0;
  DoltanObjective objective = nullptr;
  if (const int32_t r = sspDefineDoltanSearch(s, search, problem, &objective)) return r;
  if (o.gradCheck != 0) checkPair(run, search, false);
  SspDoltanCounts counts{o.optIterations, 0, o.optFunctionCalls};
  const int32_t read = sspRunDoltanSearch(s, search, n, &o.optResult, counts);
  o.optIterations = counts.iterations;
  o.optFunctionCalls = counts.functionCalls;
  if (read != 0) return read;
  if (o.gradCheck != 0) checkPair(run, search, true);
  o.optStatus = sspDoltanConvergenceCode(counts.convergence);
  // Both post-solution steps run; the first failure decides the status.
  const int32_t gradient = sspFetchDoltanGradient(s, search, n, o.finalGradient);
  const int32_t hessian =
      sspDoltanHeldHessian(s, objective, problem.derivatives, search, n, o.parmHessian);
  if (gradient != 0) return kSspRunOptNoGradient;
  return hessian != 0 ? kSspRunOptNoHessian : 0;
}

// What the tables read of the run, in the run's estimates record.
void publishEstimates(SspRunModel& run, const SspRunObjective& o, const SspScaledSearch& search) {
  SspRunEstimates* e = run.estimates;
  if (e == nullptr) return;
  e->parmHessian = o.parmHessian;
  e->parmUnits = nullptr;
  const int32_t n = run.model.parmCount;
  if (search.units() != nullptr && n > 0)
    if (double* units = rtPoolArray<double>(run.byPool, n); units != nullptr) {
      std::copy(search.units(), search.units() + n, units);
      e->parmUnits = units;
    }
  e->technique = o.technique;
  e->optIterations = o.optIterations;
  e->optFunctionCalls = o.optFunctionCalls;
  e->optStatus = o.optStatus;
  e->lastObjective = o.lastObjective;
  e->optSeconds = o.optSeconds;
  for (int32_t slot = 0; slot < 4; ++slot)
    e->checks[slot] = {o.checks[slot].count, o.checks[slot].values, o.checks[slot].indexes};
}

}  // namespace

int32_t sspGradientCheckB(SspRunModel& run, int32_t kind, SspGradCheckStore& store,
                          const SspScaledSearch* search) {
  store.count = 0;
  if (run.objective == nullptr || run.model.parmValues == nullptr || run.model.parmCount <= 0 ||
      store.values == nullptr || store.indexes == nullptr)
    return kSspRunObjectiveNoRecords;
  // The steps and the bounds are the search's: coordinate u = x / d, the model at d u.
  SspGradCheckSpace space;
  space.units = search != nullptr ? search->units() : nullptr;
  space.lower = search != nullptr ? search->lower() : run.model.parmLower;
  space.upper = search != nullptr ? search->upper() : run.model.parmUpper;
  return sspGradientCheck(objectiveSource(run), static_cast<SspGradCheckKind>(kind), space, store);
}

int32_t sspOptimizeB(SspRunModel& run) {
  SspRunObjective* o = run.objective;
  if (o == nullptr) return kSspRunObjectiveNoRecords;
  const auto start = std::chrono::steady_clock::now();
  // The search sees the variances in units of the responses' variance when the data are not of
  // ordinary scale, so that its path does not depend on the units of the data.
  SspScaledSearch search(run.model.parmCount, run.model.parmValues, run.model.parmLower,
                         run.model.parmUpper, run.model.parmUnits, sspGroupEstimationScale(run),
                         o->startsInDataUnits != 0 ? SspScaledSearch::Starts::kDataUnits
                                                   : SspScaledSearch::Starts::kStatements,
                         sspGroupLevelScale(run));
  SspObjectiveSource source = objectiveSource(run);
  const int32_t status = o->optimizerChoice != 0 ? extensionBranch(run, *o, search, source)
                                                 : engineBranch(run, *o, search, source);
  o->optSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  publishEstimates(run, *o, search);
  return status;
}

}  // namespace ssm
