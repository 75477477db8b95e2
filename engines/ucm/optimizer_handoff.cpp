// The UCM side of the optimizer hand-off: defaults, bounds, callbacks and results.
#include "engines/ucm/optimizer_handoff.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "engines/ucm/likelihood_gradient.h"
#include "engines/ucm/transfer_denominator.h"
#include "engines/ucm/ucm_status.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "runtime/optimizer_defaults.h"
#include "runtime/time_limit.h"

namespace {

constexpr double kFunctionTolerance = kRtSqrtHalfEpsilonRounded;

UcmStateSpace& stateSpaceOf(OptimizerObject* optimizer) {
  return *static_cast<UcmStateSpace*>(optimizer->options.context);
}

WorkModel& modelOf(OptimizerObject* optimizer) { return stateSpaceOf(optimizer).model; }

// The model's values at the search's coordinates (UcmSearchFrame).
void frameToModel(UcmStateSpace& s) {
  const UcmSearchFrame& f = s.frame;
  if (f.count == 0 || f.count != s.model.paramCount) return;
  for (int32_t i = 0; i < f.count; ++i)
    s.model.freeParams[i] =
        f.coordinates[i] == f.start[i] ? f.origin[i] : f.coordinates[i] + f.offsets[i];
}

// The time limit of the search's evaluations after one of them: a pass is cut short at the
// search's limit once the search has a point to stop at (the start's evaluation runs in full);
// past the limit the search stops, and what the optimizer evaluates then (the estimates again,
// their second derivatives) belongs to the results and runs in full.
void holdToSearchLimit(UcmStateSpace& s, bool succeeded) {
  FilterRun& run = s.model.filterRun;
  if (std::chrono::steady_clock::now() >= s.searchDeadline)
    run.deadline = std::chrono::steady_clock::time_point::max();
  else if (succeeded)
    run.deadline = s.searchDeadline;
}

// The objective callback: minus the log likelihood (without the 2 pi term) at the coordinates.
int32_t ucmOptObjective(OptimizerObject* optimizer) {
  // The pass leaves the model in its own state: the memo's entries stay, the model is no
  // longer at the last gradient pass's point, and no longer behind the search either.
  frameToModel(stateSpaceOf(optimizer));
  UcmEvaluationMemo& memo = stateSpaceOf(optimizer).memo;
  memo.lastIsState = 0;
  memo.behind = nullptr;
  double value = kRtMissing;
  const int32_t status = ucmLikelihood(modelOf(optimizer), &value);
  const bool unresolved = status == 0 && ucmDiffuseUnresolved(modelOf(optimizer));
  *optimizer->counters.currentObjective = status == 0 && !unresolved
                                              ? value - stateSpaceOf(optimizer).frame.objectiveShift
                                              : kRtMissing;
  holdToSearchLimit(stateSpaceOf(optimizer), status == 0 && !unresolved);
  if (status != 0) return 1;
  if (unresolved) return kUcmDiffuseUnresolved;
  ++optimizer->counters.functionCalls;
  return 0;
}

// Whether an entry holds the coordinates (bit for bit).
bool holdsPoint(const UcmMemoEntry& entry, int32_t count, const double* coordinates) {
  return entry.valid != 0 &&
         std::memcmp(entry.coordinates, coordinates, sizeof(double) * size_t(count)) == 0;
}

void keepEntry(UcmMemoEntry& entry, int32_t k, const double* coordinates, const double* gradient,
               double objective) {
  std::memcpy(entry.coordinates, coordinates, sizeof(double) * size_t(k));
  std::memcpy(entry.gradient, gradient, sizeof(double) * size_t(k));
  entry.objective = objective;
  entry.valid = 1;
}

// The gradient callback: objective and analytic gradient together.
int32_t ucmOptGradient(OptimizerObject* optimizer) {
  frameToModel(stateSpaceOf(optimizer));
  UcmEvaluationMemo& memo = stateSpaceOf(optimizer).memo;
  WorkModel& m = modelOf(optimizer);
  const auto k = size_t(std::max(m.paramCount, 0));
  const bool usable = memo.count == m.paramCount && memo.count > 0;
  const UcmMemoEntry* repeat = nullptr;
  if (usable && holdsPoint(memo.last, memo.count, m.freeParams))
    repeat = &memo.last;
  else if (usable && holdsPoint(memo.lowest, memo.count, m.freeParams))
    repeat = &memo.lowest;
  if (repeat != nullptr) {
    std::memcpy(optimizer->result.gradient, repeat->gradient, sizeof(double) * k);
    *optimizer->counters.currentObjective =
        repeat->objective - stateSpaceOf(optimizer).frame.objectiveShift;
    memo.behind = repeat == &memo.last && memo.lastIsState != 0 ? nullptr : repeat;
    ++optimizer->counters.functionCalls;
    ++optimizer->counters.gradientCalls;
    return 0;
  }
  memo.lastIsState = 0;
  memo.behind = nullptr;
  double value = kRtMissing;
  const int32_t status = ucmLikelihoodGradient(m, &value, optimizer->result.gradient);
  const bool unresolved = status == 0 && ucmDiffuseUnresolved(m);
  *optimizer->counters.currentObjective = status == 0 && !unresolved
                                              ? value - stateSpaceOf(optimizer).frame.objectiveShift
                                              : kRtMissing;
  holdToSearchLimit(stateSpaceOf(optimizer), status == 0 && !unresolved);
  if (status != 0) return 1;
  if (unresolved) return kUcmDiffuseUnresolved;
  if (usable) {
    keepEntry(memo.last, memo.count, m.freeParams, optimizer->result.gradient, value);
    memo.lastIsState = 1;
    if (memo.lowest.valid == 0 || value < memo.lowest.objective)
      keepEntry(memo.lowest, memo.count, m.freeParams, optimizer->result.gradient, value);
  }
  ++optimizer->counters.functionCalls;
  ++optimizer->counters.gradientCalls;
  return 0;
}

// The iteration-record callback: one record per accepted iteration, appended to the run's
// history. 1 when no record can be had (the optimizer goes on without it).
int32_t ucmOptIterationRecord(OptimizerObject* optimizer) {
  UcmIterationHistory& h = stateSpaceOf(optimizer).history;
  auto* r = static_cast<UcmIterationRecord*>(
      h.pool->allocate(h.pool, sizeof(UcmIterationRecord), kPoolZeroFill));
  if (r == nullptr) return 1;
  const OptimizerCounters& c = optimizer->counters;
  r->iteration = static_cast<int32_t>(c.iterations);
  r->gradientCalls = c.gradientCalls;
  r->functionCalls = c.functionCalls;
  const double objective = c.currentObjective != nullptr ? *c.currentObjective : kRtMissing;
  r->logLikelihood = rtIsMissing(objective)
                         ? kRtMissing
                         : -(objective + stateSpaceOf(optimizer).frame.objectiveShift);
  r->objectiveChange = c.lastObjectiveChange;
  (h.last != nullptr ? h.last->next : h.first) = r;
  h.last = r;
  ++h.count;
  return 0;
}

bool unset(double value) { return rtIsMissing(value); }

// The problem and technique fields, over the caller's options or the defaults.
void writeProblem(OptimizerOptions& o, UcmStateSpace& s, const uv_ucm& description,
                  int32_t userStart) {
  WorkModel& m = s.model;
  // The analytic gradient follows T, Q and H; a transfer denominator moves design columns, so
  // its models are searched with differenced gradients.
  const bool gradient =
      description.estimation.technique != 0 && !ucmHasFreeTransferDenominator(s.model);
  o.flags &= ~1u;
  o.enabled = 1;
  o.technique = gradient ? kOptimizerTechniqueGradient : kOptimizerTechniqueNoGradient;
  o.techniqueCode = static_cast<uint8_t>(o.technique);
  if (!gradient) {
    o.lineSearch = 4;
    o.lineSearchCode = 4;
  }
  if (o.updateMemory <= 0) o.updateMemory = gradient && s.span->n < 1000 ? 2 : 10;
  if (userStart) o.maxStep = 0.0;
  if (gradient) {
    if (unset(o.maxStep)) o.maxStep = 50.0;
    if (unset(o.maxIterations)) o.maxIterations = 1500.0;
  } else {
    o.functionTolerance = unset(o.functionTolerance)
                              ? kFunctionTolerance
                              : std::min(o.functionTolerance, kFunctionTolerance);
    o.differenceStep = 0.001;
  }
  // A profiled search is followed by the evaluation of the model that carries every variance
  // at its estimates, which gives the covariance: the search's own second derivatives would be
  // thrown away.
  if (m.scaleProfiled) o.flags |= kOptimizerFlagNoSecondDerivatives;
  o.paramCount = m.paramCount;
  o.printLevel = 1;
  o.checkLevel = 1;
  const bool framed = s.frame.count != 0 && s.frame.count == m.paramCount;
  o.coordinates = framed ? s.frame.coordinates : m.freeParams;
  o.lower = framed ? s.frame.lower : m.freeLower;
  o.upper = framed ? s.frame.upper : m.freeUpper;
  o.context = &s;
}

}  // namespace

void ucmDefaultOptimizerOptions(OptimizerOptions& o) { rtDefaultOptimizerOptions(o); }

int32_t ucmConvergenceClass(int32_t status) {
  if (status >= 0) return 0;
  if (status == kOptimizerStoppedAtLimit) return 1;
  if (status == kOptimizerRoundoff || status == kOptimizerFailed) return 2;
  return 3;
}

namespace {

// Forgets the memo's evaluations (its arrays stay).
void clearMemo(UcmEvaluationMemo& memo) {
  memo.last.valid = 0;
  memo.lowest.valid = 0;
  memo.lastIsState = 0;
  memo.behind = nullptr;
}

// The memo's arrays for k coordinates (kept while k stays the same). Without the memory the
// search runs without a memo.
void allocateMemo(UcmEvaluationMemo& memo, int32_t k, HostPool* pool) {
  clearMemo(memo);
  if (memo.count == k || k <= 0) return;
  memo.count = 0;
  auto* arrays = static_cast<double*>(pool->allocate(pool, 32 * int64_t{k}, kPoolZeroFill));
  if (arrays == nullptr) return;
  memo.last.coordinates = arrays;
  memo.last.gradient = arrays + k;
  memo.lowest.coordinates = arrays + 2 * int64_t{k};
  memo.lowest.gradient = arrays + 3 * int64_t{k};
  memo.count = k;
}

// After a search or an evaluation whose last request was answered from the memo while the
// model held another point's state: the gradient pass at that point again, so that the model
// is left as that pass leaves it (the coordinates stay as the optimizer left them). The pass
// succeeded at these coordinates before, and it runs in full here (past the search's limit).
void catchUpWithMemo(UcmStateSpace& s) {
  UcmEvaluationMemo& memo = s.memo;
  const UcmMemoEntry* entry = memo.behind;
  memo.behind = nullptr;
  if (entry == nullptr) return;
  WorkModel& m = s.model;
  const auto k = size_t(memo.count);
  std::vector<double> coordinates(m.freeParams, m.freeParams + k);
  std::vector<double> gradient(k);
  std::memcpy(m.freeParams, entry->coordinates, sizeof(double) * k);
  double value = kRtMissing;
  ucmLikelihoodGradient(m, &value, gradient.data());
  std::memcpy(m.freeParams, coordinates.data(), sizeof(double) * k);
}

// Whether free value i is a variance carried itself as exp(2 theta) (not a ratio to a profiled
// scale): the values that carry the data's units.
bool carriesUnits(const WorkModel& m, int32_t i) {
  return m.paramTransforms != nullptr &&
         m.paramTransforms[i].kind == static_cast<uint8_t>(ParamTransformKind::kExponential) &&
         (m.scaleProfiled == 0 || m.varianceRatio == nullptr || m.varianceRatio[i] == 0);
}

// The search's coordinates at the model's values (UcmSearchFrame); without the memory, or
// without a value that carries units, the search moves the model's own values.
void setUpFrame(UcmStateSpace& s, HostPool* pool) {
  WorkModel& m = s.model;
  UcmSearchFrame& f = s.frame;
  const int32_t k = m.paramCount;
  f.objectiveShift = 0.0;
  const double size = s.seriesSize;
  if (s.span == nullptr || !(size > 0.0)) {
    f.count = 0;
    return;
  }
  const int32_t counted = s.span->usable - m.diffuseCount;
  if (counted > 0) f.objectiveShift = 0.5 * counted * std::log(size);
  if (!std::isfinite(f.objectiveShift)) f.objectiveShift = 0.0;
  bool any = false;
  for (int32_t i = 0; i < k; ++i) any = any || carriesUnits(m, i);
  if (!any) {
    f.count = 0;
    return;
  }
  if (f.count != k) {
    f.count = 0;
    auto* arrays = static_cast<double*>(pool->allocate(pool, 48 * int64_t{k}, kPoolZeroFill));
    if (arrays == nullptr) return;
    f.offsets = arrays;
    f.coordinates = arrays + k;
    f.lower = arrays + 2 * int64_t{k};
    f.upper = arrays + 3 * int64_t{k};
    f.origin = arrays + 4 * int64_t{k};
    f.start = arrays + 5 * int64_t{k};
    f.count = k;
  }
  const double shift = 0.5 * std::log(size);
  for (int32_t i = 0; i < k; ++i) {
    const double a = carriesUnits(m, i) && std::isfinite(shift) ? shift : 0.0;
    const double theta = m.freeParams[i];
    f.offsets[i] = a;
    f.origin[i] = theta;
    f.coordinates[i] = f.start[i] = rtIsMissing(theta) ? theta : theta - a;
    const double lo = m.freeLower[i], hi = m.freeUpper[i];
    f.lower[i] = rtIsMissing(lo) || !std::isfinite(lo) ? lo : lo - a;
    f.upper[i] = rtIsMissing(hi) || !std::isfinite(hi) ? hi : hi - a;
  }
}

// Sets up the options and callbacks of a run.
int32_t setUpRun(UcmStateSpace& s, const uv_ucm& description, OptimizerObject* optimizer,
                 const OptimizerOptions* given, int32_t userStart, HostPool* pool) {
  optimizer->methods->reset(optimizer);
  clearMemo(s.memo);
  if (pool != nullptr) {
    setUpFrame(s, pool);
  } else {
    s.frame.count = 0;
    s.frame.objectiveShift = 0.0;
  }
  OptimizerOptions options;
  if (given != nullptr)
    std::memcpy(&options, given, sizeof options);
  else
    ucmDefaultOptimizerOptions(options);
  writeProblem(options, s, description, userStart);
  // The history starts empty with each run; it is kept only when asked for.
  UcmIterationHistory& history = s.history;
  history.count = 0;
  history.first = history.last = nullptr;
  const bool keepHistory = history.requested != 0 && history.pool != nullptr;
  optimizer->callbacks = OptimizerCallbacks{
      ucmOptObjective, options.technique == kOptimizerTechniqueGradient ? ucmOptGradient : nullptr,
      keepHistory ? ucmOptIterationRecord : nullptr};
  return optimizer->methods->applyOptions(optimizer, &options, &optimizer->options,
                                          optimizer->methods);
}

// Copies the gradient and the second derivatives the optimizer left into the run record.
int32_t readResults(OptimizerObject* optimizer, int32_t k, HostPool* pool, UcmOptimizerRun* run,
                    double shift) {
  const int64_t packed = int64_t{k} * (k + 1) / 2;
  run->gradient = static_cast<double*>(pool->allocate(pool, 8 * (k + 1), kPoolZeroFill));
  run->secondDerivatives =
      static_cast<double*>(pool->allocate(pool, 8 * (packed + 1), kPoolZeroFill));
  if (run->gradient == nullptr || run->secondDerivatives == nullptr) return kUcmNoMemory;
  run->objective = rtIsMissing(optimizer->result.objective) ? optimizer->result.objective
                                                            : optimizer->result.objective + shift;
  if (optimizer->result.gradient != nullptr)
    std::memcpy(run->gradient, optimizer->result.gradient, sizeof(double) * size_t(k));
  if (optimizer->secondDerivatives.packed != nullptr && optimizer->secondDerivatives.order == k)
    std::memcpy(run->secondDerivatives, optimizer->secondDerivatives.packed,
                sizeof(double) * size_t(packed));
  return 0;
}

// The further pass around the search: the optimizer is told of it and answers (before the run
// its gradient criterion, after it the objective and projected gradient at the estimates), then
// the pass queries `vxdoltan` at the coordinates.
void notifyFurtherPass(UcmStateSpace& s, OptimizerObject* optimizer, int32_t phase) {
  UcmFurtherPass& pass = s.furtherPass;
  OptimizerMethods* methods = optimizer->methods;
  const double count = phase == 1 ? 0.0 : optimizer->statistics.restarts;
  if (methods->notifyFurtherPass != nullptr &&
      methods->notifyFurtherPass(optimizer, phase, count) == 0) {
    const OptimizerFurtherPassAnswers& answers = optimizer->furtherPass;
    if (phase == 1) {
      pass.startCriterion = answers.gradientCriterion;
    } else {
      pass.endObjective = rtIsMissing(answers.objective)
                              ? answers.objective
                              : answers.objective + s.frame.objectiveShift;
      pass.endProjectedGradient = answers.projectedGradient;
    }
  }
  ucmRefineOptimum(s, phase);
}

// The one evaluation after a profiled search with the re-evaluating technique: the search's
// last evaluation may belong to a trial point of its line search rather than to the point it
// returns, so the objective, its gradient and the scale estimate (which the estimation reads
// from the last evaluation) are computed once more at the returned coordinates. The model's
// flag stays clear when the evaluation fails. Returns 0; 1 with the missing value as the
// objective when the evaluation fails; kUcmDiffuseUnresolved, also with the missing value, when
// its filter pass left the diffuse part unresolved.
int32_t reevaluateAtEstimates(UcmStateSpace& s, OptimizerObject* optimizer, HostPool* pool) {
  WorkModel& m = s.model;
  m.reevaluate = 0;
  double* gradient = optimizer->result.gradient;
  if (gradient == nullptr)
    gradient = static_cast<double*>(
        pool->allocate(pool, 8 * int64_t{std::max(m.paramCount, 1)}, kPoolZeroFill));
  double value = kRtMissing;
  const int32_t status =
      gradient != nullptr ? ucmLikelihoodGradient(m, &value, gradient) : kUcmNoMemory;
  const bool unresolved = status == 0 && ucmDiffuseUnresolved(m);
  if (status != 0 || unresolved) {
    *optimizer->counters.currentObjective = kRtMissing;
    optimizer->result.objective = kRtMissing;
    return unresolved ? kUcmDiffuseUnresolved : 1;
  }
  *optimizer->counters.currentObjective = value - s.frame.objectiveShift;
  optimizer->result.objective = value - s.frame.objectiveShift;
  ++optimizer->counters.functionCalls;
  ++optimizer->counters.gradientCalls;
  m.reevaluate = 1;
  return 0;
}

}  // namespace

int32_t ucmRunOptimizer(UcmStateSpace& s, const uv_ucm& description, OptimizerObject* optimizer,
                        const OptimizerOptions* given, int32_t userStart, HostPool* pool,
                        UcmOptimizerRun* run) {
  *run = UcmOptimizerRun{};
  const int32_t k = s.model.paramCount;
  run->paramCount = k;
  if (s.history.requested != 0) s.history.pool = pool;
  // A search's own second derivatives are central differences: the caller that asks for forward
  // ones (for the evaluation at the optimum) has no second evaluation to fall back on here.
  OptimizerOptions central;
  if (given != nullptr) {
    std::memcpy(&central, given, sizeof central);
    central.flags &= ~kOptimizerFlagForwardSecondDerivatives;
  }
  allocateMemo(s.memo, k, pool);
  int32_t status =
      setUpRun(s, description, optimizer, given != nullptr ? &central : nullptr, userStart, pool);
  const bool furtherPass = status == 0 && s.furtherPass.requested != 0;
  if (furtherPass) notifyFurtherPass(s, optimizer, 1);
  // The further pass evaluates the model outside the callbacks, and so does what runs after the
  // search: the memo holds only what the search's own callbacks evaluated.
  clearMemo(s.memo);
  // The search's time limit reaches into its evaluations: one pass of a large model can take
  // minutes, and a pass past the time gives up, which stops the search at its limit.
  s.searchDeadline = rtDeadlineAfter(optimizer->options.maxSeconds);
  if (status == 0)
    status = optimizer->methods->run != nullptr ? optimizer->methods->run(optimizer) : -100000;
  s.searchDeadline = std::chrono::steady_clock::time_point::max();
  s.model.filterRun.deadline = s.searchDeadline;
  frameToModel(s);
  catchUpWithMemo(s);
  clearMemo(s.memo);
  if (furtherPass) notifyFurtherPass(s, optimizer, 2);
  run->status = status;
  run->convergenceClass = ucmConvergenceClass(status);
  run->iterations = static_cast<int32_t>(optimizer->counters.iterations);
  if (run->convergenceClass == 3) {
    run->functionCalls = optimizer->counters.functionCalls;
    run->gradientCalls = optimizer->counters.gradientCalls;
    optimizer->callbacks = OptimizerCallbacks{};
    return status;
  }
  if (s.model.scaleProfiled && description.estimation.technique >= 2 && s.model.reevaluate != 0) {
    if (const int32_t failed = reevaluateAtEstimates(s, optimizer, pool); failed != 0) {
      run->objective = kRtMissing;
      optimizer->callbacks = OptimizerCallbacks{};
      return failed;
    }
  }
  run->functionCalls = optimizer->counters.functionCalls;
  run->gradientCalls = optimizer->counters.gradientCalls;
  optimizer->finished = 1;
  optimizer->methods->finish(optimizer);
  const int32_t read = readResults(optimizer, k, pool, run, s.frame.objectiveShift);
  optimizer->methods->reset(optimizer);
  optimizer->callbacks = OptimizerCallbacks{};
  return read;
}

int32_t ucmEvaluateAtOptimum(UcmStateSpace& s, const uv_ucm& description,
                             OptimizerObject* optimizer, HostPool* pool, UcmOptimizerRun* run,
                             const OptimizerOptions* given) {
  *run = UcmOptimizerRun{};
  const int32_t k = s.model.paramCount;
  run->paramCount = k;
  // Of the caller's options only the way the second derivatives are formed applies here.
  OptimizerOptions options;
  ucmDefaultOptimizerOptions(options);
  if (given != nullptr) options.flags |= given->flags & kOptimizerFlagForwardSecondDerivatives;
  int32_t status = setUpRun(s, description, optimizer, &options, 1, nullptr);
  if (status == 0)
    status =
        optimizer->methods->evaluate != nullptr ? optimizer->methods->evaluate(optimizer) : -100000;
  catchUpWithMemo(s);
  clearMemo(s.memo);
  run->status = status;
  run->convergenceClass = ucmConvergenceClass(status);
  if (status != 0) {
    optimizer->callbacks = OptimizerCallbacks{};
    return status;
  }
  const int32_t read = readResults(optimizer, k, pool, run, s.frame.objectiveShift);
  optimizer->methods->reset(optimizer);
  optimizer->callbacks = OptimizerCallbacks{};
  return read;
}
