// The variable-selection extension `vxyarrow`: its instance runs the stepwise search of
// stepwise_search over the caller's candidates, fitting each candidate model through a problem
// object whose optimizer is a server of the bridge `qorcedar`; the caller's kernels, which take
// the problem object, are reached through small trampolines of the server's kernel table.
#include <cmath>
#include <cstddef>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "host/platform/host_impl.h"
#include "host/optimizer/optimizer_server.h"
#include "host/optimizer/stepwise_search.h"
#include "runtime/missing.h"
#include "tidemark/host/vxyarrow_abi.h"

namespace host {
namespace {

using varsel::ModelFit;

// Server statuses that leave a usable (if not converged) solution: converged, no step lowers
// the objective, a limit reached.
bool usableRun(int32_t status) { return status >= 0 || status == -5 || status == -8; }

// A problem object with its optimizer. The server block comes first so that a trampoline, which
// the server calls with the block, finds the problem object.
struct ProblemObject {
  OptimizerServerBlock engine{};
  VarselProblem problem{};
  OptimizerKernelTable kernels{};  // the caller's, called with &problem
  uint8_t techniqueRecord[8] = {};
  bool engineReady = false;
};
static_assert(std::is_standard_layout_v<ProblemObject>);
static_assert(offsetof(ProblemObject, engine) == 0);

ProblemObject& objectOf(OptimizerServerBlock* server) {
  return *reinterpret_cast<ProblemObject*>(server);
}
OptimizerServerBlock* callerView(ProblemObject& object) {
  return reinterpret_cast<OptimizerServerBlock*>(&object.problem);
}

int32_t objectiveTrampoline(OptimizerServerBlock* server) {
  ProblemObject& o = objectOf(server);
  return o.kernels.objective != nullptr ? o.kernels.objective(callerView(o)) : 1;
}
int32_t gradientTrampoline(OptimizerServerBlock* server) {
  ProblemObject& o = objectOf(server);
  return o.kernels.gradient != nullptr ? o.kernels.gradient(callerView(o)) : 1;
}
int32_t hessianTrampoline(OptimizerServerBlock* server) {
  ProblemObject& o = objectOf(server);
  return o.kernels.hessian != nullptr ? o.kernels.hessian(callerView(o)) : 1;
}
// An iteration of the candidate fit, told to the caller's progress entries (B with the problem
// object's step phase saying so).
int32_t progressATrampoline(OptimizerServerBlock* server, double a, double b) {
  ProblemObject& o = objectOf(server);
  return o.kernels.progressA != nullptr ? o.kernels.progressA(callerView(o), a, b) : 0;
}
int32_t progressBTrampoline(OptimizerServerBlock* server, double a, double b) {
  ProblemObject& o = objectOf(server);
  if (o.kernels.progressB == nullptr) return 0;
  o.problem.stepPhase = kVarselStepIteration;
  return o.kernels.progressB(callerView(o), a, b);
}
int32_t constraintTrampoline(OptimizerServerBlock* server, int32_t index, double* row,
                             double* rhs) {
  ProblemObject& o = objectOf(server);
  return o.kernels.constraintRow != nullptr
             ? o.kernels.constraintRow(callerView(o), index, row, rhs)
             : 1;
}

ProblemObject& objectOf(VarselProblem* problem) {
  return *reinterpret_cast<ProblemObject*>(reinterpret_cast<char*>(problem) -
                                           offsetof(ProblemObject, problem));
}

void problemReset(VarselProblem* problem) {
  ProblemObject& o = objectOf(problem);
  o.kernels = OptimizerKernelTable{};
  if (o.engine.ops != nullptr && o.engine.ops->serverReset != nullptr)
    o.engine.ops->serverReset(&o.engine);
}

int32_t problemApplyOptions(VarselProblem* problem, const void* optionList) {
  ProblemObject& o = objectOf(problem);
  if (o.engine.ops == nullptr || o.engine.ops->serverApplyOptions == nullptr) return 1;
  return o.engine.ops->serverApplyOptions(&o.engine, o.engine.options, optionList);
}

int32_t problemDefine(VarselProblem* problem, const char* const* parameterNames) {
  ProblemObject& o = objectOf(problem);
  if (o.engine.ops == nullptr || o.engine.ops->serverDefineProblem == nullptr ||
      o.kernels.objective == nullptr)
    return 1;
  OptimizerKernelTable& engineKernels = *o.engine.kernels;
  engineKernels.objective = objectiveTrampoline;
  engineKernels.gradient = o.kernels.gradient != nullptr ? gradientTrampoline : nullptr;
  engineKernels.hessian = o.kernels.hessian != nullptr ? hessianTrampoline : nullptr;
  engineKernels.constraintRow = o.kernels.constraintRow != nullptr ? constraintTrampoline : nullptr;
  // The caller may join its progress entries after the definition: they are looked up per call.
  engineKernels.progressA = progressATrampoline;
  engineKernels.progressB = progressBTrampoline;
  // Candidate fits print nothing of their own: their tables are the caller's printing
  // service's, and the print level asks it for the iteration history.
  o.engine.options->printLevel = 2;
  if (o.engine.print != nullptr && o.engine.print->tables != nullptr)
    o.engine.print->tables->printOff = 1;
  return o.engine.ops->serverDefineProblem(&o.engine, o.engine.options, parameterNames,
                                           o.engine.print);
}

constexpr VarselProblemOps kProblemOps = {problemReset, problemApplyOptions, problemDefine};

// Makes the problem object's server; false when the bridge has none.
bool startEngine(ProblemObject& o) {
  if (o.engineReady) return true;
  auto entry = reinterpret_cast<OptimizerBridgeEntry>(hostServerBridgeEntry("qorcedar"));
  void* instance = nullptr;
  if (entry == nullptr || entry(&o.engine, &instance) != 0 || o.engine.ops == nullptr ||
      o.engine.kernels == nullptr || o.engine.options == nullptr || o.engine.results == nullptr)
    return false;
  const OptimizerResultBlock& r = *o.engine.results;
  VarselProblem& p = o.problem;
  p.ops = &kProblemOps;
  p.kernels = &o.kernels;
  p.options = o.engine.options;
  p.value = r.value;
  p.activeSet = r.activeSet;
  p.step = r.step;
  p.technique = o.techniqueRecord;
  p.limits = r.limits;
  p.run = r.run;
  p.estimates = r.estimates;
  p.matrix = r.matrix;
  o.engineReady = true;
  return true;
}

void stopEngine(ProblemObject& o) {
  if (o.engineReady && o.engine.ops != nullptr && o.engine.ops->serverRelease != nullptr)
    o.engine.ops->serverRelease(&o.engine);
  o.engineReady = false;
}

struct InstanceObject {
  VarselInstance instance{};  // the caller's handle
  varsel::SearchSettings settings;
  bool keepStarts = false;
  bool haveStarts = false;
  VarselCandidateCallback callback = nullptr;
  VarselIterationHook hook = nullptr;
  ProblemObject problem;
  std::vector<VarselStep> steps;
  VarselHistory history{};
  VarselResult result{};
  bool hasResult = false;
};

// The instance's handle keeps its object in its first reserved word.
// The record the iteration hook receives.
struct IterationRecord {
  uint8_t pad0[112];
  int32_t status;  // 112
  int32_t pad116;
};
static_assert(offsetof(IterationRecord, status) == 112);

InstanceObject& objectOf(VarselInstance* instance) {
  return *static_cast<InstanceObject*>(instance->reserved3[0]);
}

void note(InstanceObject& o, const char16_t* text) { sinkPrint(o.instance.messages, 4, text); }

void instanceDestroy(VarselInstance* instance) {
  if (instance == nullptr) return;
  InstanceObject* o = &objectOf(instance);
  stopEngine(o->problem);
  if (o->instance.messages != nullptr && o->instance.messages->release != nullptr)
    o->instance.messages->release(o->instance.messages);
  delete o;
}
void setDirection(VarselInstance* i, int32_t backward) {
  objectOf(i).settings.backward = backward != 0;
  i->direction = backward;
}
void setCriterion(VarselInstance* i, int32_t criterion, double observations) {
  objectOf(i).settings.criterion = criterion;
  objectOf(i).settings.observations = observations;
}
void setMaxSteps(VarselInstance* i, int32_t steps) { objectOf(i).settings.maxSteps = steps; }
void setStop(VarselInstance* i, double stop) { objectOf(i).settings.stop = stop; }
void setKeepStarts(VarselInstance* i, int32_t keep) { objectOf(i).keepStarts = keep != 0; }
void setCandidateCallback(VarselInstance* i, VarselCandidateCallback c) {
  objectOf(i).callback = c;
}
void setIterationHook(VarselInstance* i, VarselIterationHook h) { objectOf(i).hook = h; }
int32_t storedStarts(VarselInstance* i) {
  return objectOf(i).keepStarts && objectOf(i).haveStarts ? 1 : 0;
}

const VarselResult* instanceResult(VarselInstance* i, void*, int32_t, int32_t) {
  InstanceObject& o = objectOf(i);
  return o.hasResult ? &o.result : nullptr;
}

// One candidate model: the candidates' bytes say which are in it, the caller sets it up on the
// problem object, and the problem's server fits it.
ModelFit fitCandidate(InstanceObject& o, VarselCandidateList& list, void* context,
                      const std::vector<bool>& inModel, int32_t changed) {
  ModelFit fit;
  const auto count = static_cast<size_t>(list.count);
  for (size_t i = 0; i < count; ++i) {
    VarselCandidate& c = list.first[i];
    c.fitState = inModel[i] ? 0 : 2;
    c.entered = !o.settings.backward && static_cast<int32_t>(i) == changed ? 1 : 0;
  }
  if (o.callback(&o.instance, &list, context, &o.problem.problem) != 0) return fit;
  OptimizerServerBlock& engine = o.problem.engine;
  const int32_t status = engine.ops->serverRun(&engine);
  // The caller's progress entry B hears the fit's end: its iterations and objective.
  if (VarselProblem& problem = o.problem.problem; problem.kernels->progressB != nullptr) {
    problem.stepPhase = kVarselStepFitEnd;
    const double iterations = engine.results->run != nullptr ? engine.results->run->iterations : 0;
    const double objective =
        engine.results->value != nullptr ? engine.results->value->objective : kRtMissing;
    problem.kernels->progressB(callerView(o.problem), iterations, objective);
  }
  // The caller's iteration hook hears how the fit ended: its record's status (at 112) is the
  // server's, negative when the fit did not converge.
  if (o.hook != nullptr) {
    IterationRecord record{};
    record.status = status;
    o.hook(&record, context, nullptr);
  }
  if (!usableRun(status) || engine.results->value == nullptr) return fit;
  const double objective = engine.results->value->objective;
  if (!std::isfinite(objective) || rtIsMissing(objective)) return fit;
  fit.ok = true;
  fit.logLikelihood = -objective;
  fit.parameters = engine.options->parameterCount;
  // The estimates by candidate: the caller leaves the candidates of the fit (fitState 0) in the
  // order of the optimizer's vector.
  fit.estimates.assign(count, kRtMissing);
  const double* x = engine.options->parameters;
  size_t k = 0;
  for (size_t i = 0; i < count; ++i)
    if (list.first[i].fitState == 0) ++k;
  if (x != nullptr && k == static_cast<size_t>(fit.parameters)) {
    k = 0;
    for (size_t i = 0; i < count; ++i)
      if (list.first[i].fitState == 0) fit.estimates[i] = x[k++];
  }
  return fit;
}

int32_t instanceRun(VarselInstance* instance, VarselCandidateList* list, void* context,
                    double* values) {
  InstanceObject& o = objectOf(instance);
  o.hasResult = false;
  o.haveStarts = false;
  o.steps.clear();
  instance->selectionMade = 0;
  if (instance->messages != nullptr && instance->messages->clear != nullptr)
    instance->messages->clear(instance->messages);
  if (list == nullptr || list->first == nullptr || list->count <= 0 || o.callback == nullptr) {
    note(o, u"ERROR: The variable selection was given no candidates.");
    return 1;
  }
  if (!startEngine(o.problem)) {
    note(o, u"ERROR: The variable selection could not start its optimizer.");
    return 1;
  }
  const auto count = static_cast<size_t>(list->count);
  std::vector<int32_t> states(count);
  for (size_t i = 0; i < count; ++i) states[i] = list->first[i].state;
  const auto fitter = [&](const std::vector<bool>& inModel, int32_t changed) {
    return fitCandidate(o, *list, context, inModel, changed);
  };
  // The model the search moves to gives the next candidates' starting values.
  const auto accepted = [&](const ModelFit& fit) {
    if (values == nullptr || fit.estimates.size() != count) return;
    for (size_t i = 0; i < count; ++i) values[i] = fit.estimates[i];
    o.haveStarts = true;
  };
  const varsel::SearchOutcome outcome = varsel::varselSearch(states, o.settings, fitter, accepted);
  if (outcome.failed) {
    note(o, u"ERROR: The base model of the variable selection could not be fitted.");
    return 1;
  }
  for (size_t i = 0; i < count; ++i) list->first[i].chosen = outcome.chosen[i] ? 1 : 0;
  for (const varsel::SearchStep& s : outcome.steps)
    o.steps.push_back({s.entered, s.removed, s.aic, s.sbc});
  o.history = {list->first, list->count, static_cast<int32_t>(o.steps.size()), o.steps.data()};
  o.result = {nullptr, &o.history};
  o.hasResult = true;
  instance->selectionMade = 1;
  return 0;
}

constexpr VarselInstanceOps kInstanceOps = {instanceDestroy,      setDirection,     setCriterion,
                                            setMaxSteps,          setStop,          setKeepStarts,
                                            setCandidateCallback, setIterationHook, instanceRun,
                                            instanceResult,       storedStarts};

VarselInstance* createInstance(VarselExtension*) {
  auto* o = new (std::nothrow) InstanceObject{};
  if (o == nullptr) return nullptr;
  o->instance.ops = &kInstanceOps;
  o->instance.reserved3[0] = o;
  o->instance.messages = createJournal("vxyarrow", false);
  return &o->instance;
}

void serviceRelease(VarselExtension* table) { delete table; }

void* createVariableSelectionService(HostServices*, HostMessageSink* sink) {
  auto* table = new (std::nothrow) VarselExtension{};
  if (table == nullptr) {
    sinkReport(sink, 4, kHostStatusNoMemory);
    return nullptr;
  }
  fillSiblingHeader(*table, "vxyarrow", serviceRelease);
  table->createInstance = createInstance;
  return table;
}

}  // namespace

void registerVariableSelectionService(HostImpl& host) {
  host.registerSibling("vxyarrow", createVariableSelectionService);
}

}  // namespace host
