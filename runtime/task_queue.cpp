// The task counter, the guarded task runner and the wait on host events. Completions come from
// pool threads at once: the count changes only by atomic add, and only the thread whose
// decrement brings it to 0 signals, so the submitter's wait ends exactly once per batch.
#include "runtime/task_queue.h"

#include <atomic>

#include "runtime/abort_handler.h"
#include "runtime/host_binding.h"
#include "runtime/messages.h"
#include "runtime/trap.h"
#include "tidemark/host/creation_records.h"

namespace {

constexpr int32_t kNoEvent = static_cast<int32_t>(kHostStatusNoMemory);
constexpr int32_t kInvalid = static_cast<int32_t>(kHostStatusInvalid);

// One task has ended. The task record is read before the decrement: once the count reaches 0
// the submitter may free its records, and a thread that did not reach 0 touches nothing after.
void countDown(TaskRecord* task) {
  TaskCounter* counter = task->counter;
  if (counter == nullptr) return;
  if (rtAtomicAdd(&counter->count.value, -1) == 0 && counter->event != nullptr) {
    // The submitter is still blocked on this event, so the counter and its event are alive.
    counter->event->signal(counter->event, 0);
  }
}

}  // namespace

extern "C" int32_t rtCounterInit(TaskCounter* counter, int64_t count) {
  if (counter == nullptr || count < 0) return kInvalid;
  if (counter->event != nullptr) {
    // The counter signals its event once per batch, when the count reaches 0; so the event is
    // re-armed for one signal, whatever the batch's size (armed for more it would never fire).
    counter->event->rearm(counter->event, 1);
  } else {
    HostServices* host = rtHost();
    if (host == nullptr || host->createEvent == nullptr) return kNoEvent;
    const HostEventAttributes record = hostEventAttributes();
    HostEvent* event = host->createEvent(host, &record, nullptr, nullptr);
    if (event == nullptr) return kNoEvent;
    counter->event = event;
  }
  rtTaggedWordInit(&counter->count, count);
  return 0;
}

extern "C" void rtCounterSubtract(TaskCounter* counter, int64_t n) {
  if (counter == nullptr || n <= 0) return;
  if (rtAtomicAdd(&counter->count.value, -n) <= 0 && counter->event != nullptr) {
    counter->event->signal(counter->event, 0);
  }
}

extern "C" void rtCounterRelease(TaskCounter* counter) {
  if (counter == nullptr) return;
  if (counter->event != nullptr) counter->event->release(counter->event);
  counter->event = nullptr;
  std::atomic_ref<int64_t>(counter->count.value).store(0, std::memory_order_seq_cst);
  rtTaggedWordRelease(&counter->count);
}

extern "C" void rtTaskRun(TaskRecord* task, void*) {
  if (task == nullptr) return;
  HostJumpBuffer jump;
  if (rtRunGuarded(rtAbortHandler, jump, [task] { rtTaskComplete(nullptr, task); })) {
    rtTrapStatus();  // lets the host settle the trap; the code is already in the jump buffer
    rtTaskAbort(nullptr, task, static_cast<int32_t>(jump.trapCode), 0);
  }
}

extern "C" void rtTaskComplete(void*, TaskRecord* task) {
  if (task == nullptr) return;
  // A task without a run routine has nothing to do but must still be counted, or its batch's
  // waiter would wait for ever.
  if (task->run != nullptr) task->run(nullptr, task, 0, 0);
  countDown(task);
}

extern "C" void rtTaskAbort(void*, TaskRecord* task, int32_t trapCode, int32_t cancelled) {
  if (task == nullptr) return;
  if (cancelled == 0 && task->abort != nullptr) task->abort(nullptr, task, trapCode);
  countDown(task);
}

extern "C" int32_t rtSignal(void* context, int64_t count, HostEvent** events, void* null,
                            int32_t waitAll, int64_t timeoutMs) {
  HostServices* host = rtHost();
  auto* target = static_cast<HostContext*>(context);
  if (context == nullptr || context == static_cast<void*>(host)) {
    target = nullptr;
    if (host != nullptr) {
      if (host->currentContext != nullptr) target = host->currentContext(host);
      if (target == nullptr && host->defaultContext != nullptr) target = host->defaultContext(host);
    }
  }
  if (target == nullptr || target->wait == nullptr) return kInvalid;
  return target->wait(target, count, events, null, static_cast<uint8_t>(waitAll), timeoutMs);
}

extern "C" int32_t rtCounterWait(TaskCounter* counter) {
  if (counter == nullptr || counter->event == nullptr) return kInvalid;
  return rtSignal(nullptr, 1, &counter->event, nullptr, 1, -1);
}
