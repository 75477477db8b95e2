// Reading the generated input series of the model tree ahead of the candidates: the names are
// gathered from the candidates' specifications (their symbols, through the list entries' Input
// mappings), each series gets an entry in the session's store of generated series, and one task
// per entry asks the generator for its values. The tasks touch only their own entry, so they
// run without the store's mutex; the view of the store is rebuilt once they have all ended.
#include "manager/input_reads.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "manager/model_inputs.h"
#include "runtime/abort_handler.h"
#include "runtime/task_queue.h"
#include "runtime/trap.h"
#include "runtime/wide_text.h"
#include "spec/model_selection.h"
#include "spec/spec_records.h"
#include "tidemark/host/task_abi.h"

namespace {

// The input symbols of a candidate's specification: plain inputs (the role's low four bits 2),
// neither events nor trend keywords, which the engines make themselves.
void gatherInputs(const MgrSessionState& s, const ModelNode& node,
                  std::vector<std::u16string>& names) {
  if (node.entry == nullptr || node.entry->record == nullptr) return;
  const auto* header = static_cast<const SpecHeader*>(node.entry->record);
  const SpecSymbol* symbol = header->symbolsNext;
  for (int32_t i = 0; i < header->symbolCount && symbol != nullptr; ++i, symbol = symbol->next) {
    if ((symbol->roles & 0xF) != kSpecRoleInput) continue;
    if ((symbol->roles & (kSpecRoleEvent | kSpecRoleTrendKeyword)) != 0) continue;
    int64_t length = std::clamp<int64_t>(symbol->nameLength, 0, 32);
    while (length > 0 && symbol->name[length - 1] == u' ') --length;
    const std::u16string_view data =
        mgrInputDataName(node, std::u16string_view(symbol->name, static_cast<size_t>(length)));
    if (data.empty() || !mgrIsGeneratedInput(s, data)) continue;
    bool seen = false;
    for (const std::u16string& name : names)
      seen = seen || rtWideEqualNoCase(name.data(), static_cast<int64_t>(name.size()), data.data(),
                                       static_cast<int64_t>(data.size())) != 0;
    if (!seen) names.emplace_back(data);
  }
}

void gatherTree(const MgrSessionState& s, const ModelNode& node, std::set<const ModelNode*>& seen,
                std::vector<std::u16string>& names) {
  for (const auto& child : node.children) {
    if (!seen.insert(child.get()).second) continue;
    if (child->type == kMgrNodeList || child->type == kMgrNodeCombination)
      gatherTree(s, *child, seen, names);
    else if (child->type == kMgrNodeArima || child->type == kMgrNodeUcm)
      gatherInputs(s, *child, names);
  }
}

// One read as a task.
struct InputTask {
  TaskRecord header;  // first: the pool and the runner see a TaskRecord
  MgrSessionState* session;
  MgrCallerStores::StoredSeries* entry;
  std::atomic<int32_t>* stop;  // the stage's first failure that ends it (a trap)
  int32_t status;
};

void readInput(void*, TaskRecord* task, int64_t, int64_t) {
  auto* t = reinterpret_cast<InputTask*>(task);
  if (t->session->run.cancel.load() != 0 || t->stop->load() != 0) return;
  t->status = mgrFillGenerated(*t->session, *t->entry);
}

void abortInput(void*, TaskRecord* task, int32_t) {
  auto* t = reinterpret_cast<InputTask*>(task);
  t->status = kMgrTaskTrap;
  int32_t expected = 0;
  t->stop->compare_exchange_strong(expected, kMgrTaskTrap);
}

void runInputTasks(MgrSessionState& s, std::vector<InputTask>& tasks) {
  // Two or more reads with a pool go to it, all submitted before the one wait; else one after
  // another here (as when no event can be had to wait on).
  const bool parallel = s.threadPool != nullptr && tasks.size() >= 2 &&
                        rtCounterInit(&s.run.counter, static_cast<int64_t>(tasks.size())) == 0 &&
                        s.run.counter.event != nullptr;
  if (!parallel) {
    for (InputTask& t : tasks) {
      t.header.counter = nullptr;
      rtTaskRun(&t.header, nullptr);
    }
    return;
  }
  for (InputTask& t : tasks) {
    t.header.counter = &s.run.counter;
    if (s.threadPool->submit(s.threadPool, rtTaskRun, &t.header, 0, 0, s.journal) != 0)
      rtTaskRun(&t.header, nullptr);  // refused: run here (counted down all the same)
  }
  rtCounterWait(&s.run.counter);
}

}  // namespace

int32_t mgrReadInputs(MgrSessionState& s, const ModelNode& root) {
  if (s.stores.generator == nullptr || s.stores.generator->fill == nullptr ||
      s.intermittent.load() != 0)
    return 0;
  const MgrRunnerGuard guard(s.run.runGuard);
  if (!guard.admitted()) return kMgrRunnerInside;
  std::vector<std::u16string> names;
  std::set<const ModelNode*> seen;
  gatherTree(s, root, seen, names);
  // The entries not yet read (a series read for an earlier series of the session, or one the
  // generator had no data for, is not asked again).
  std::vector<MgrCallerStores::StoredSeries*> entries;
  {
    std::lock_guard guard(s.stores.mutex);
    for (const std::u16string& name : names) {
      MgrCallerStores::StoredSeries& entry = mgrGeneratedEntry(s, name);
      if (entry.view.state == 0) entries.push_back(&entry);
    }
  }
  if (entries.empty()) return 0;
  std::atomic<int32_t> stop{0};
  std::vector<InputTask> tasks(entries.size());
  for (size_t i = 0; i < entries.size(); ++i)
    tasks[i] = InputTask{{readInput, abortInput, &s, nullptr}, &s, entries[i], &stop, 0};
  HostJumpBuffer jump{};
  const bool trapped = rtRunGuarded(rtAbortHandler, jump, [&] { runInputTasks(s, tasks); });
  {
    std::lock_guard guard(s.stores.mutex);
    mgrPublishGenerated(s);
  }
  if (trapped || stop.load() != 0) return kMgrTaskTrap;
  if (s.run.cancel.load() != 0) return kMgrCancelled;
  // A series the generator has no data for is failed in the store, not an error of the stage:
  // a model that needs it fails alone.
  for (const InputTask& t : tasks)
    if (t.status == kMgrEngineFailed) return kMgrEngineFailed;
  return 0;
}
