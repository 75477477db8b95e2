// sspOptimizeB: the engine-object and optimizer-extension branches of a stored-model group's
// estimation, their callbacks, and the gradient checks.
#include "procs/statespace/stored/run_optimize.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "procs/statespace/estimation/parameter_scaling.h"
#include "procs/statespace/optimization/alternative_optimizer.h"
#include "procs/statespace/optimization/objective_source.h"
#include "procs/statespace/optimization/optimize_parameters.h"
#include "procs/statespace/stored/run_adjoint.h"
#include "procs/statespace/stored/run_estimates.h"
#include "procs/statespace/stored/run_objective.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"
#include "tidemark/host/doltan_abi.h"

namespace ssm {
namespace {

// Relative steps of the difference quotients: about the cube root and the square root of the
// double's precision, the steps that balance truncation against rounding.
constexpr double kCentralStep = 6.0554544523933395e-6;
constexpr double kForwardStep = 1.4901161193847656e-8;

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

// Both checks at the current point: central and forward, into the given slots.
void checkPair(SspRunModel& run, int32_t centralSlot, int32_t forwardSlot,
               const SspScaledSearch& search) {
  sspGradientCheckB(run, kSspCheckCentral, checkStore(run, centralSlot), &search);
  sspGradientCheckB(run, kSspCheckForward, checkStore(run, forwardSlot), &search);
}

// The checks of a run with GRADCHECK$: at the start and at the point the run left.
struct CheckPoint {
  SspRunModel& run;
  const SspScaledSearch& search;
};

void checksAt(void* context, bool atSolution) {
  auto& p = *static_cast<CheckPoint*>(context);
  if (atSolution)
    checkPair(p.run, kSspCheckCentralFinal, kSspCheckForwardFinal, p.search);
  else
    checkPair(p.run, kSspCheckCentralInit, kSspCheckForwardInit, p.search);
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
  if (o.gradCheck != 0) checkPair(run, kSspCheckCentralInit, kSspCheckForwardInit, search);
  SspDoltanCounts counts{o.optIterations, 0, o.optFunctionCalls};
  const int32_t read = sspRunDoltanSearch(s, search, n, &o.optResult, counts);
  o.optIterations = counts.iterations;
  o.optFunctionCalls = counts.functionCalls;
  if (read != 0) return read;
  if (o.gradCheck != 0) checkPair(run, kSspCheckCentralFinal, kSspCheckForwardFinal, search);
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
  const int32_t n = run.model.parmCount;
  double* x = run.model.parmValues;
  if (run.objective == nullptr || x == nullptr || n <= 0 || store.values == nullptr ||
      store.indexes == nullptr)
    return kSspRunObjectiveNoRecords;
  std::vector<double> gradient(static_cast<size_t>(n));
  double f0 = kRtMissing;
  if (const int32_t status = sspSourceGradient(objectiveSource(run), &f0, gradient.data());
      status != 0)
    return status;
  // The steps and the bounds are the search's: coordinate u = x / d, the model at d u.
  const double* units = search != nullptr ? search->units() : nullptr;
  const double* lower = search != nullptr ? search->lower() : run.model.parmLower;
  const double* upper = search != nullptr ? search->upper() : run.model.parmUpper;
  const auto unit = [&](int32_t i) { return units != nullptr ? units[i] : 1.0; };
  const auto inside = [&](int32_t i, double u) {
    return (lower == nullptr || rtIsMissing(lower[i]) || u >= lower[i]) &&
           (upper == nullptr || rtIsMissing(upper[i]) || u <= upper[i]);
  };
  const auto valueAt = [&](int32_t i, double u, double* f) {
    const double kept = x[i];
    x[i] = u * unit(i);
    const int32_t status = sspObjectiveB(run, f);
    x[i] = kept;
    return status == 0;
  };
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double u = x[i] / unit(i);
    const double scale = std::max(1.0, std::fabs(u));
    double difference = 0.0;
    if (kind == kSspCheckCentral) {
      const double h = kCentralStep * scale;
      double up = 0.0, down = 0.0;
      if (!inside(i, u + h) || !inside(i, u - h)) continue;
      if (!valueAt(i, u + h, &up) || !valueAt(i, u - h, &down)) continue;
      difference = (up - down) / (2.0 * h * unit(i));
    } else {
      double h = kForwardStep * scale;
      if (!inside(i, u + h)) h = -h;
      double moved = 0.0;
      if (!inside(i, u + h) || !valueAt(i, u + h, &moved)) continue;
      difference = (moved - f0) / (h * unit(i));
    }
    store.values[count] = gradient[i];
    store.values[n + count] = difference;
    store.indexes[count] = i;
    ++count;
  }
  store.count = count;
  double last = kRtMissing;
  sspObjectiveB(run, &last);
  return 0;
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
