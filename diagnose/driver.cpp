// The diagnosis driver: intermittent demand first, then the span of the inputs, the transform
// test, the early smoothing choice and the cleaning of extreme values, the filled series, and
// one task per family on the thread pool (or inline), waiting on the TaskCounter; the first
// fatal status (or a cancel) in the abort word stops everything not yet started. Then the best
// family is picked.
#include <algorithm>
#include <new>

#include "diagnose/family_tasks.h"
#include "diagnose/result_rows.h"
#include "diagnose/series_routines.h"
#include "diagnose/session_internal.h"
#include "diagnose/settings_builders.h"
#include "diagnose/transform_test.h"
#include "diagnose/unit_root_rows.h"
#include "runtime/missing.h"

void dgSpanChecks(DiagSessionState& s);
void dgOutlierLimit(DiagSessionState& s);

namespace {

// Ties together the three ways a family is named: its bit in the session's task mask, the type
// stored in a task item, and its slot in the session's family results.
struct TaskKind {
  int32_t bit;
  int32_t type;
  int32_t slot;
};
// The order the driver hands the tasks out.
constexpr TaskKind kTaskOrder[] = {
    {kDgTaskStationarity, kDgTaskTypeStationarity, kDgSlotStationarity},
    {kDgTaskEsm, kDgTaskTypeEsm, kDgSlotEsm},
    {kDgTaskArima, kDgTaskTypeArima, kDgSlotArima},
    {kDgTaskArimax, kDgTaskTypeArimax, kDgSlotArimax},
    {kDgTaskUcm, kDgTaskTypeUcm, kDgSlotUcm},
};

// Intermittent demand has no entry in the table, because dgDiagnoseBody runs it before any task is
// made. An unknown type gives -1, which must be checked before it is used as an index.
int32_t slotOfType(int32_t type) {
  for (const TaskKind& k : kTaskOrder)
    if (k.type == type) return k.slot;
  return -1;
}

int32_t runFamilyBody(DiagSessionState& s, int32_t type) {
  const int32_t slot = slotOfType(type);
  DiagFamilyContext context{s, s.families[static_cast<size_t>(slot)]};
  switch (type) {
    case kDgTaskTypeStationarity:
      return dgDiagnoseStationarity(context);
    case kDgTaskTypeEsm:
      return dgDiagnoseEsmFamily(context);
    case kDgTaskTypeArima:
      return dgDiagnoseArimaFamily(context);
    case kDgTaskTypeArimax:
      return dgDiagnoseArimaxFamily(context);
    case kDgTaskTypeUcm:
      return dgDiagnoseUcmFamily(context);
    default:
      return kDgsFatal;
  }
}

// The run routine of a family task item.
void familyTask(void*, TaskRecord* task, int64_t, int64_t) {
  // The pool knows only the task record, so this cast relies on the record standing at the very
  // start of the item.
  auto* item = reinterpret_cast<DiagTaskItem*>(task);
  auto& s = *static_cast<DiagSessionState*>(item->task.owner);
  // A task that starts after an abort leaves its family result as it was; the abort word already
  // holds the reason.
  if (dgAbortStatus(s) != 0) return;
  const int32_t slot = slotOfType(item->type);
  if (slot < 0) {
    item->status = kDgsFatal;
    return;
  }
  int32_t status;
  try {
    status = runFamilyBody(s, item->type);
  } catch (const std::bad_alloc&) {
    status = kDgsOutOfMemory;
  }
  item->status = status;
  s.families[static_cast<size_t>(slot)].status = status;
  // Only statuses at or below -900 stop the other families. An unfit candidate (-500) stays with
  // its own family, while running out of memory (-991) ends the whole run.
  if (status <= kDgsFatal) dgRecordAbort(s, status);
}

// The completion routine of a family task that trapped (or that the pool could not run): the
// whole diagnosis stops with -995 (-504 for a pool failure), and the series is named.
void familyTaskTrap(void*, TaskRecord* task, int32_t code) {
  auto* item = reinterpret_cast<DiagTaskItem*>(task);
  auto& s = *static_cast<DiagSessionState*>(item->task.owner);
  item->trapCode = code;
  const int32_t status = code == kDgsTaskFailed ? kDgsTaskFailed : kDgsTrap;
  item->status = status;
  // Recorded without comparing against the fatal limit, since -504 lies above -900 and would
  // otherwise not stop the run.
  dgRecordAbort(s, status);
  dgSeriesMessage(s, kDgMsgTaskTrap, 1, kDgClassRun);
}

int32_t takeItem(DiagSessionState& s, DiagTaskItem** out) {
  *out = nullptr;
  std::lock_guard<std::mutex> guard(s.taskMutex);
  if (s.freeItems.empty()) {
    // The first growth makes one item more than the families requested, later ones double the
    // stock by at most 16 at a time. With 3 families that is 4 items, then 8 more, then 16 more.
    const size_t grow = s.taskItems.empty()
                            ? static_cast<size_t>(std::max(1, s.summary.familiesRequested + 1))
                            : std::min<size_t>(16, 2 * s.taskItems.size());
    try {
      for (size_t i = 0; i < grow; ++i) {
        // Each item is allocated separately, so its address stays valid when the vector grows; the
        // free list and the thread pool hold plain pointers to it.
        s.taskItems.push_back(std::make_unique<DiagTaskItem>());
        s.freeItems.push_back(s.taskItems.back().get());
      }
    } catch (...) {
      // A growth that ran out of memory partway still serves the request if at least one item
      // reached the free list.
      if (s.freeItems.empty()) return kDgsOutOfMemory;
    }
  }
  *out = s.freeItems.back();
  s.freeItems.pop_back();
  return 0;
}

void returnItems(DiagSessionState& s, const std::vector<DiagTaskItem*>& items) {
  std::lock_guard<std::mutex> guard(s.taskMutex);
  for (DiagTaskItem* item : items) s.freeItems.push_back(item);
}

// Waits for the submitted tasks: with a wait callback in 100 ms slices, calling it after each.
void waitForTasks(DiagSessionState& s) {
  if (s.counter.event == nullptr) return;
  HostEvent* event = s.counter.event;
  for (;;) {
    // Without a callback the wait has no time limit (-1). With one, result 1 means the slice ran
    // out, so the callback is called and the wait resumed; any other nonzero result is recorded as
    // fatal.
    const int64_t limit = s.waitCallback != nullptr ? 100 : -1;
    const int32_t result = rtSignal(nullptr, 1, &event, nullptr, 1, limit);
    if (result == 0) return;
    if (result == 1 && s.waitCallback != nullptr) {
      s.waitCallback->tick(s.waitCallback, &s.object);
      continue;
    }
    dgRecordAbort(s, kDgsFatal);
    return;
  }
}

int32_t runFamilyTasks(DiagSessionState& s) {
  int32_t mask = s.taskMask & ~kDgTaskIdm;
  std::vector<TaskKind> pending;
  for (const TaskKind& k : kTaskOrder)
    if ((mask & k.bit) != 0) pending.push_back(k);
  // The counter is set up last, only when the other conditions hold, and is released inside the
  // parallel branch. If its setup fails, all tasks run inline.
  const bool parallel = s.poolInUse != nullptr && s.summary.familiesRequested > 1 &&
                        pending.size() > 1 &&
                        rtCounterInit(&s.counter, static_cast<int64_t>(pending.size())) == 0;
  std::vector<DiagTaskItem*> used;
  size_t next = 0;
  const auto fill = [&](DiagTaskItem* item, const TaskKind& k, bool counted) {
    item->task.run = familyTask;
    item->task.abort = familyTaskTrap;
    item->task.owner = &s;
    // An inline item gets no counter, because by then the counter was either never set up or
    // already released.
    item->task.counter = counted ? &s.counter : nullptr;
    item->status = 0;
    item->trapCode = 0;
    item->type = k.type;
  };
  if (parallel) {
    int64_t submitted = 0;
    for (; next < pending.size() && dgAbortStatus(s) == 0; ++next) {
      DiagTaskItem* item = nullptr;
      if (takeItem(s, &item) != 0) break;
      used.push_back(item);
      fill(item, pending[next], true);
      // On a refusal the loop breaks before next advances, so the inline loop below starts with
      // this same task and none is lost.
      if (s.poolInUse->submit(s.poolInUse, rtTaskRun, &item->task, 0, 0, s.journal) != 0) {
        used.pop_back();
        returnItems(s, {item});
        break;
      }
      ++submitted;
    }
    // The counter started at the full number of tasks, so those not submitted are taken off. With
    // 5 pending and 3 accepted, 2 are subtracted; otherwise the wait would not end.
    rtCounterSubtract(&s.counter, static_cast<int64_t>(pending.size()) - submitted);
    if (submitted > 0) waitForTasks(s);
    rtCounterRelease(&s.counter);
  }
  // Inline: all of them without a pool, or those the pool did not take.
  for (; next < pending.size() && dgAbortStatus(s) == 0; ++next) {
    DiagTaskItem* item = nullptr;
    if (takeItem(s, &item) != 0) {
      dgRecordAbort(s, kDgsFatal);
      break;
    }
    used.push_back(item);
    fill(item, pending[next], false);
    rtTaskRun(&item->task, nullptr);
  }
  returnItems(s, used);
  // Failures above the fatal limit do not show here; they stay in the family results, and the run
  // still counts as successful.
  return static_cast<int32_t>(dgAbortStatus(s));
}

// Narrows the span to where the inputs have values (events do not narrow it).
int32_t narrowSpan(DiagSessionState& s) {
  DiagPreparedSeries& p = s.series;
  const int64_t reportedLast = s.variable->last;
  // Despite its name, length is the index of the last usable value relative to p.first, not a
  // count. With first 2, last 99 and 5 values held back it is 92, which means 93 values.
  int64_t length = reportedLast - s.settings.back - p.first;
  if (length < 0 || p.a.empty()) return kDgsCancelled;
  length = std::min<int64_t>(length, static_cast<int64_t>(p.a.size()) - 1);
  while (length >= 0 && rtIsMissing(p.a[static_cast<size_t>(length)])) --length;
  if (length < 0) return s.settings.back > 0 ? kDgsTooFewForBack : kDgsNotEnoughData;
  int64_t u = 0;
  if (s.adjustments != nullptr)
    while (u <= length && rtIsMissing(p.a[static_cast<size_t>(u)])) ++u;
  for (const DiagVariableEntry& e : s.inputs) {
    // An input without data or without a present value (first is -1) leaves the span alone. The
    // others intersect it: with p.first 2, an input starting at 6 moves u to 4.
    if (e.variable == nullptr || e.variable->hasData == 0 || e.variable->first < 0) continue;
    u = std::max(u, e.variable->first - p.first);
    length = std::min(length, e.variable->last - p.first);
  }
  if (u == 0 && p.first + length == p.last) return 0;
  const int64_t n = length - u + 1;
  if (n <= 0) return s.settings.back > 0 ? kDgsTooFewForBack : kDgsNotEnoughData;
  // The holdout must leave at least one value to fit. A longer one is dropped with a warning, and
  // the diagnosis goes on without it.
  if (p.holdout >= n) {
    dgSeriesMessage(s, kDgMsgHoldoutTooLong, 2, kDgClassSpan);
    p.holdout = 0;
    s.summary.holdout = 0;
  }
  if (u > 0) {
    // All three series shift by the same u, so that one index keeps meaning the same observation
    // in each. The vectors keep their size, and the freed tail becomes missing.
    for (std::vector<double>* v : {&p.a, &p.b, &p.c}) {
      std::copy(v->begin() + u, v->end(), v->begin());
      std::fill(v->end() - u, v->end(), kRtMissing);
    }
  }
  std::fill(p.a.begin() + n, p.a.end(), kRtMissing);
  p.first += u;
  p.last = p.first + n - 1;
  p.n = n;
  s.summary.first = p.first;
  s.summary.last = p.last;
  if (s.settings.timeIds != nullptr && p.first < s.settings.observationCount) {
    p.timeIds = s.settings.timeIds + p.first;
    p.firstTimeId = *p.timeIds;
  } else {
    p.firstTimeId = static_cast<double>(p.first + 1);
  }
  // Both calls come last, when the first and last index, the number of values, the holdout and the
  // time ids have their final values.
  dgSpanChecks(s);
  dgOutlierLimit(s);
  return 0;
}

int32_t transformStep(DiagSessionState& s) {
  DiagPreparedSeries& p = s.series;
  int32_t status;
  if (s.transformOptions.transformKind == 0) {
    status = dgsTransformTest(nullptr, nullptr, nullptr, &s.transform);
    s.transform = DiagTransform{};
  } else {
    TransformTestSettings settings;
    dgTransformSettings(s, &settings);
    DiagWorkObject work(s);
    if (work.get() == nullptr) return kDgsOutOfMemory;
    status = dgsTransformTest(work.get(), &settings, p.a.data(), &s.transform);
    s.summary.transformStatus = status;
    if (s.settings.tableLevel != 0 && dgTransformRow(s, status, s.transform.code) != 0)
      dgTableNote(s, u"Transform");
  }
  // A transform test that fails above the fatal limit does not stop the diagnosis; its status is
  // kept in the summary only.
  return status <= kDgsFatal ? status : 0;
}

void fillSeries(DiagSessionState& s) {
  DiagPreparedSeries& p = s.series;
  // The first m values are the fitting part. With n 100 and a holdout of 12, indices 0 to 87 of b
  // take c with its gaps filled, while 88 to 99 of both b and c take the values of a, uncleaned
  // and unfilled.
  const int64_t m = p.n - p.holdout;
  if (m > 0) {
    if (dgsHasMissing(p.c.data(), m) != 0) {
      std::copy(p.c.begin(), p.c.begin() + m, p.b.begin());
      dgsFillMissing(p.c.data(), m, 0.9, p.b.data());
    } else {
      std::copy(p.c.begin(), p.c.begin() + m, p.b.begin());
    }
  }
  for (int64_t i = std::max<int64_t>(0, m); i < p.n; ++i) {
    p.c[static_cast<size_t>(i)] = p.a[static_cast<size_t>(i)];
    p.b[static_cast<size_t>(i)] = p.a[static_cast<size_t>(i)];
  }
}

struct SummaryFamily {
  int32_t bit;
  int32_t slot;
};
constexpr SummaryFamily kSummaryOrder[] = {{kDgFamilyIdm, kDgSlotIdm},
                                           {kDgFamilyEsm, kDgSlotEsm},
                                           {kDgFamilyArima, kDgSlotArima},
                                           {kDgFamilyArimax, kDgSlotArimax},
                                           {kDgFamilyUcm, kDgSlotUcm}};

void summarise(DiagSessionState& s) {
  double best = kRtMissing;
  int32_t bestBit = 0, tried = 0, withModel = 0, count = 0;
  for (const SummaryFamily& f : kSummaryOrder) {
    const DiagFamilyResult& r = s.families[static_cast<size_t>(f.slot)];
    if (r.tried) tried |= f.bit;
    if (!r.hasModel) continue;
    withModel |= f.bit;
    ++count;
    // Smaller is better, and the strict comparison lets the earlier family in kSummaryOrder win a
    // tie. A model without a criterion is counted but cannot become the best, so bestFamily can be
    // 0 although models exist.
    if (!rtIsMissing(r.criterion) && (rtIsMissing(best) || best > r.criterion)) {
      best = r.criterion;
      bestBit = f.bit;
    }
  }
  s.summary.bestCriterion = best;
  s.summary.bestFamily = bestBit;
  s.summary.familyBitsTried = tried;
  s.summary.familyBitsWithModel = withModel;
  s.summary.familiesWithModel = count;
}

}  // namespace

int32_t dgDiagnoseBody(DiagSessionState& s) {
  int32_t status = 0;
  const int32_t requested = s.summary.familyBitsRequested;
  if ((requested & kDgFamilyIdm) != 0) {
    status = dgDiagnoseIdm(s);
    if (status < 0) return status;
    // An intermittent demand model ends the diagnosis, even when other families were requested.
    // Without one the others get their turn, unless intermittent demand was the only request.
    if (s.families[kDgSlotIdm].hasModel || requested == kDgFamilyIdm) {
      summarise(s);
      return 0;
    }
  }
  if ((status = narrowSpan(s)) != 0) return status;
  if ((status = transformStep(s)) != 0) return status;
  const int32_t extremes = s.settings.extremeValueOption;
  // The smoothing choice is also made when only the cleaning of extreme values is wanted, and it
  // has to come before dgCleanExtremes. Only a fatal status stops the run here.
  if (extremes == 2 || extremes == 3 || (s.taskMask & kDgTaskEsm) != 0) {
    status = dgEsmPreselect(s, 1);
    if (status <= kDgsFatal) return status;
  }
  if (extremes == 2 || extremes == 3) {
    status = dgCleanExtremes(s);
    if (status <= kDgsFatal) return status;
  } else {
    // fillSeries reads c, so without cleaning c must first receive the narrowed series.
    std::copy(s.series.a.begin(), s.series.a.end(), s.series.c.begin());
  }
  fillSeries(s);
  status = runFamilyTasks(s);
  if (status != 0) return status;
  summarise(s);
  return 0;
}

int32_t dgDiagnose(DiagSession* session) {
  DiagSessionState* s = dgStateOf(session);
  if (s == nullptr) return kDgBadArgument;
  if (dgWordValue(s->diagnosed) != 0) return kDgAlreadyDiagnosed;
  {
    // The lock is held only for the checks and the claim on the busy word, not for the long run;
    // after that the busy word keeps a second diagnosis out.
    DiagLockGuard lock(*s, true);
    if (!lock.ok()) return kDgLockFailed;
    if (!s->prepared) return kDgNotPrepared;
    if (dgWordValue(s->busy) != 0) return kDgRefused;
    // A cancel counts only while the run is busy, so the word is cleared before it starts.
    std::atomic_ref<int64_t>(s->abort.value).store(0, std::memory_order_seq_cst);
    if (rtCompareSwap(&s->busy.value, 0, 1) == 0) return kDgRefused;
  }
  int32_t body = 0;
  const int32_t result = dgRunBody(*s, dgDiagnoseBody, &body);
  // A negative body status leaves the session undiagnosed, so a later call may run again instead
  // of getting kDgAlreadyDiagnosed.
  if (body >= 0) rtCompareSwap(&s->diagnosed.value, 0, 1);
  // The work objects are reset while the session is still marked busy, so no new run can be using
  // them. The completion event is signalled last, so a waiting cancel wakes after the busy word
  // has been lowered.
  dgObjectPoolReset(&s->workObjects);
  rtAtomicAdd(&s->busy.value, -1);
  if (s->settings.completionEvent != nullptr)
    s->settings.completionEvent->signal(s->settings.completionEvent, 0);
  return result;
}
