// Building the model tree from the selection list, the choice rule and the candidate runs.
#include "manager/model_tree.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <set>

#include "engines/esm/selection_comparator.h"
#include "manager/candidate_fit.h"
#include "manager/combination_adapter.h"
#include "manager/manager_messages.h"
#include "manager/manager_utilities.h"
#include "runtime/abort_handler.h"
#include "runtime/task_queue.h"
#include "runtime/trap.h"
#include "runtime/wide_text.h"
#include "spec/spec_node.h"
#include "tidemark/host/task_abi.h"

namespace {

constexpr int32_t kDefaultCriterion = 43;  // MAPE
constexpr int32_t kRmse = 3;

int32_t nodeTypeOf(int32_t kind) {
  switch (kind) {
    case kSpecKindModelSelection:
      return kMgrNodeList;
    case kSpecKindArimax:
      return kMgrNodeArima;
    case kSpecKindUcm:
      return kMgrNodeUcm;
    case kSpecKindEsm:
      return kMgrNodeEsm;
    case kSpecKindIdm:
      return kMgrNodeIdm;
    case kSpecKindExt:
      return kMgrNodeExternal;
    case kSpecKindInactive:
      return kMgrNodeInactive;
    case kSpecKindModelCombination:
      return kMgrNodeCombination;
    default:
      return kMgrNodeBase;
  }
}

std::u16string fixedText(const SpecFixedName& name) {
  return {name.units, static_cast<size_t>(std::clamp<int16_t>(name.length, 0, 32))};
}

std::u16string countedText(const SpecCountedName* name) {
  if (name == nullptr || name->count <= 0) return {};
  return {name->units, static_cast<size_t>(name->count)};
}

// How a candidate's value v stands against the list's best value under the criterion: 0 at
// least as good (a tie included), 1 worse, -1 when neither is present, -99 for an unknown code.
// A missing v is worse than anything under AIC, SBC and AICC, and worse than a present best under
// the other codes; a missing best gives way to a present v.
int32_t standingAgainstBest(double v, double best, int32_t code) {
  const bool vMissing = rtIsMissing(v), bestMissing = rtIsMissing(best);
  if (vMissing) {
    const bool informationCriterion =
        code == kEsmSelectAic || code == kEsmSelectSbc || code == kEsmSelectAicc;
    return informationCriterion || !bestMissing ? 1 : kEsmBothMissing;
  }
  if (bestMissing) return 0;
  // The shared comparator says whether its second value beats its first: here whether the best
  // beats v (1: v is worse; 0: v is at least as good).
  return esmBetterCandidate(v, best, code);
}

int32_t criterionOf(const MgrSessionState& s, int32_t listCriterion) {
  int32_t code = listCriterion;
  if (s.options.criterion > 0 && (code <= 0 || s.options.force != 0)) code = s.options.criterion;
  return code <= 0 ? kDefaultCriterion : code;
}

// The nodes of one tree by their specification: a list that names a specification another list
// of the tree named before shares that list's node.
using NodeRegistry = std::map<const void*, std::shared_ptr<ModelNode>>;

bool sameNameNoCase(std::u16string_view a, const SpecFixedName& b) {
  const std::u16string_view other(b.units,
                                  static_cast<size_t>(std::clamp<int16_t>(b.length, 0, 32)));
  return rtWideEqualNoCase(a.data(), static_cast<int64_t>(a.size()), other.data(),
                           static_cast<int64_t>(other.size())) != 0;
}

// The model code a list entry carries: the type code its loader gave (eight characters; the
// input and event characters beyond them read as unknown).
std::array<int32_t, 7> entryDescription(const SpecEntry& entry) {
  char code[12];
  std::memset(code, ' ', sizeof code);
  std::memcpy(code, &entry.typeCode, sizeof entry.typeCode);
  for (char& c : code)
    if (c == '\0') c = ' ';
  const std::array<int32_t, 6> d = mgrDecodeModelCode(std::string_view(code, sizeof code));
  return {d[0], d[1], d[2], d[3], d[4], d[5], 0};
}

// Whether a nested list has a member with a user function (the trailing text of a list entry),
// which only a top-level list may carry.
bool hasUserFunction(const ModelSelection* list) {
  for (int32_t i = 0; list != nullptr && i < list->memberCount; ++i) {
    const SpecEntry* e = list->members[i];
    if (e != nullptr && e->signature != nullptr && e->signature[0] != u'\0') return true;
  }
  return false;
}

int32_t buildList(MgrSessionState& s, int32_t mode, ModelNode& list, NodeRegistry& registry,
                  int depth) {
  const ModelSelection* spec = list.list;
  if (spec == nullptr || spec->memberCount <= 0 || spec->members == nullptr) return kMgrEmptyList;
  const bool combination = list.type == kMgrNodeCombination;  // its members are its sources
  if (mgrModeSingleModel(mode) && spec->memberCount > 1 && !combination) return kMgrSingleModelList;
  if (list.label.empty()) list.label = countedText(spec->label);
  // A list whose Choose element names one of its members fits only that one, while selecting
  // without a retry yet and without the statistics of every candidate asked for.
  bool preselected = false;
  if (mode == kMgrModeSelect && !combination && spec->chosenSpec.length >= 1 &&
      s.options.retryDone == 0 && s.options.wantOutstatSelect == 0) {
    const std::u16string chosen = fixedText(spec->chosenSpec);
    for (int32_t i = 0; i < spec->memberCount && !preselected; ++i)
      preselected = spec->members[i] != nullptr && sameNameNoCase(chosen, spec->members[i]->name);
  }
  list.preselectedCount = 0;
  for (int32_t i = 0; i < spec->memberCount; ++i) {
    SpecEntry* entry = spec->members[i];
    if (entry == nullptr) continue;  // a member the spec node could not load
    const bool flagged = entry->chosen == 1;
    if (flagged) ++list.preselectedCount;
    if (entry->record != nullptr) {
      const auto shared = registry.find(entry->record);
      if (shared != registry.end()) {
        // The same specification in a second list: one node, fitted once.
        list.containsIdm =
            list.containsIdm || shared->second->containsIdm || shared->second->type == kMgrNodeIdm;
        list.children.push_back(shared->second);
        continue;
      }
    }
    auto child = std::make_shared<ModelNode>();
    child->type = nodeTypeOf(entry->kind);
    if (child->type == kMgrNodeBase) return kMgrBusy;  // a family the manager does not know
    child->position = i;
    child->entry = entry;
    child->parent = &list;
    child->name = fixedText(entry->name);
    child->label = countedText(entry->label);
    child->criterionCode = list.criterionCode;
    child->statusCode = list.statusCode;
    child->preselected = flagged;
    child->queued = !preselected || flagged;
    if (entry->typeCode != 0) child->description = entryDescription(*entry);
    if (child->type == kMgrNodeList || child->type == kMgrNodeCombination) {
      child->list = static_cast<ModelSelection*>(entry->record);
      if (child->list == nullptr) return kMgrBadArgument;
      if (depth > 32) return kMgrBadArgument;  // the spec node refuses cycles; a bound anyway
      if (hasUserFunction(child->list)) {
        const std::u16string_view series = mgrMessageSeries(s);
        mgrReportIn(s, -1, kMgrClassError, kMgrMsgNestedUserFunction, mgrArgLength(child->name),
                    child->name.data(), mgrArgLength(series), series.data());
        return kMgrNestedUserFunction;
      }
      if (int32_t status = buildList(s, mode, *child, registry, depth + 1); status < 0)
        return status;
      list.containsIdm = list.containsIdm || child->containsIdm;
    } else if (child->type == kMgrNodeIdm) {
      list.containsIdm = true;
    }
    if (entry->record != nullptr) registry.emplace(entry->record, child);
    list.children.push_back(std::move(child));
  }
  if (list.children.empty()) return kMgrEmptyList;
  if (mgrModeSingleModel(mode) && !combination) {
    list.chosen = list.children.front().get();
    if (const SpecEntry* first = list.chosen->entry; first != nullptr && first->text != nullptr)
      list.chosenLabel = mgrParseLabel(
          std::u16string_view(first->text, static_cast<size_t>(std::max(first->textLength, 0))));
  }
  return 0;
}

// One candidate run as a task.
struct CandidateTask {
  TaskRecord header;  // first: the pool and the runner see a TaskRecord
  MgrSessionState* session;
  ModelNode* node;
  int32_t mode;
  int32_t status;
};

void runCandidate(void*, TaskRecord* task, int64_t, int64_t) {
  auto* t = reinterpret_cast<CandidateTask*>(task);
  if (t->session->run.cancel.load() != 0) {
    t->status = kMgrCancelled;
    t->node->fitOutcome = 2;
    t->node->fitStatus = kMgrCancelled;
    return;
  }
  t->status = mgrFitCandidate(*t->session, *t->node, t->mode);
}

void abortCandidate(void*, TaskRecord* task, int32_t) {
  auto* t = reinterpret_cast<CandidateTask*>(task);
  t->status = kMgrTaskTrap;
  t->node->fitOutcome = 3;
  t->node->fitStatus = kMgrTaskTrap;
  t->node->criterion = kRtMissing;
}

// The leaves a selection pass fits, each once however many lists name it; a leaf that a
// preselected list leaves out is not fitted and counts as skipped.
void collectLeaves(ModelNode& node, std::vector<ModelNode*>& idm, std::vector<ModelNode*>& other,
                   std::set<const ModelNode*>& seen) {
  for (auto& child : node.children) {
    if (!seen.insert(child.get()).second) continue;
    if (child->type == kMgrNodeList || child->type == kMgrNodeCombination) {
      collectLeaves(*child, idm, other, seen);
    } else if (!child->queued) {
      child->fitOutcome = 2;
      child->fitStatus = 0;
      child->criterion = kRtMissing;
    } else if (child->type == kMgrNodeIdm) {
      idm.push_back(child.get());
    } else {
      other.push_back(child.get());
    }
  }
}

// The models the forecast pass fits for a chosen combination: the sources the selection pass
// combined, through their chosen models and nested combinations.
void collectSources(ModelNode& combination, std::vector<ModelNode*>& idm,
                    std::vector<ModelNode*>& other) {
  for (size_t i = 0; i < combination.children.size(); ++i) {
    if (i < combination.combination.used.size() && !combination.combination.used[i]) continue;
    ModelNode* model = mgrChosenLeaf(*combination.children[i]);
    if (model == nullptr) continue;
    if (model->type == kMgrNodeCombination)
      collectSources(*model, idm, other);
    else if (std::find(idm.begin(), idm.end(), model) == idm.end() &&
             std::find(other.begin(), other.end(), model) == other.end())
      (model->type == kMgrNodeIdm ? idm : other).push_back(model);
  }
}

void runBatch(MgrSessionState& s, std::vector<CandidateTask>& tasks) {
  // Fewer than two tasks, no pool, or no event to wait on: one after another on this thread,
  // so a counter that could never be signalled is never waited on.
  bool parallel = s.threadPool != nullptr && tasks.size() >= 2 &&
                  rtCounterInit(&s.run.counter, static_cast<int64_t>(tasks.size())) == 0 &&
                  s.run.counter.event != nullptr;
  if (!parallel) {
    for (CandidateTask& t : tasks) {
      t.header.counter = nullptr;
      rtTaskRun(&t.header, nullptr);
    }
    return;
  }
  for (CandidateTask& t : tasks) {
    t.header.counter = &s.run.counter;
    if (s.threadPool->submit(s.threadPool, rtTaskRun, &t.header, 0, 0, s.journal) != 0)
      rtTaskRun(&t.header, nullptr);  // the pool refused it: run it here (counted down too)
  }
  rtCounterWait(&s.run.counter);
}

}  // namespace

int32_t mgrBuildCandidates(MgrSessionState& s, int32_t mode, std::unique_ptr<ModelNode>& out) {
  out.reset();
  const SpecNode* provider = s.settings.provider;
  const SpecNodeView* view = provider != nullptr ? provider->table->view : nullptr;
  auto root = std::make_unique<ModelNode>();
  root->type = kMgrNodeList;
  if (view == nullptr || view->rootList == nullptr || view->rootList->kind == 0) {
    out = std::move(root);
    return 2;
  }
  root->list = view->rootList;
  root->name = fixedText(view->rootList->name);
  if (root->name.empty() && view->rootName != nullptr)
    root->name.assign(view->rootName, static_cast<size_t>(std::min(view->rootNameLength, 32)));
  root->label = countedText(view->rootList->label);
  // A combination may stand at the root: its members are its sources, fitted and combined
  // like those of a combination inside a list, and the combination is the series' model.
  if (view->rootList->kind == kSpecKindModelCombination)
    root->type = kMgrNodeCombination;
  else if (view->rootList->kind != kSpecKindModelSelection) {
    out = std::move(root);
    return 1;
  }
  root->criterionCode = criterionOf(s, view->rootList->criterion);
  if (s.settings.defaultList != 0) root->statusCode = kMgrLogDefaultList;
  NodeRegistry registry;
  if (int32_t status = buildList(s, mode, *root, registry, 0); status < 0) return status;
  out = std::move(root);
  return 0;
}

std::unique_ptr<ModelNode> mgrDefaultList(MgrSessionState&) {
  auto root = std::make_unique<ModelNode>();
  root->type = kMgrNodeList;
  root->name = u"ESMBEST";
  root->criterionCode = kRmse;
  auto child = std::make_shared<ModelNode>();
  child->type = kMgrNodeEsm;
  child->name = u"ESMBEST";
  child->label = u"ESMBEST";
  child->criterionCode = kRmse;
  child->parent = root.get();
  root->children.push_back(std::move(child));
  return root;
}

ModelNode* mgrChosenLeaf(ModelNode& node) {
  ModelNode* at = &node;
  while (at != nullptr && at->type == kMgrNodeList) at = at->chosen;
  return at;
}

int32_t mgrChooseModel(MgrSessionState& s, ModelNode& list, int32_t mode) {
  for (auto& child : list.children)
    if (child->type == kMgrNodeList) mgrChooseModel(s, *child, mode);
  // A combination at the root chooses nothing: it is the model when it could be combined.
  if (list.type == kMgrNodeCombination)
    return list.fitOutcome == 1 && list.fitStatus >= 0 ? 0 : kMgrNoModel;
  if (!mgrModeSelects(mode)) {
    ModelNode* chosen = list.chosen;
    if (chosen == nullptr) return kMgrNoModel;
    if (chosen->fitStatus < 0 || chosen->fitOutcome != 1) return kMgrNoModel;
    list.criterion = chosen->criterion;
    list.description = chosen->description;
    list.fitOutcome = chosen->fitOutcome;
    list.intermittent = chosen->type == kMgrNodeIdm || chosen->intermittent;
    return 0;
  }
  // A list whose Choose element names a member takes that member (when it could be fitted)
  // until a retry drops the preselection.
  const bool usePreselection = list.preselectedCount > 0 && s.options.retryDone == 0;
  list.chosen = nullptr;
  list.chosenLabel.clear();
  list.best = kRtMissing;
  list.criterion = kRtMissing;
  list.fitOutcome = -1;  // nothing chosen yet: a parent list does not take this one
  bool stopped = false;
  for (auto& child : list.children) {
    // A child without memory, or given a bad argument, leaves the list without a choice: its
    // failure is not the candidate's own, so no other candidate is taken in its place.
    if (child->fitStatus == kMgrLockFailed) {
      mgrReportModel(s, kMgrClassError, kMgrMsgCandidateNoMemory, child->name);
      stopped = true;
      break;
    }
    if (child->fitStatus == kMgrBadArgument) {
      stopped = true;
      break;
    }
    if (child->type == kMgrNodeBase) continue;
    if (child->fitStatus < 0 || child->fitOutcome != 1) continue;
    const double v = child->criterion;
    bool take = false;
    const int32_t standing = standingAgainstBest(v, list.best, list.criterionCode);
    if (usePreselection) {
      take = child->preselected && (child->type != kMgrNodeExternal || !rtIsMissing(v));
    } else if (child->type == kMgrNodeInactive) {
      // The inactive model (the series itself) is taken whenever the values compare, worse or
      // not, and a missing value of its own does not stop it against a present best.
      take = standing == 0 || standing == 1;
    } else if (standing == 0) {
      // At least as good: among equal values the later candidate wins, except a combination,
      // which must do better than the model it would replace.
      take = !(child->type == kMgrNodeCombination && !rtIsMissing(v) && !rtIsMissing(list.best) &&
               esmBetterCandidate(list.best, v, list.criterionCode) != 1);
    }
    if (take) {
      list.best = v;
      list.chosen = child.get();
      if (child->type == kMgrNodeList)
        list.chosenLabel = child->chosenLabel;
      else if (child->type == kMgrNodeInactive)
        list.chosenLabel = u"_INACTIVE_";
      else if (child->entry != nullptr && child->entry->text != nullptr)
        list.chosenLabel = mgrParseLabel(std::u16string_view(
            child->entry->text, static_cast<size_t>(std::max(child->entry->textLength, 0))));
      else
        list.chosenLabel.clear();
    }
  }
  if (list.chosen == nullptr || stopped) {
    list.chosen = nullptr;
    list.chosenLabel.clear();
    list.best = kRtMissing;
    return kMgrNoModel;
  }
  list.criterion = list.best;
  list.fitOutcome = list.chosen->fitOutcome;
  list.description = list.chosen->description;
  list.intermittent = list.chosen->type == kMgrNodeIdm || list.chosen->intermittent;
  return 0;
}

int32_t mgrRunModels(MgrSessionState& s, ModelNode& root, int32_t mode) {
  const MgrRunnerGuard guard(s.run.runGuard);
  if (!guard.admitted()) return kMgrRunnerInside;
  std::vector<ModelNode*> idm, other;
  mgrCombineStartPass(s, root, mode);
  if (mgrModeSelects(mode)) {
    std::set<const ModelNode*> seen;
    collectLeaves(root, idm, other, seen);
  } else if (ModelNode* leaf = mgrChosenLeaf(root)) {
    if (leaf->type == kMgrNodeCombination)
      collectSources(*leaf, idm, other);
    else
      (leaf->type == kMgrNodeIdm ? idm : other).push_back(leaf);
  }
  int32_t fatal = 0;
  for (std::vector<ModelNode*>* stage : {&idm, &other}) {
    if (stage->empty()) continue;
    std::vector<CandidateTask> tasks(stage->size());
    for (size_t i = 0; i < stage->size(); ++i) {
      tasks[i] =
          CandidateTask{{runCandidate, abortCandidate, &s, nullptr}, &s, (*stage)[i], mode, 0};
      (*stage)[i]->fitOutcome = -1;
    }
    runBatch(s, tasks);
    for (const CandidateTask& t : tasks) {
      const int32_t st = t.status;
      // Missing engines and memory end the series; a cancel ends the run. A candidate that
      // trapped fails alone (fit status -19, outcome 3) in every mode: the others go on, and a
      // list whose chosen model trapped has no model. Other failures fail the candidate alone
      // when selecting (modes 1 and 5).
      if (st == kMgrTaskTrap) continue;
      if (st == kMgrEngineMissing || st == kMgrLockFailed || st == kMgrCancelled ||
          (!mgrModeSelects(mode) && st < 0)) {
        if (fatal == 0) fatal = st;
      }
    }
    if (s.run.cancel.load() != 0) return kMgrCancelled;
  }
  if (fatal != 0) return fatal;
  // Combinations once their sources are fitted, then the choice, on this thread outside the
  // tasks' frames: a trap here ends the run as a trap in a task does, for RUN's trap recovery.
  int32_t status = 0;
  HostJumpBuffer jump{};
  if (rtRunGuarded(rtAbortHandler, jump, [&] {
        mgrCombineAll(s, root, mode);
        status = mgrChooseModel(s, root, mode);
      }))
    return kMgrTaskTrap;
  return status;
}

int32_t mgrTreePreselected(const ModelNode& node) {
  int32_t count = node.preselectedCount;
  for (const auto& child : node.children)
    if (child->type == kMgrNodeList || child->type == kMgrNodeCombination)
      count += mgrTreePreselected(*child);
  return count;
}

void mgrRequeueTree(MgrSessionState& s, ModelNode& node) {
  node.preselectedCount = 0;
  for (auto& child : node.children) {
    child->queued = true;
    if (child->type == kMgrNodeList || child->type == kMgrNodeCombination)
      mgrRequeueTree(s, *child);
  }
}
