// The optimizer hand-off: the `vxpirt` path with its configuration and iteration history, the
// conversion of the optimizer's second derivatives into the covariance of the estimates, and
// the choice between the two optimizers.
#include "procs/statespace/optimization/optimize_parameters.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "procs/statespace/estimation/parameter_scaling.h"
#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/likelihood/objective.h"
#include "procs/statespace/optimization/alternative_optimizer.h"
#include "procs/statespace/optimization/evaluation_memo.h"
#include "procs/statespace/optimization/gradient_check.h"
#include "procs/statespace/optimization/objective_source.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "runtime/optimizer_defaults.h"
#include "statespace/packed_symmetric.h"

namespace ssm {
namespace {

// The packed covariance of the estimates at the held second derivatives (missing values when the
// optimizer formed none).
void storeCovariance(const SspEstimationRun& estimation, const double* held, bool formed,
                     const SspScaledSearch& search) {
  const int32_t n = estimation.parmCount;
  // A null covariance pointer means the run keeps none. The fit's other results are stored all the
  // same.
  if (estimation.parmCovariance == nullptr) return;
  // Without second derivatives the whole packed triangle is set to missing, 6 values for n = 3, so
  // no number from an earlier fit can pass for this one's covariance.
  if (!formed) {
    std::fill(estimation.parmCovariance, estimation.parmCovariance + int64_t{n} * (n + 1) / 2,
              kRtMissing);
    return;
  }
  sspEstimatesCovariance(held, n, search.units(), estimation.parmCovariance);
}

// The main path's fit: the context's parameters, the hooks, the options of the step.
SspEngineFit contextFit(SspContext& c, const SspObjectiveHooks& hooks, SspScaledSearch* search) {
  // The fit only points into the context: the parameter vector, its bounds and the head of the
  // history list stay owned by it, so the context must outlive the run. `problem.base` stays null,
  // which makes sspEngineFitOptions start from the optimizer's defaults.
  SspEngineFit fit;
  SspEngineFitProblem& problem = fit.problem;
  problem.parmCount = c.estimation.parmCount;
  problem.coordinates = c.estimation.parmValue;
  problem.lower = c.estimation.parmLower;
  problem.upper = c.estimation.parmUpper;
  // FD$ (or DBCHECK's DERIVATIVE$=0) leaves the parameters' derivative blocks unbuilt, so the
  // filter's gradient would hold zeros for them: the search then takes differences of the
  // objective instead, as it does when the derivative records could not be allocated.
  problem.gradient = c.estimation.noAdjointStorage == 0 && hooks.valueGrad != nullptr &&
                     c.estimation.analyticDerivs != 0;
  problem.technique = c.options.technique;
  problem.maxIter = c.options.maxIter;
  problem.context = &c;
  fit.callbacks.objective = hooks.value;
  // Set even when `problem.gradient` is false; sspConfigureEngineFit then leaves it off the
  // object.
  fit.callbacks.gradient = hooks.valueGrad;
  fit.callbacks.iterationRecord = sspOptIterationNode;
  fit.history = c.estimation.itHist != 0;
  fit.iterationList = &c.estimation.iterationList;
  fit.search = search;
  return fit;
}

// The engine fit's check points under GRADCHECK$.
struct CheckPoint {
  // References only, so whatever they name must stay alive until the fit's last check. runPirt
  // keeps the record on its own stack for the length of the call.
  SspContext& context;
  const SspObjectiveHooks& hooks;
  const SspScaledSearch& search;
};

void checksAt(void* point, bool atSolution) {
  auto& p = *static_cast<CheckPoint*>(point);
  sspCheckGradientAt(p.context, p.hooks, p.search, atSolution);
}

// The objective the hooks give the other optimizer, at the context's parameters: its value, and
// its value and gradient by the coordinates (the callback brings in the chain rule itself).
struct HookedObjective {
  SspContext& context;
  const SspObjectiveHooks& hooks;
};

int32_t hookedValue(void* model, double* f) {
  auto& h = *static_cast<HookedObjective*>(model);
  // The hook gets the context's current parameter vector as its point, so a caller moves the
  // objective by writing into `parmValue`. The null last argument asks for the value alone.
  return h.hooks.alternative(&h.context, h.context.estimation.parmValue, f, nullptr);
}

int32_t hookedGradient(void* model, double* f, double* g) {
  auto& h = *static_cast<HookedObjective*>(model);
  return h.hooks.alternative(&h.context, h.context.estimation.parmValue, f, g);
}

int32_t runPirt(SspContext& c, const SspObjectiveHooks& hooks, SspScaledSearch& search) {
  const int32_t n = c.estimation.parmCount;
  // The product is formed in 64 bits because n * (n + 1) already passes the int32 range at n =
  // 46341, before the division by 2.
  std::vector<double> held(static_cast<size_t>(int64_t{n} * (n + 1) / 2));
  SspEngineFitSteps steps;
  steps.host = c.host;
  CheckPoint point{c, hooks, search};
  if (c.estimation.gradChecks != nullptr) {
    steps.checks = checksAt;
    steps.context = &point;
  }
  // The analytic gradient's evaluations with their repeats served (the search of differences
  // of the objective keeps every evaluation).
  const SspEngineFit problem = contextFit(c, hooks, &search);
  SspEvaluationMemo memo(c);
  // Set before the fit starts, so the gradient checks at the starting point run with the memo in
  // place too.
  if (problem.problem.gradient) c.estimation.evaluationMemo = &memo;
  const SspEngineFitOutcome fit =
      sspFitWithEngine(static_cast<OptimizerObject*>(c.estimation.optInstance), problem, steps,
                       c.estimation.parmGradient, held.data());
  // The memo is a local object, so the context's pointer to it must be cleared before this
  // function returns.
  c.estimation.evaluationMemo = nullptr;
  memo.finish(c);
  // The stages are compared by their order in the enum, so a new one must be inserted where it
  // keeps this order. A fit that never started writes nothing here, and the context keeps its
  // former codes. After a refusal the convergence code is 3, the default of SspEngineRun.
  if (fit.stage >= SspEngineFitStage::kRefused) {
    c.estimation.optimizerStatus = fit.optimizerStatus;
    c.estimation.convergenceCode = fit.run.convergence;
  }
  if (fit.stage >= SspEngineFitStage::kRan) {
    c.estimation.iterationCount = fit.run.iterations;
    c.estimation.functionCalls = fit.run.functionCalls;
    c.estimation.gradientCalls = fit.run.gradientCalls;
  }
  // A run with verdict 3, or an object without a finish step, stops at kRan: its counts are stored
  // above, but the last objective and the covariance stay as they were.
  if (fit.stage == SspEngineFitStage::kFinished) {
    c.estimation.lastObjective = fit.objective;
    storeCovariance(c.estimation, held.data(), fit.secondDerivatives, search);
  }
  return fit.status;
}

}  // namespace

void sspDefaultOptimizerOptions(OptimizerOptions& o) { rtDefaultOptimizerOptions(o); }

uint8_t sspOptimizerTechniqueCode(int32_t code, bool gradient, int32_t recordTechnique) {
  // The order of the tests matters. Without a gradient, a record technique of 0 gives 9 whatever
  // the code asks for. With a nonzero record technique, code 2 passes this test and gives 10 from
  // the switch, while code 1 gives 9 either way.
  if (!gradient && (recordTechnique == 0 || code == 1)) return 9;
  if (gradient && code <= 0) return 2;
  switch (code) {
    case 1:
      return 9;
    case 2:
      return 10;
    case 3:
      return 3;
    default:
      return 2;
  }
}

void sspLikelihoodFitOptions(OptimizerOptions& o, bool gradient, int32_t technique,
                             int32_t recordTechnique, int32_t maxIter) {
  // The variances among the parameters sit above a small positive floor and are often far
  // below 1 (1e-6 on a log scale of the data): the optimizer's finite differences step
  // relative to their values.
  o.flags |= kOptimizerFlagRelativeSteps;
  if (gradient) {
    o.technique = kOptimizerTechniqueGradient;
  } else {
    o.technique = kOptimizerTechniqueNoGradient;
    o.differenceStep = 0.001;
    // Missing is tested first because std::min would compare it as an ordinary operand. A
    // tolerance already tighter than the singularity tolerance is kept.
    o.functionTolerance = rtIsMissing(o.functionTolerance)
                              ? kSspSingularityTolerance
                              : std::min(o.functionTolerance, kSspSingularityTolerance);
  }
  o.techniqueCode = sspOptimizerTechniqueCode(technique, gradient, recordTechnique);
  if (maxIter >= 0) {
    o.maxIterations = maxIter;
    // The integer division raises the call limit in steps of 50 iterations: maxIter 49 gives 1500
    // calls, 50 gives 3000 and 120 gives 1500 * 2 + 1500 = 4500.
    o.maxFunctionCalls = 1500 * (maxIter / 50) + 1500;
  } else {
    o.maxIterations = 50;
    o.maxFunctionCalls = 1500;
  }
  o.printLevel = 1;
  o.checkLevel = 1;
}

SspObjectiveHooks sspLikelihoodObjective() {
  SspObjectiveHooks hooks;
  hooks.value = sspOptValue;
  hooks.valueGrad = sspOptValueGrad;
  hooks.alternative = sspOptCallback;
  return hooks;
}

// The verdict steers sspFitWithEngine: after 0, 1 or 2 the finish step still runs and the
// estimates get their covariance, while 3 ends the fit at once.
int32_t sspPirtConvergenceCode(int32_t status) {
  if (status >= 0) return 0;
  if (status == kOptimizerStoppedAtLimit) return 1;
  if (status == kOptimizerRoundoff || status == kOptimizerFailed) return 2;
  return 3;
}

int32_t sspDoltanConvergenceCode(int32_t code) {
  switch (code) {
    case 10:
    case 12:
    case 102:
      return 0;
    case 14:
    case 16:
    case 22:
    case 24:
    case 101:
      return 3;
    case 33:
    case 35:
    case 100:
      return 2;
    default:
      // An unlisted code comes back unchanged, so the result can lie outside 0 to 3: code 11 stays
      // 11.
      return code;
  }
}

// Fills only the counts and values. The three links are left to sspAppendIterationNode and to
// whoever supplies the node.
void sspFillIterationNode(const OptimizerObject& optimizer, SspIterationNode& node) {
  const OptimizerCounters& counters = optimizer.counters;
  node.iteration = static_cast<int32_t>(counters.iterations);
  node.gradientCalls = counters.gradientCalls;
  node.functionCalls = counters.functionCalls;
  const double objective =
      counters.currentObjective != nullptr ? *counters.currentObjective : kRtMissing;
  // The optimizer minimizes the negated log likelihood, so an objective of 12.5 is recorded as
  // -12.5. A missing value is passed on as missing and not negated.
  node.logLikelihood = rtIsMissing(objective) ? kRtMissing : -objective;
  // Stays 0 when the optimizer holds no gradient. A NaN component does not change it either, since
  // std::max keeps its first argument when the comparison is false. The components are taken as
  // the optimizer holds them, without the conversion of sspSolutionGradient.
  double largest = 0.0;
  if (optimizer.result.gradient != nullptr)
    for (int32_t i = 0; i < optimizer.options.paramCount; ++i)
      largest = std::max(largest, std::fabs(optimizer.result.gradient[i]));
  node.maxGradient = largest;
}

// The node's own `next` is not written here, so it must arrive null for the list to end at it.
void sspAppendIterationNode(void** list, SspIterationNode* node) {
  auto* first = static_cast<SspIterationNode*>(*list);
  if (first == nullptr) {
    // A single node is its own `previous`, which lets the next append find it as the last one
    // without a special case.
    node->first = node->previous = node;
    *list = node;
  } else {
    // The old tail must be read before the first node's `previous` is replaced. With A and B in
    // the list, appending C reads B from A, sets B's `next` to C and C's `previous` to B, and only
    // then points A at C.
    SspIterationNode* last = first->previous;
    last->next = node;
    node->previous = last;
    node->first = first;
    first->previous = node;
  }
}

OptimizerOptions sspEngineFitOptions(const SspEngineFitProblem& problem) {
  OptimizerOptions o;
  if (problem.base != nullptr)
    o = *problem.base;
  else
    sspDefaultOptimizerOptions(o);
  // Read before sspLikelihoodFitOptions overwrites `techniqueCode`; the choice of technique needs
  // the value the base options came with.
  const int32_t recordTechnique = o.techniqueCode;
  o.paramCount = problem.parmCount;
  o.coordinates = problem.coordinates;
  o.enabled = 1;
  o.lower = problem.lower;
  o.upper = problem.upper;
  o.flags &= ~1u;
  // Runs after the base is copied because it builds on what is there: it adds to the flags word
  // and tightens the function tolerance already present.
  sspLikelihoodFitOptions(o, problem.gradient, problem.technique, recordTechnique, problem.maxIter);
  o.context = problem.context;
  return o;
}

int32_t sspConfigureEngineFit(OptimizerObject& optimizer, const SspEngineFit& fit) {
  // The same object serves one fit after another, so it is reset before the new problem is put on
  // it.
  optimizer.methods->reset(&optimizer);
  OptimizerOptions o = sspEngineFitOptions(fit.problem);
  OptimizerCallbacks callbacks{};
  callbacks.objective = fit.callbacks.objective;
  // The callback stays null without a gradient, in step with the technique that
  // sspLikelihoodFitOptions picks for that case.
  if (fit.problem.gradient) callbacks.gradient = fit.callbacks.gradient;
  // Cleared even when no history is asked for, so a reader cannot follow the list of an earlier
  // fit. Only the head is dropped; the nodes belong to their pool.
  if (fit.iterationList != nullptr) *fit.iterationList = nullptr;
  if (fit.history) callbacks.iterationRecord = fit.callbacks.iterationRecord;
  return sspApplyEngineProblem(optimizer, o, callbacks, fit.search);
}

int32_t sspConfigureOptimizer(SspContext& c, const SspObjectiveHooks& hooks,
                              SspScaledSearch* search) {
  auto* optimizer = static_cast<OptimizerObject*>(c.estimation.optInstance);
  if (optimizer == nullptr || optimizer->methods == nullptr) return kSspOptNoOperation;
  return sspConfigureEngineFit(*optimizer, contextFit(c, hooks, search));
}

int32_t sspApplyEngineProblem(OptimizerObject& optimizer, OptimizerOptions& options,
                              OptimizerCallbacks callbacks, SspScaledSearch* search) {
  // The search must be installed before the callbacks are stored and the options applied, or the
  // object would move the model's parameters instead of the scaled coordinates. `callbacks` is a
  // copy, so the caller's record keeps its own.
  if (search != nullptr) search->install(options, callbacks);
  optimizer.callbacks = callbacks;
  return optimizer.methods->applyOptions(&optimizer, &options, &optimizer.options,
                                         optimizer.methods);
}

int32_t sspRunEngine(OptimizerObject& optimizer, int32_t maxIter) {
  OptimizerMethods* methods = optimizer.methods;
  if (maxIter != 0) return methods->run(&optimizer);
  // No iteration is allowed: the derivatives at the starting values only. The optimizer's own
  // limit of 0 would mean no limit.
  const int32_t r =
      methods->evaluate != nullptr ? methods->evaluate(&optimizer) : kSspOptNoOperation;
  // Reporting a good evaluation as a stop at the limit gives verdict 1, so a fit with maxIter 0
  // still reaches the finish step and gets a covariance. A failing evaluation keeps its own
  // status.
  return r == 0 ? kOptimizerStoppedAtLimit : r;
}

SspEngineRun sspRunEngineSearch(OptimizerObject& optimizer, int32_t maxIter,
                                SspScaledSearch& search) {
  SspEngineRun run;
  run.status = sspRunEngine(optimizer, maxIter);
  run.iterations = static_cast<int32_t>(optimizer.counters.iterations);
  run.functionCalls = optimizer.counters.functionCalls;
  run.gradientCalls = optimizer.counters.gradientCalls;
  run.convergence = sspPirtConvergenceCode(run.status);
  // Done whatever the status, so even after a failed run the model holds the point the search
  // reached. The check at the solution in sspFitWithEngine follows this and relies on it.
  search.finish();
  return run;
}

bool sspSolutionGradient(const OptimizerObject& optimizer, const SspScaledSearch& search, int32_t n,
                         double* gradient) {
  if (optimizer.result.gradient == nullptr || gradient == nullptr || n <= 0) return false;
  // The conversion works in place on the caller's copy, so the object's own gradient stays in the
  // search's coordinates.
  std::copy(optimizer.result.gradient, optimizer.result.gradient + n, gradient);
  search.gradientToModel(gradient);
  return true;
}

bool sspHeldSecondDerivatives(const OptimizerObject& optimizer, SspScaledSearch& search, int32_t n,
                              double* packed) {
  const OptimizerSecondDerivatives& s = optimizer.secondDerivatives;
  // The order is compared before the copy because n(n+1)/2 values are read; a block formed for
  // another number of parameters would have another length.
  if (s.packed == nullptr || s.order != n || packed == nullptr) return false;
  std::copy(s.packed, s.packed + int64_t{n} * (n + 1) / 2, packed);
  sspHoldBoundParameters(packed, n, search.coordinates(), search.lower(), search.upper());
  return true;
}

SspEngineFitOutcome sspFitWithEngine(OptimizerObject* optimizer, const SspEngineFit& fit,
                                     const SspEngineFitSteps& steps, double* gradient,
                                     double* held) {
  SspEngineFitOutcome out;
  OptimizerMethods* methods = optimizer != nullptr ? optimizer->methods : nullptr;
  // Nothing has touched the object yet, so this exit skips the reset in `end`. `evaluate` and
  // `finish` are not required here: each is tested where it is needed.
  if (methods == nullptr || methods->run == nullptr || methods->reset == nullptr ||
      methods->applyOptions == nullptr || fit.search == nullptr) {
    out.status = kSspOptNoOperation;
    return out;
  }
  const auto check = [&](bool atSolution) {
    if (steps.checks != nullptr) steps.checks(steps.context, atSolution);
  };
  // Every exit from here on goes through this step. It drops the callbacks because they serve this
  // fit's problem only, and because it resets the object, all results must be copied out before it
  // is called.
  const auto end = [&](int32_t status) {
    methods->reset(optimizer);
    optimizer->callbacks.objective = nullptr;
    optimizer->callbacks.gradient = nullptr;
    optimizer->callbacks.iterationRecord = nullptr;
    out.status = status;
    return out;
  };
  // The starting point is checked before the object is configured, so a refusal of the options
  // still leaves the first pair of checks.
  check(false);
  if (const int32_t refused = sspConfigureEngineFit(*optimizer, fit); refused != 0) {
    out.stage = SspEngineFitStage::kRefused;
    out.optimizerStatus = refused;
    return end(refused);
  }
  out.run = sspRunEngineSearch(*optimizer, fit.problem.maxIter, *fit.search);
  out.stage = SspEngineFitStage::kRan;
  out.optimizerStatus = out.run.status;
  // Placed ahead of the verdict test, so the point left by a failed run is checked as well.
  check(true);
  if (out.run.status == kOptimizerStartFailed && steps.host != nullptr)
    sspMessage(steps.host, kProcError, kMsgNoStart);
  if (out.run.convergence == 3) return end(out.run.status);
  if (methods->finish == nullptr) {
    if (steps.host != nullptr) sspMessage(steps.host, kProcError, kMsgNoGradient);
    return end(kSspOptNoOperation);
  }
  // The objective, gradient and second derivatives below are read only after this call, and before
  // `end` resets the object.
  methods->finish(optimizer);
  out.stage = SspEngineFitStage::kFinished;
  out.objective = optimizer->result.objective;
  const int32_t n = fit.problem.parmCount;
  sspSolutionGradient(*optimizer, *fit.search, n, gradient);
  out.secondDerivatives = sspHeldSecondDerivatives(*optimizer, *fit.search, n, held);
  return end(0);
}

int32_t sspEstimatesCovariance(const double* hessian, int32_t n, const double* units,
                               double* covariance, double* work, char* flags) {
  // Returns 0 without writing the covariance, so a result of 0 alone does not show that one was
  // formed.
  if (n <= 0 || hessian == nullptr || covariance == nullptr) return 0;
  std::vector<double> ownWork;
  std::vector<char> ownFlags;
  // Either scratch array may be supplied without the other. The owning vectors are declared
  // outside the branches so that their storage lasts through the inverse.
  if (work == nullptr) {
    ownWork.assign(2 * static_cast<size_t>(n), 0.0);
    work = ownWork.data();
  }
  if (flags == nullptr) {
    ownFlags.assign(static_cast<size_t>(n), '0');
    flags = ownFlags.data();
  }
  double logDet = 0.0;
  int32_t rank = 0;
  // Mode 0: pivots in order, each tested relative to its own diagonal.
  const int32_t rejected = ssnSymGeneralInverse(hessian, n, covariance, &logDet, &rank,
                                                kSspSingularityTolerance, work, flags, 0);
  // `at` walks the packed lower triangle row by row: (0,0), (1,0), (1,1) and so on. With units 2
  // and 10 those three entries are multiplied by 4, 20 and 100. Missing entries are left alone, so
  // they stay recognizable as missing.
  if (units != nullptr)
    for (int32_t i = 0, at = 0; i < n; ++i)
      for (int32_t j = 0; j <= i; ++j, ++at)
        if (!rtIsMissing(covariance[at])) covariance[at] *= units[i] * units[j];
  return rejected;
}

bool sspAtSearchBound(double x, double lower, double upper) {
  auto on = [x](double bound) {
    // The finiteness test is needed: for an infinite bound both the distance and the tolerance are
    // infinite, and every finite x would count as lying on it. For a bound of 100 the tolerance is
    // 1e-4, so 100.00005 is on it and 100.001 is not.
    return !rtIsMissing(bound) && std::isfinite(bound) &&
           std::fabs(x - bound) <= 1e-6 * std::fabs(bound);
  };
  return on(lower) || on(upper);
}

void sspHoldBoundParameters(double* packed, int32_t n, const double* x, const double* lower,
                            const double* upper) {
  // Without coordinates or either bound array nothing is held. A single absent bound is expressed
  // by a missing or infinite entry, not by a null array.
  if (packed == nullptr || x == nullptr || lower == nullptr || upper == nullptr) return;
  for (int32_t i = 0; i < n; ++i)
    if (sspAtSearchBound(x[i], lower[i], upper[i])) ssnHoldPackedParameter(packed, n, i);
}

void sspHoldBoundCovariance(double* packed, int32_t n, const double* x, const double* lower,
                            const double* upper) {
  if (packed == nullptr || x == nullptr || lower == nullptr || upper == nullptr) return;
  bool any = false;
  for (int32_t i = 0; i < n && !any; ++i) any = sspAtSearchBound(x[i], lower[i], upper[i]);
  // Leaving here spares the matrix two inversions, which would alter it by rounding and zero the
  // rows of any rejected pivots.
  if (!any) return;
  const size_t size = static_cast<size_t>(n) * (n + 1) / 2;
  std::vector<double> hessian(size), work(2 * static_cast<size_t>(n));
  std::vector<char> flags(static_cast<size_t>(n));
  double logDet = 0.0;
  int32_t rank = 0;
  ssnSymGeneralInverse(packed, n, hessian.data(), &logDet, &rank, kSspSingularityTolerance,
                       work.data(), flags.data(), 0);
  sspHoldBoundParameters(hessian.data(), n, x, lower, upper);
  // A held parameter has a zero row, so its pivot is rejected and its row and column come back
  // zero. For the packed covariance 2, 1, 2 the second derivatives are 2/3, -1/3, 2/3; holding the
  // second parameter leaves 2/3, 0, 0, and the inverse is 1.5, 0, 0. The free variance falls from
  // 2 to 1.5 because the other parameter is now fixed.
  ssnSymGeneralInverse(hessian.data(), n, packed, &logDet, &rank, kSspSingularityTolerance,
                       work.data(), flags.data(), 0);
}

void sspCheckGradientAt(SspContext& context, const SspObjectiveHooks& hooks,
                        const SspScaledSearch& search, bool atSolution) {
  if (context.estimation.gradChecks == nullptr || hooks.alternative == nullptr) return;
  // Lives on this stack frame while `source.model` points to it, so the source must not be kept
  // after the call.
  HookedObjective objective{context, hooks};
  SspObjectiveSource source;
  source.model = &objective;
  source.value = hookedValue;
  source.gradient = hookedGradient;
  // The check steps by writing into the context's own parameter vector, which is where hookedValue
  // and hookedGradient read their point.
  source.parms = context.estimation.parmValue;
  source.parmCount = context.estimation.parmCount;
  SspGradCheckSpace space;
  space.units = search.units();
  space.lower = search.lower();
  space.upper = search.upper();
  sspGradientCheckPair(source, space, *context.estimation.gradChecks, atSolution);
}

int32_t sspOptimize(SspContext& context) {
  return sspOptimizeWith(context, sspLikelihoodObjective());
}

int32_t sspOptimizeWith(SspContext& context, const SspObjectiveHooks& hooks) {
  // Taken before the search is built, so the elapsed time covers the scaling as well as the fit.
  const auto start = std::chrono::steady_clock::now();
  // The search sees the variances in units of the responses' variance when the data are not of
  // ordinary scale, so that its path does not depend on the units of the data.
  // Starting values from a parameter data set are in the data's units.
  const auto starts = context.options.parmInData.handle != nullptr
                          ? SspScaledSearch::Starts::kDataUnits
                          : SspScaledSearch::Starts::kStatements;
  SspScaledSearch search(context.estimation.parmCount, context.estimation.parmValue,
                         context.estimation.parmLower, context.estimation.parmUpper,
                         context.estimation.parmUnits, sspGroupEstimationScale(context), starts,
                         sspGroupLevelScale(context));
  // Both paths work on the same search, so the scaling and the bounds do not depend on which
  // optimizer was chosen.
  const int32_t result = context.estimation.useAltOptimizer != 0
                             ? sspOptimizeAlternative(context, hooks, search)
                             : runPirt(context, hooks, search);
  // Stored whatever the result, so a failed fit reports its time too.
  context.estimation.optimizerSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

}  // namespace ssm
