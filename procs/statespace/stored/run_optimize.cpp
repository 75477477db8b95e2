// sspOptimizeB: the engine-object and optimizer-extension branches of a stored-model group's
// estimation, their callbacks, and the gradient checks.
#include "procs/statespace/stored/run_optimize.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "procs/statespace/estimation/parameter_scaling.h"
#include "procs/statespace/frame/log_handler.h"
#include "procs/statespace/optimization/alternative_optimizer.h"
#include "procs/statespace/optimization/objective_source.h"
#include "procs/statespace/optimization/optimize_parameters.h"
#include "procs/statespace/stored/run_adjoint.h"
#include "procs/statespace/stored/run_estimates.h"
#include "procs/statespace/stored/run_objective.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "runtime/pool_array.h"
#include "statespace/packed_symmetric.h"
#include "tidemark/host/doltan_abi.h"
#include "tidemark/host/service_loading.h"

namespace ssm {
namespace {

constexpr double kSingularityTolerance = kRtSqrtHalfEpsilonRounded;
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

// The engine object's options for the group.
OptimizerOptions engineOptions(SspRunModel& run, const SspRunObjective& o,
                               SspObjectiveSource& source) {
  SspEngineFitProblem problem;
  problem.base = o.storedOptions;
  problem.parmCount = run.model.parmCount;
  problem.coordinates = run.model.parmValues;
  problem.lower = run.model.parmLower;
  problem.upper = run.model.parmUpper;
  problem.gradient = o.valueOnly == 0;
  problem.technique = o.technique;
  problem.maxIter = o.maxIter;
  problem.context = &source;
  return sspEngineFitOptions(problem);
}

int32_t engineBranch(SspRunModel& run, SspRunObjective& o, SspScaledSearch& search,
                     SspObjectiveSource& source) {
  auto* optimizer = static_cast<OptimizerObject*>(run.optimizer);
  OptimizerMethods* methods = optimizer != nullptr ? optimizer->methods : nullptr;
  if (methods == nullptr || methods->reset == nullptr || methods->applyOptions == nullptr ||
      methods->run == nullptr)
    return kSspRunOptNoOperation;
  if (o.gradCheck != 0) checkPair(run, kSspCheckCentralInit, kSspCheckForwardInit, search);
  methods->reset(optimizer);
  const auto cleanUp = [&](int32_t status) {
    methods->reset(optimizer);
    optimizer->callbacks.objective = nullptr;
    optimizer->callbacks.gradient = nullptr;
    optimizer->callbacks.iterationRecord = nullptr;
    return status;
  };
  OptimizerOptions options = engineOptions(run, o, source);
  OptimizerCallbacks callbacks{};
  callbacks.objective = sspCbSourceValue;
  if (o.valueOnly == 0) callbacks.gradient = sspCbSourceValueGrad;
  o.iterationList = nullptr;
  if (o.iterHistory != 0) callbacks.iterationRecord = sspCbSourceIterationNode;
  if (const int32_t status = sspApplyEngineProblem(*optimizer, options, callbacks, &search);
      status != 0) {
    o.optResult = status;
    o.optStatus = 3;
    return cleanUp(status);
  }
  const SspEngineRun engine = sspRunEngineSearch(*optimizer, o.maxIter, search);
  if (o.gradCheck != 0) checkPair(run, kSspCheckCentralFinal, kSspCheckForwardFinal, search);
  o.optResult = engine.status;
  o.optIterations = engine.iterations;
  o.optFunctionCalls = engine.functionCalls;
  o.optStatus = engine.convergence;
  if (o.optStatus == 3) return cleanUp(engine.status);
  if (methods->finish == nullptr) return cleanUp(kSspRunOptNoOperation);
  methods->finish(optimizer);
  const int32_t n = run.model.parmCount;
  sspHeldSecondDerivatives(*optimizer, search, n, o.parmHessian);
  sspSolutionGradient(*optimizer, search, n, o.finalGradient);
  return cleanUp(0);
}

// The Hessian at the solution: the inverse of the covariance the extension forms.
int32_t extensionHessian(const SspDoltanSession& s, int32_t n, double* hessian) {
  const int64_t packed = int64_t{n} * (n + 1) / 2;
  std::vector<double> covariance(static_cast<size_t>(packed));
  if (s.service->fetchCovariance(s.instance, covariance.data(), n) != 0) return 1;
  if (hessian == nullptr) return 0;
  std::vector<double> work(2 * static_cast<size_t>(n));
  std::vector<char> flags(static_cast<size_t>(n));
  double logDet = 0.0;
  int32_t rejected = 0;
  const int32_t deficiency =
      ssnSymGeneralInverse(covariance.data(), n, hessian, &logDet, &rejected, kSingularityTolerance,
                           work.data(), flags.data(), 0);
  return deficiency == 0 ? 0 : 1;
}

int32_t extensionBranch(SspRunModel& run, SspRunObjective& o, SspScaledSearch& search,
                        SspObjectiveSource& source) {
  SspDoltanSession s;
  auto* sink = static_cast<HostMessageSink*>(o.journal);
  s.service = hostLoadService<DoltanService>(o.services, kHostDoltanService, sink);
  if (s.service == nullptr) return kSspRunOptUnavailable;
  s.instance = s.service->createInstance(s.service, kDoltanModeMinimize, sink);
  if (s.instance == nullptr) return kSspRunOptUnavailable;
  // The extension's lines (the iteration history among them) go to the step's log when the
  // run has a host; without one it runs silent.
  if (o.host != nullptr) s.log = sspCreateLogHandler(o.host);
  if (s.log != nullptr) s.attached = s.service->attachLog(s.instance, s.log) == 0;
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
  o.optResult = s.service->run(s.instance);
  SspDoltanCounts counts{o.optIterations, 0, o.optFunctionCalls};
  const int32_t read = sspReadDoltanSearch(s, search, n, counts);
  o.optIterations = counts.iterations;
  o.optFunctionCalls = counts.functionCalls;
  if (read != 0) return read;
  const int32_t code = counts.convergence;
  if (o.gradCheck != 0) checkPair(run, kSspCheckCentralFinal, kSspCheckForwardFinal, search);
  o.optStatus = sspDoltanConvergenceCode(code);
  // Both post-solution steps run; the first failure decides the status.
  std::vector<double> gradient(static_cast<size_t>(n));
  const int32_t first = s.service->fetchGradient(s.instance, gradient.data(), n);
  if (first == 0 && o.finalGradient != nullptr) {
    std::copy(gradient.begin(), gradient.end(), o.finalGradient);
    search.gradientToModel(o.finalGradient);
  }
  int32_t second = extensionHessian(s, n, o.parmHessian);
  if (second != 0 && o.parmHessian != nullptr) {
    // The curvature along a coordinate on its bound need not be positive: the covariance of
    // the others with it held.
    std::vector<double> held(static_cast<size_t>(n) * (n + 1) / 2);
    if (sspDoltanHeldCovariance(s.service, objective, search.wrappedContext(),
                                kDoltanGivesObjective | kDoltanGivesGradient, n,
                                search.coordinates(), search.lower(), search.upper(),
                                held.data()) == 0) {
      std::vector<double> work(2 * static_cast<size_t>(n));
      std::vector<char> flags(static_cast<size_t>(n));
      double logDet = 0.0;
      int32_t rank = 0;
      ssnSymGeneralInverse(held.data(), n, o.parmHessian, &logDet, &rank, kSingularityTolerance,
                           work.data(), flags.data(), 0);
      second = 0;
    }
  }
  if (second == 0) {
    sspHoldBoundParameters(o.parmHessian, n, search.coordinates(), search.lower(), search.upper());
  }
  if (first != 0) return kSspRunOptNoGradient;
  return second != 0 ? kSspRunOptNoHessian : 0;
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
