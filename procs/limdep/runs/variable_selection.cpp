// The hand-off of a group's variable selection to `vxyarrow` and the set-up of each candidate
// model on the extension's problem object: the candidates and their states, the RETAIN names,
// the run, the chosen parameters, and per candidate the fit frame, kernels, bounds and options.
#include "procs/limdep/runs/variable_selection.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <string>
#include <unordered_map>

#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/likelihood/bivariate_kernels.h"
#include "procs/limdep/likelihood/multivariate_kernels.h"
#include "procs/limdep/likelihood/sample_selection_kernels.h"
#include "procs/limdep/model/model_records.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/message_relay.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/frame/text_services.h"
#include "procs/limdep/runs/group_estimation.h"
#include "runtime/missing.h"
#include "tidemark/host/service_loading.h"

namespace limdep {

// What the candidate callback works with; the instance hands it back as its context argument,
// and the candidate's options record keeps it as user data for the kernels.
struct CandidateSession {
  SelectionPrinting* printing = nullptr;  // first: the notifications find it here
  ProcedureContext* context = nullptr;
  ModelSetup* setup = nullptr;
  const GroupReading* reading = nullptr;
  const SelectionHooks* hooks = nullptr;
  // Points at the array that selectGroup also hands to the extension's run. It is filled with
  // missing values beforehand, so an entry that is still missing means no estimate is stored for
  // that candidate.
  const double* storedValues = nullptr;  // by candidate
  // Maps a parameter record to its position in the candidate, name and value arrays. The active
  // vector of a fit is looked up through it because its positions need not match those of the full
  // parameter list.
  std::unordered_map<const ParameterRecord*, size_t> candidateOf;
  // Rebuilt for each candidate model. The problem's options keep raw pointers to its bounds and
  // parameter values, so the frame has to stay alive while that model is being fitted.
  std::unique_ptr<GroupFitFrame> frame;
  // Kept in the session rather than in setKernelsVs because constraintRowVs reads the rows later,
  // when they are asked for one at a time.
  ConstraintMatrix constraints;
  std::vector<uint8_t> constraintKinds;
  // The strings own the characters that namePointers refers to; after any change to them the
  // pointers have to be rebuilt.
  std::vector<std::string> names;
  std::vector<const char*> namePointers;
};

namespace {

constexpr char16_t kExtensionName[] = u"vxyarrow";
constexpr int32_t kDefaultTechnique = 10;  // quasi-Newton
constexpr double kEnteringStart = 0.001;   // a candidate entering with stored starts

void logLine(ProcedureContext& context, const char* text) {
  if (context.host != nullptr && context.host->log != nullptr)
    context.host->log(context.host, kProcError, 0, 0, text);
}

// The interface-1 kernels: the problem object's options record holds the candidate session.
int32_t callVs(OptimizerServerBlock* server, int32_t (*kernel)(LdvKernelCall&), bool gradient,
               bool outerProduct) {
  // The server block passed to a kernel is the problem object under another type, so this cast is
  // how a kernel gets from its single argument to the options record, the session and the current
  // fit frame. A missing link on that path returns 1 before any kernel runs.
  auto* problem = reinterpret_cast<VarselProblem*>(server);
  if (problem->options == nullptr) return 1;
  auto* session = static_cast<CandidateSession*>(problem->options->userData);
  if (session == nullptr || session->frame == nullptr) return 1;
  return ldvCallLikelihoodKernel(&session->frame->likelihood, problem->value, problem->run,
                                 problem->matrix, kernel, gradient, outerProduct);
}
// A kernel slot is called with the server block alone, so each wrapper fixes the kernel and the
// two flags: objective false and false, gradient true and false, Hessian false and true. The
// families below follow the same pattern.
int32_t uniObjectiveVs(OptimizerServerBlock* s) { return callVs(s, ldvUniObjective, false, false); }
int32_t uniGradientVs(OptimizerServerBlock* s) { return callVs(s, ldvUniGradient, true, false); }
int32_t uniHessianVs(OptimizerServerBlock* s) { return callVs(s, ldvUniHessian, false, true); }
int32_t selectObjectiveVs(OptimizerServerBlock* s) {
  return callVs(s, ldvSelectObjective, false, false);
}
int32_t selectGradientVs(OptimizerServerBlock* s) {
  return callVs(s, ldvSelectGradient, true, false);
}
int32_t selectHessianVs(OptimizerServerBlock* s) {
  return callVs(s, ldvSelectHessian, false, true);
}
int32_t bivObjectiveVs(OptimizerServerBlock* s) { return callVs(s, ldvBivObjective, false, false); }
int32_t bivGradientVs(OptimizerServerBlock* s) { return callVs(s, ldvBivGradient, true, false); }
int32_t bivHessianVs(OptimizerServerBlock* s) { return callVs(s, ldvBivHessian, false, true); }
int32_t multiObjectiveVs(OptimizerServerBlock* s) {
  return callVs(s, ldvMultiObjectiveVs, false, false);
}
int32_t multiGradientVs(OptimizerServerBlock* s) {
  return callVs(s, ldvMultiGradientVs, true, false);
}
int32_t multiHessianVs(OptimizerServerBlock* s) {
  return callVs(s, ldvMultiHessianVs, false, true);
}

// Row `index` of the candidate's linear constraints (the thresholds' ordering).
int32_t constraintRowVs(OptimizerServerBlock* server, int32_t index, double* row, double* rhs) {
  auto* problem = reinterpret_cast<VarselProblem*>(server);
  auto* session = static_cast<CandidateSession*>(problem->options->userData);
  const ConstraintMatrix& m = session->constraints;
  // The bounds test protects the copy below, which computes its source address from the index.
  if (index < 0 || index >= m.rowCount) return 1;
  // Rows lie one after another, columnCount doubles each: with 5 columns, row 2 starts at element
  // 10. The caller's buffer must have room for columnCount doubles.
  std::memcpy(row, m.rows.data() + size_t(index) * size_t(m.columnCount),
              sizeof(double) * size_t(m.columnCount));
  *rhs = m.rhs[size_t(index)];
  return 0;
}

// Replaces a missing value only, so a limit or tolerance that was already set, even to 0, is kept.
void defaultIfMissing(double& value, double fallback) {
  if (rtIsMissing(value)) value = fallback;
}

// The candidate's fit on the problem object: kernels of the model's family, the active vector
// with its starting values, bounds, ordering constraints and options.
int32_t setKernelsVs(VarselInstance* instance, CandidateSession& s, VarselProblem* problem,
                     bool storedStarts) {
  ProcedureContext& context = *s.context;
  // Assigning the new frame frees the previous candidate's, and with it the arrays the problem's
  // options pointed to. The bounds and parameter pointers are therefore set again further down for
  // every candidate.
  s.frame = std::make_unique<GroupFitFrame>();
  GroupFitFrame& frame = *s.frame;
  if (ldvBuildGroupFitFrame(context, *s.setup, *s.reading, frame) != 0) return 1;
  const auto n = static_cast<int32_t>(frame.active.values.size());
  // Starting values: the stored estimates of the current model when they are kept; a candidate
  // entering it starts at a small value.
  if (storedStarts && s.setup->keepCandidateStarts && s.storedValues != nullptr) {
    // Direction 0 is the forward search. In the other directions a missing stored value leaves the
    // frame's own starting value in place.
    const bool forward = instance->direction == 0;
    for (int32_t k = 0; k < n; ++k) {
      // An active parameter that is not among the candidates keeps the value the frame gave it.
      // For one that is, a stored 2.5 becomes the start, while a missing value becomes 0.001 in a
      // forward search.
      const auto at = s.candidateOf.find(frame.active.records[size_t(k)]);
      if (at == s.candidateOf.end()) continue;
      const double stored = s.storedValues[at->second];
      if (!rtIsMissing(stored))
        frame.active.values[size_t(k)] = stored;
      else if (forward)
        frame.active.values[size_t(k)] = kEnteringStart;
    }
  }
  // The order matters: reset first, then the last NLOPTIONS statement, then the settings below.
  // Fields assigned outright below override that statement, whereas those passed through
  // defaultIfMissing give way to it.
  problem->ops->reset(problem);
  OptimizerKernelTable& kernels = *problem->kernels;
  kernels.reserved3 = nullptr;
  if (!context.statements.nloptions.empty())
    problem->ops->applyOptions(problem, context.statements.nloptions.back());
  // Later choices overwrite earlier ones: the univariate or selection kernels are the starting
  // point, bivariate replaces them, and multivariate replaces either. All three slots must change
  // together so that objective, gradient and Hessian belong to the same likelihood.
  kernels.objective = frame.selection ? selectObjectiveVs : uniObjectiveVs;
  kernels.gradient = frame.selection ? selectGradientVs : uniGradientVs;
  kernels.hessian = frame.selection ? selectHessianVs : uniHessianVs;
  if (frame.bivariate) {
    kernels.objective = bivObjectiveVs;
    kernels.gradient = bivGradientVs;
    kernels.hessian = bivHessianVs;
  }
  if (frame.multivariate) {
    kernels.objective = multiObjectiveVs;
    kernels.gradient = multiGradientVs;
    kernels.hessian = multiHessianVs;
  }
  // Cleared for every candidate and set again only when the ordering yields at least one row, so a
  // model without constraints does not inherit the callback of the one before.
  kernels.constraintRow = nullptr;
  if (problem->technique != nullptr) problem->technique[1] = 5;

  OptimizerOptionsRecord& options = *problem->options;
  options.problemKind = 5;
  options.kernelKind = 5;
  options.hasBounds = 1;
  // These are pointers into the frame's vectors, so the vectors must not be resized once they are
  // handed over.
  options.lower = frame.lower.data();
  options.upper = frame.upper.data();
  options.hasLinearConstraints = 0;
  options.constraintCount = options.equalityCount = 0;
  // Empties the rows left from the previous candidate, whose active parameters, and so whose
  // columns, may differ.
  s.constraints = ConstraintMatrix{};
  if (!frame.ordering.empty()) {
    ConstraintSources sources;
    sources.activity = &frame.activity;
    sources.ordering = &frame.ordering;
    sources.activeParameterCount = n;
    s.constraints = ldvAssembleConstraints(sources);
    if (s.constraints.rowCount > 0) {
      // One entry per constraint row. The vector is sized before its address goes to the active
      // set, because a later assign could move the storage.
      s.constraintKinds.assign(size_t(s.constraints.rowCount), 1);
      kernels.constraintRow = constraintRowVs;
      options.hasLinearConstraints = 1;
      options.constraintCount = s.constraints.rowCount;
      options.equalityCount = s.constraints.equalityCount;
      if (problem->activeSet != nullptr)
        problem->activeSet->constraintKinds = s.constraintKinds.data();
    }
  }
  // callVs and constraintRowVs find the session through this pointer, so it has to be in place
  // before any of them is called.
  options.userData = &s;
  options.analyticGradient = 1;
  options.hessianKernel = 1;
  defaultIfMissing(options.maxIterations, 200);
  defaultIfMissing(options.maxFunctionCalls, 1000);
  defaultIfMissing(options.relFunctionTolerance, 1.053671212772351e-9);
  defaultIfMissing(options.relGradientTolerance, 1e-8);
  // The procedure's own technique wins when it is at least 1, then a value of at least 1 already
  // in the options, then the default. With 0 in both places the result is 10.
  if (context.technique >= 1)
    options.technique = context.technique;
  else if (options.technique < 1)
    options.technique = kDefaultTechnique;
  options.parameterCount = n;
  // The optimizer is given the frame's own vector, which already holds the starting values chosen
  // above.
  options.parameters = frame.active.values.data();
  options.updateMemory = 10;
  // The names are copied first and the pointers collected afterwards, since assigning the strings
  // may invalidate pointers taken for the previous candidate.
  s.names = frame.active.names;
  s.namePointers.clear();
  for (const std::string& name : s.names) s.namePointers.push_back(name.c_str());
  return problem->ops->define(problem, s.namePointers.data()) != 0 ? 1 : 0;
}

// Whether `parameter` is named by the RETAIN name `retained`.
bool retains(const std::string& retained, const std::string& parameter) {
  return ldvCompareNames(retained.data(), int64_t(retained.size()), parameter.data(),
                         int64_t(parameter.size())) == 0;
}

}  // namespace

int32_t ldvCandidateState(int32_t kind, bool intercept, uint8_t state) {
  // Tested before the kind, so a parameter that takes no part stays out even if it is an intercept
  // or a scale: an intercept with state 2 gives kept out, with state 0 always in.
  if (state != 0) return kVarselKeptOut;
  // The range test relies on the order of the kind constants. A new kind placed between
  // kParamScale and kParamFrontier would become always in without any change here.
  if ((kind >= kParamScale && kind <= kParamFrontier) || intercept) return kVarselAlwaysIn;
  return kVarselSelectable;
}

int32_t ldvEvaluateCandidate(VarselInstance* instance, VarselCandidateList* list, void* context,
                             VarselProblem* problem) {
  auto* session = static_cast<CandidateSession*>(context);
  if (instance == nullptr || list == nullptr || session == nullptr || problem == nullptr ||
      problem->ops == nullptr || problem->kernels == nullptr || problem->options == nullptr)
    return 1;
  // Asked once and passed on to setKernelsVs, so that both steps agree on whether this fit begins
  // from stored estimates.
  const bool stored = instance->ops->storedStarts(instance) != 0;
  for (int32_t i = 0; i < list->count; ++i) {
    // Copies the extension's choice for this model into the parameter records. This has to precede
    // the starting values and the fit frame, which work from the records' states.
    VarselCandidate& c = list->first[i];
    static_cast<ParameterRecord*>(c.parameter)->state = c.fitState;
  }
  // Starting values are computed unless stored ones exist and the set-up asks to keep them. When
  // both hold, this step is skipped and setKernelsVs fills in the stored values instead.
  if (!stored || !session->setup->keepCandidateStarts) {
    if (const int32_t status = session->hooks->startingValues(); status != 0) return status;
    // The starting values may leave collinear regressors out: the instance reads which
    // candidates the fit holds from the candidates' bytes.
    for (int32_t i = 0; i < list->count; ++i) {
      VarselCandidate& c = list->first[i];
      if (static_cast<ParameterRecord*>(c.parameter)->state != 0) c.fitState = 2;
    }
  }
  if (setKernelsVs(instance, *session, problem, stored) != 0) return 1;
  int32_t longest = 0;
  for (const std::string& name : session->names)
    longest = std::max(longest, static_cast<int32_t>(name.size()));
  return ldvPrepareCandidatePrinting(*session->printing, instance, problem,
                                     session->namePointers.data(), longest);
}

LdvVariableSelection::~LdvVariableSelection() { release(); }

// The instance is destroyed before the extension that created it is released. All three pointers
// end up null, so a second call does nothing; that happens when load fails and the destructor runs
// later.
void LdvVariableSelection::release() {
  if (printing_.service != nullptr && printing_.service->release != nullptr)
    printing_.service->release(printing_.service);
  printing_.service = nullptr;
  if (instance_ != nullptr) instance_->ops->destroy(instance_);
  if (extension_ != nullptr) extension_->release(extension_);
  instance_ = nullptr;
  extension_ = nullptr;
}

int32_t LdvVariableSelection::load(ProcedureContext& context) {
  HostServices* services = context.host != nullptr ? context.host->services : nullptr;
  extension_ = hostLoadService<VarselExtension>(services, kExtensionName, nullptr);
  if (extension_ == nullptr) {
    logLine(context, "ERROR: Unable to load vxyarrowExt");
    return 1;
  }
  // From here on each failure goes through release, which copes with whatever part has been set up
  // so far.
  instance_ = extension_->createInstance(extension_);
  if (instance_ == nullptr) {
    logLine(context, "ERROR: Unable to create vxyarrowInst");
    release();
    return 1;
  }
  if (ldvLoadSelectionPrinting(context, printing_) != 0) {
    release();
    return -1;
  }
  return 0;
}

int32_t LdvVariableSelection::selectGroup(ProcedureContext& context, ModelSetup& setup,
                                          const GroupReading& reading,
                                          const SelectionHooks& hooks) {
  // The instance is used without a null test, so load must have returned 0 before this method is
  // called.
  VarselInstance* instance = instance_;
  const VarselInstanceOps& ops = *instance->ops;
  ops.setDirection(instance, setup.selectDirection);
  ops.setCriterion(instance, setup.selectCriterion, static_cast<double>(reading.kept()));
  // Without a given limit the search may take 100 steps, and without a given stop value it gets 0.
  ops.setMaxSteps(instance, setup.maxStepsGiven ? setup.selectMaxSteps : 100);
  ops.setStop(instance, setup.stopGiven ? setup.selectStop : 0.0);
  ops.setKeepStarts(instance, setup.keepCandidateStarts ? 1 : 0);
  ops.setCandidateCallback(instance, ldvEvaluateCandidate);
  if (printing_.loaded) ops.setIterationHook(instance, ldvVarselIterationHook);
  printing_.outputManager = hooks.outputManager;

  // The three arrays get their full length before any address is taken. The candidates point into
  // the names and the session into the values, so growing an array after this would leave those
  // pointers dangling.
  const auto count = static_cast<size_t>(setup.parameters.count);
  candidates_.assign(count, VarselCandidate{});
  values_.assign(count, kRtMissing);
  names_.assign(count, std::string());
  std::vector<VarselCandidate>& candidates = candidates_;
  std::vector<double>& values = values_;
  std::vector<std::string>& names = names_;
  std::vector<bool> matched(setup.retain.size(), false);
  // The session must outlive the run below, which passes its address to the candidate callback.
  CandidateSession session;
  session.printing = &printing_;
  session.context = &context;
  session.setup = &setup;
  session.reading = &reading;
  session.hooks = &hooks;
  session.storedValues = values.data();
  const bool forward = setup.selectDirection == 0;
  for (size_t i = 0; i < count; ++i) {
    ParameterRecord* p = setup.parameterAt(static_cast<int32_t>(i));
    names[i] = p->name();
    VarselCandidate& c = candidates[i];
    c.parameter = p;
    c.name = names[i].c_str();
    c.nameLength = static_cast<int32_t>(names[i].size());
    session.candidateOf[p] = i;
    bool kept = false;
    for (size_t r = 0; r < setup.retain.size() && !kept; ++r) {
      if (!retains(setup.retain[r], names[i])) continue;
      matched[r] = true;
      // A RETAIN name cannot bring back a parameter that is out of the model. It counts as
      // matched, draws a warning, and the parameter goes on to ldvCandidateState, which keeps it
      // out because its state is not 0.
      if (p->state != 0) {
        ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgRetainNotInFit, {setup.retain[r]});
        continue;
      }
      c.state = kVarselAlwaysIn;
      ldvMessage(context, kProcNote, kLdvMessageSet, kMsgRetainKept, {names[i]});
      kept = true;
    }
    if (kept) continue;
    // The candidate's state is derived before a forward search sets the record's state to 1; the
    // other way round, every selectable parameter would be classed as kept out.
    c.state = ldvCandidateState(p->kind, p->isIntercept, p->state);
    // A forward search starts from the model without the selectable candidates.
    if (c.state == kVarselSelectable && forward) p->state = 1;
  }
  for (size_t r = 0; r < setup.retain.size(); ++r)
    if (!matched[r])
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgRetainUnmatched, {setup.retain[r]});
  // The starting values of the base model; the selectable candidates are back for the run.
  const auto restoreSelectable = [&] {
    // A selectable candidate had state 0 when it was classified, so 0 is its original state. This
    // also brings back one that the starting values took out.
    for (const VarselCandidate& c : candidates)
      if (c.state == kVarselSelectable) static_cast<ParameterRecord*>(c.parameter)->state = 0;
  };
  // In a forward search this computes the base model alone; otherwise the selectable candidates
  // take part as well. The states are restored on the failure path too.
  if (hooks.startingValues() != 0) {
    restoreSelectable();
    return 1;
  }
  restoreSelectable();

  VarselCandidateList list{candidates.data(), static_cast<int32_t>(count)};
  const int32_t run = ops.run(instance, &list, &session, values.data());
  // The parameters' states and values are the last candidate's until the chosen model is set.
  if (run != 0) {
    ldvMessage(context, kProcError, kLdvMessageSet, kMsgSelectionFailed);
    ldvRelayMessages(context, instance->messages, kRelayWholeLine);
    restoreSelectable();
    return 1;
  }
  const bool selectionDone = instance->selectionMade != 0;
  ldvRelayMessages(context, instance->messages, kRelayWholeLine);
  const VarselResult* result = ops.result(instance, nullptr, 0, 13);
  if (result == nullptr || result->history == nullptr) return 1;
  int32_t chosen = 0;
  for (size_t i = 0; i < count; ++i) {
    const bool in = candidates[i].chosen != 0;
    // Overwrites whatever the last candidate model left in the records: 0 for a chosen parameter,
    // 2 for any other, including those that were out from the beginning.
    static_cast<ParameterRecord*>(candidates[i].parameter)->state = in ? 0 : 2;
    chosen += in ? 1 : 0;
  }
  if (chosen == 0) {
    ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgNothingSelected);
    return 1;
  }
  // The states have just changed, so the final model needs new starting values. When the extension
  // reports no selection made, the current values stay.
  if (selectionDone && hooks.startingValues() != 0) return 1;
  return 0;
}

}  // namespace limdep
