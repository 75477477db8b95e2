/*
 * Judges a range of candidates in parallel on a host thread pool, then on the calling thread for
 * whatever is left over. Tasks share one atomic counter holding the last index taken, and each
 * gets a worker of its own from the judge before it takes an index. Statuses stay in the task
 * records until the submitted tasks have finished, and only then are they merged. A trap reaches
 * the judge through the task header's abort callback.
 */
#include "diagnose/selection_tasks.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "runtime/task_queue.h"
#include "tidemark/host/creation_records.h"

namespace {

// header must stay the first member: the callbacks get a TaskRecord pointer and cast it back to
// the whole task.
struct SelectionTask {
  TaskRecord header{};
  CandidateJudge* judge = nullptr;
  HostServices* host = nullptr;  // set: the task makes a scratch pool of its own
  HostPool* scratch = nullptr;   // otherwise this one
  std::atomic<int64_t>* next = nullptr;
  int32_t last = 0;
  int32_t current = -1;  // the candidate being judged
  int32_t status = 0;
};

struct PoolRelease {
  void operator()(HostPool* pool) const { pool->release(pool); }
};

void runSelectionTask(void*, TaskRecord* record, int64_t, int64_t) {
  auto* t = reinterpret_cast<SelectionTask*>(record);
  // Declared before worker, so the worker is destroyed first, while the pool it works on still
  // exists.
  std::unique_ptr<HostPool, PoolRelease> own;
  HostPool* scratch = t->scratch;
  if (t->host != nullptr) {
    const HostPoolAttributes poolRecord = hostPoolAttributes();
    own.reset(t->host->createPool(t->host, &poolRecord, nullptr, "DiagSelectionTask"));
    if (own == nullptr) {
      t->status = -991;
      return;
    }
    scratch = own.get();
  }
  std::unique_ptr<CandidateWorker> worker;
  try {
    worker = t->judge->worker(scratch);
  } catch (const std::bad_alloc&) {
  }
  if (worker == nullptr) {
    t->status = -991;
    return;
  }
  for (;;) {
    // With first = 3 the counter starts at 2, so the first fetch gives index 3. The counter runs
    // past last, once for each task that finds nothing left, and 64 bits leave room for that.
    const int64_t index = t->next->fetch_add(1) + 1;
    if (index > t->last) break;
    // Set around the judge call alone, so that a trap elsewhere in the task is charged to no
    // candidate.
    t->current = static_cast<int32_t>(index);
    const int32_t status = worker->judge(t->current);
    t->current = -1;
    if (status <= -500) {
      t->status = status;
      break;
    }
  }
}

// A trap ended the task inside a candidate: that candidate fails; the candidates the task
// would have taken next are left on the counter for the others.
void selectionTaskTrap(void*, TaskRecord* record, int32_t code) {
  auto* t = reinterpret_cast<SelectionTask*>(record);
  if (t->current >= 0) t->judge->trapped(t->current, code);
  t->current = -1;
}

SelectionTask makeTask(CandidateJudge* judge, std::atomic<int64_t>* next, int32_t last) {
  SelectionTask t;
  t.header.run = runSelectionTask;
  t.header.abort = selectionTaskTrap;
  t.judge = judge;
  t.next = next;
  t.last = last;
  return t;
}

}  // namespace

int32_t dgsJudgeCandidates(HostPool* scratch, const SelectionThreads& threads, int32_t first,
                           int32_t last, int32_t perTask, CandidateJudge* judge) {
  if (first > last) return 0;
  std::atomic<int64_t> next{static_cast<int64_t>(first) - 1};
  int32_t status = 0;
  try {
    const int64_t workers = threads.pool != nullptr && threads.host != nullptr
                                ? std::max(threads.pool->threadCount(threads.pool), 0)
                                : 0;
    // Rounds up: 10 candidates at 4 per task give (9 + 4) / 4 = 3 tasks.
    const int64_t wanted =
        (static_cast<int64_t>(last) - first + std::max(perTask, 1)) / std::max(perTask, 1);
    const int64_t count = std::min(wanted, workers);
    std::vector<SelectionTask> tasks;
    TaskCounter counter{};
    if (count > 1 && rtCounterInit(&counter, count) == 0 && counter.event != nullptr) {
      // The pool is handed pointers into this vector, so it must not reallocate once a task is
      // submitted.
      tasks.reserve(static_cast<size_t>(count));
      for (int64_t j = 0; j < count; ++j) {
        tasks.push_back(makeTask(judge, &next, last));
        tasks.back().host = threads.host;
        tasks.back().header.counter = &counter;
      }
      int64_t submitted = 0;
      for (SelectionTask& t : tasks) {
        if (threads.pool->submit(threads.pool, rtTaskRun, &t.header, 0, 0, threads.journal) != 0)
          break;
        ++submitted;
      }
      // The counter was set up for count tasks; those not submitted are taken off before the wait,
      // which would otherwise never end.
      rtCounterSubtract(&counter, count - submitted);
      if (submitted > 0) rtCounterWait(&counter);
      rtCounterRelease(&counter);
      tasks.resize(static_cast<size_t>(submitted));
      for (const SelectionTask& t : tasks) status = std::min(status, t.status);
    }
    // What no task took (no pool, refused submissions, tasks that ended early or trapped) is
    // judged here, one inline run after another until the counter has passed the last.
    while (status > -500 && next.load() < last) {
      SelectionTask inline_ = makeTask(judge, &next, last);
      inline_.scratch = scratch;
      rtTaskRun(&inline_.header, nullptr);
      status = std::min(status, inline_.status);
    }
  } catch (const std::bad_alloc&) {
    return -991;
  }
  return status;
}
