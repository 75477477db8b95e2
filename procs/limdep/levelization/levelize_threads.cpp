// Thread settings of the levelization and the worker threads that serve its buffers: each
// worker waits for its work object or its stop object, serves its buffer under a trap frame of
// its own, then clears the buffer and its work object and waits again.
#include "procs/limdep/levelization/levelize_threads.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>

#include "procs/limdep/frame/host_thunks.h"
#include "runtime/messages.h"
#include "runtime/trap.h"

namespace limdep {

namespace {

// Gives three outcomes: -1 when no number can be had (no routine, a failed read, or a NaN), else 1
// or 0. A NaN needs its own test because it compares unequal to 0 and would otherwise count as 1.
int32_t answer(const LevelizeSettings& settings, std::string_view name) {
  double value = 0;
  if (settings.macroVariable == nullptr ||
      !settings.macroVariable(settings.context, name, &value) || std::isnan(value))
    return -1;
  return value != 0 ? 1 : 0;
}

bool option(const LevelizeSettings& settings, std::string_view name, double* value) {
  return settings.systemOption != nullptr && settings.systemOption(settings.context, name, value) &&
         !std::isnan(*value);
}

}  // namespace

int32_t ldvTestThreadVariable(const LevelizeSettings& settings, std::string_view suffix) {
  constexpr std::string_view kName = "_testthread";
  int32_t result = answer(settings, kName);
  // An unset name gives -1, which sorts below 0 and 1, so std::max lets it never hide a name that
  // is set: -1 and 0 give 0. The joined name is a temporary that lives only until this statement
  // ends.
  if (!suffix.empty()) result = std::max(result, answer(settings, std::string(kName) += suffix));
  return result;
}

int32_t ldvReadThreadOptions(const LevelizeSettings& settings, uint8_t* threadsEnabled,
                             int32_t* processorCount) {
  *threadsEnabled = 0;
  *processorCount = 0;
  double threads = 0;
  double count = 0;
  if (!option(settings, "THREADS", &threads)) return kThreadOptionUnreadable;
  // Neither output is written until both reads succeed, so a failure here also leaves
  // *threadsEnabled at 0, even when THREADS was read as on.
  if (!option(settings, "CPUCOUNT", &count)) return kCpuCountOptionUnreadable;
  *threadsEnabled = threads != 0 ? 1 : 0;
  *processorCount = static_cast<int32_t>(std::clamp(std::trunc(count), -1e9, 1e9));
  return kThreadOptionsRead;
}

const char* effThreadOptionProblem(int32_t status) {
  switch (status) {
    case kThreadOptionUnreadable:
      return "problem with global threads option";
    case kCpuCountOptionUnreadable:
      return "problem with global cpucount option";
    default:
      return nullptr;
  }
}

int32_t effLevelizeWorkerCount(const LevelizeSettings& settings, int32_t* workers) {
  uint8_t threads = 0;
  int32_t count = 0;
  *workers = 0;
  const int32_t status = ldvReadThreadOptions(settings, &threads, &count);
  // CPUCOUNT 4 gives 8 workers, while 0.5 was truncated to 0 and gives none. The reader clamps the
  // count to 1e9, so doubling reaches at most 2000000000 and still fits int32_t.
  if (status == kThreadOptionsRead && threads != 0 && count > 0) *workers = 2 * count;
  return status;
}

int64_t effLevelRecordsPerBuffer(const LevelBufferSizing& sizing) {
  constexpr int64_t kFewest = 20;
  if (sizing.workers <= 0 || sizing.recordBytes <= 0) return kFewest;
  const int64_t n = sizing.observations;
  // With 4 workers, 10000 observations give a share of 10000 / 8 = 1250, and 200000 give 200000 /
  // 16 = 12500.
  const int64_t share = n < 1         ? 1000
                        : n >= 200000 ? n / (4 * int64_t{sizing.workers})
                                      : n / (2 * int64_t{sizing.workers});
  // All buffers together: at most a fifth of the budget (the word can be large: no overflow).
  const int64_t budget =
      std::min<int64_t>(std::max<int64_t>(sizing.budgetWord, 0), INT64_MAX / 256) * 256;
  const int64_t allRecords = sizing.workers * sizing.recordBytes;
  const int64_t fit = budget / 5 / allRecords;
  // The floor is applied last and so outranks the budget. With word 1000, 4 workers and 5000-byte
  // records, fit is 256000 / 5 / 20000 = 2, yet the result is 20.
  return std::max(kFewest, std::min(share, fit));
}

int64_t effCombinationRecordsPerBuffer(const LevelBufferSizing& sizing, int64_t levelRecords) {
  if (sizing.workers <= 0 || sizing.recordBytes <= 0) return std::max<int64_t>(levelRecords, 1);
  const int64_t budget =
      std::min<int64_t>(std::max<int64_t>(sizing.budgetWord, 0), INT64_MAX / 102) * 102;
  const int64_t allRecords = sizing.workers * sizing.recordBytes;
  // 102 bytes per word is about twice the level collection's fifth (51.2), so for the same sizing
  // the cut bites only where the floor of 20 had raised levelRecords. Word 1000, 4 workers and
  // 5000-byte records give 102000 / 20000 = 5 instead of 20.
  const int64_t fit = budget / allRecords;
  return std::max<int64_t>(1, std::min(levelRecords, fit));
}

int32_t effWorkerTrapMessage(uint32_t trapCode) {
  // Codes 1 to 9 and 11 to 13 take the twelve numbers from kEffectMsgWorkerTrapFirst in order.
  const int32_t code = static_cast<int32_t>(trapCode);
  if (trapCode >= 1 && trapCode <= 9) return kEffectMsgWorkerTrapFirst + code - 1;
  // Code 10 has no message of its own, so the offset drops by one more to keep the numbers dense:
  // code 9 gives first + 8 and code 11 gives first + 9. Code 10, 0 and anything above 13 get the
  // general failure message.
  if (trapCode >= 11 && trapCode <= 13) return kEffectMsgWorkerTrapFirst + code - 2;
  return kEffectMsgWorkerFailed;
}

namespace {

// Without automatic reset a signalled work object stays signalled while the worker serves, which
// is how the reading thread sees it as busy. The result can be null; effStartLevelThreads checks
// for that.
HostWaitObject* makeWaitObject(HostServices* host) {
  const uint8_t record[32] = {};  // clear, automatic reset off
  return hostCreateEvent(host, record);
}

// Takes the pointer by reference and nulls it, so an object that was never made, or was already
// released, is passed over.
void releaseWaitObject(HostWaitObject*& object) {
  if (object != nullptr) object->release(object);
  object = nullptr;
}

// The first failure seen while the workers run; a worker out of memory is told apart from
// any other failure.
void noteFailure(LevelThreadSet* set, int32_t status) {
  if (set->failed != 0) return;
  set->failed = 1;
  // An ended worker counts as failed even if its status reads 0, so a zero is replaced and
  // failureStatus is nonzero whenever failed is set.
  set->failureStatus = status != 0 ? status : static_cast<int32_t>(kHostStatusInvalid);
  set->failureMessage = set->failureStatus == kLevelWorkerUnformattable ? 0
                        : static_cast<uint32_t>(set->failureStatus) == kHostStatusNoMemory
                            ? kEffectMsgWorkerNoMemory
                            : kEffectMsgWorkerFailed;
}

void raiseStatus(const LevelThreadReport& report) {
  // The maximum keeps a more serious status that is already there.
  if (report.status != nullptr)
    *report.status = std::max(*report.status, static_cast<int32_t>(kLevelStatusResourceFailure));
}

void issue(const LevelThreadReport& report, int32_t number, const std::string& argument) {
  if (report.messages != nullptr && report.messages->issue != nullptr)
    report.messages->issue(report.messages->context, kLevelizeMessageSet, number,
                           argument.empty() ? nullptr : argument.c_str(),
                           static_cast<int32_t>(argument.size()));
}

// One buffer under the worker's own trap frame; a trap or an allocation failure ends the worker.
int32_t serveGuarded(LevelWorker* worker) {
  int32_t status = 0;
  HostJumpBuffer jump{};
  const bool trapped = rtRunGuarded(effWorkerTrapHandler, jump, [&] {
    try {
      status = worker->serve(worker);
    } catch (const std::bad_alloc&) {
      // Turned into a status so that noteFailure can choose the out-of-memory message.
      status = static_cast<int32_t>(kHostStatusNoMemory);
    }
  });
  if (!trapped) return status;
  rtTrapStatus();  // read right after the trap, as the host expects
  // Stored without a lock: effReleaseLevelThreads reads it only after joining the thread.
  worker->trapCode = jump.trapCode;
  return static_cast<int32_t>(kHostStatusInvalid);
}

int32_t levelWorkerMain(void* argument) {
  auto* worker = static_cast<LevelWorker*>(argument);
  HostContext* context = worker->host->currentContext(worker->host);
  if (context == nullptr) return static_cast<int32_t>(kHostStatusInvalid);
  // The order fixes the meaning of the wait's result below: 0 is work, 1 is stop.
  HostWaitObject* const objects[2] = {worker->work, worker->stop};
  for (;;) {
    const int64_t which = hostWaitEvents(context, 2, objects, -1);
    if (which == 1) return 0;
    if (which != 0) return static_cast<int32_t>(kHostStatusInvalid);
    // Leaves the work object signalled, so a failed worker never looks idle; it is recognised by
    // its ended object instead.
    if (const int32_t status = serveGuarded(worker); status != 0) return status;
    // The buffer goes back to the reading thread only once it is cleared.
    worker->buffer.recordCount = 0;
    // clear() keeps the vector's capacity, so the next fill can reuse the memory.
    worker->buffer.bytes.clear();
    worker->work->reset(worker->work);
  }
}

// Whether the worker's thread ended (on a failure: it never ends otherwise before its stop).
bool workerEnded(LevelThreadSet* set, LevelWorker* worker) {
  int32_t status = 0;
  if (worker->ended->test(worker->ended, &status) == 0) return false;
  noteFailure(set, status);
  return true;
}

}  // namespace

int32_t effWorkerTrapHandler(HostContext* context, HostTrapFrame* frame, uint32_t code,
                             int64_t word) {
  // Adding 1 keeps 0 free to mean that no trap was taken. serveGuarded copies this value into the
  // worker after the unwind.
  frame->jumpBuffer->trapCode = code + 1;
  context->unwindToFrame(context, frame, code + 1, word);
  return kTrapHandlerTaken;
}

int32_t effStartLevelThreads(LevelThreadSet* set, HostServices* host, int32_t count,
                             LevelBufferRoutine serve, void* job,
                             const std::vector<void*>& states) {
  set->host = host;
  set->failed = 0;
  set->failureStatus = 0;
  set->failureMessage = 0;
  if (host == nullptr || count <= 0 || host->createWaitObject == nullptr ||
      host->startThread == nullptr || host->currentContext == nullptr)
    return 0;
  for (int32_t i = 0; i < count; ++i) {
    auto worker = std::make_unique<LevelWorker>();
    worker->index = i;
    worker->host = host;
    worker->serve = serve;
    worker->job = job;
    worker->state =
        static_cast<size_t>(i) < states.size() ? states[static_cast<size_t>(i)] : nullptr;
    worker->work = makeWaitObject(host);
    worker->stop = makeWaitObject(host);
    worker->ended = makeWaitObject(host);
    LevelWorker* raw = worker.get();
    // Added before the checks, so that a half-built worker is also released on failure. The
    // unique_ptr keeps its address fixed while the vector grows, which matters because the thread
    // holds the raw pointer.
    set->workers.push_back(std::move(worker));
    if (raw->work == nullptr || raw->stop == nullptr || raw->ended == nullptr) break;
    const HostThreadStart start{levelWorkerMain, raw, raw->ended, 0x80000000u, 0};
    raw->thread = hostStartThread(host, &start);
    if (raw->thread == nullptr) break;
  }
  set->started = 1;
  // The loop stops at the first failure, so testing the last worker covers them all: if the third
  // of 3 threads fails to start, the size is 3 but its thread is null. The size test presumes that
  // the set held no workers on entry.
  if (static_cast<int32_t>(set->workers.size()) == count && set->workers.back()->thread != nullptr)
    return 1;
  effReleaseLevelThreads(set);
  return 0;
}

LevelWorker* effIdleLevelWorker(LevelThreadSet* set) {
  for (;;) {
    for (const std::unique_ptr<LevelWorker>& worker : set->workers) {
      // Must be tested as well as the work object: a failed worker's work object stays signalled,
      // and without this test the loop could spin forever. The set needs at least one worker, or
      // the loop never ends.
      if (workerEnded(set, worker.get())) return nullptr;
      if (worker->work->test(worker->work, nullptr) == 0) return worker.get();
    }
    hostYield(set->host);
  }
}

void effHandLevelBuffer(LevelWorker* worker) { worker->work->signal(worker->work, 0); }

// Visiting the workers one after another is enough, because a worker found idle stays idle until
// the caller hands it another buffer.
int32_t effWaitLevelWorkers(LevelThreadSet* set) {
  for (const std::unique_ptr<LevelWorker>& worker : set->workers)
    for (;;) {
      if (workerEnded(set, worker.get())) return 0;
      if (worker->work->test(worker->work, nullptr) == 0) break;
      hostYield(set->host);
    }
  return set->failed == 0 ? 1 : 0;
}

void effReleaseLevelThreads(LevelThreadSet* set) {
  bool errorReported = false;
  for (const std::unique_ptr<LevelWorker>& worker : set->workers) {
    if (worker->thread != nullptr) {
      worker->thread->requestEnd(worker->thread);
      // Must come before the joining release, since an idle worker wakes only for work or stop.
      worker->stop->signal(worker->stop, 0);
      worker->thread->release(worker->thread);  // joins
      worker->thread = nullptr;
      // Joined: its trap code is ours to read. A trap names the failure the reading thread
      // found more closely.
      if (set->failureMessage > 1 && worker->trapCode != 0)
        set->failureMessage = effWorkerTrapMessage(worker->trapCode);
      // Tested again after the join, which also catches a worker that failed after the reading
      // thread last looked. A normal stop returns 0 and is not reported.
      int32_t status = 0;
      if (worker->ended->test(worker->ended, &status) != 0 && status != 0 &&
          status != kLevelWorkerUnformattable && !errorReported) {
        errorReported = true;
        issue(set->report, kEffectMsgWorkerError, std::string());
        raiseStatus(set->report);
      }
    }
    // Outside the thread test, so the objects of a worker whose thread never started are released
    // too.
    releaseWaitObject(worker->work);
    releaseWaitObject(worker->stop);
    releaseWaitObject(worker->ended);
  }
  // A message of 0, meaning no failure or an unformattable value, stays below this bound and is
  // not issued.
  if (set->failureMessage >= kEffectMsgWorkerTrapFirst) {
    issue(set->report, set->failureMessage, std::to_string(set->workers.size()));
    raiseStatus(set->report);
  }
  // Comes after the message above, which needs the worker count. Pointers obtained from
  // effIdleLevelWorker are invalid from here on.
  set->workers.clear();
  set->started = 0;
}

}  // namespace limdep
