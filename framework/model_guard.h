// The frames every model operation runs in: the object's lock (exclusive for changes, shared for
// queries), and for prepare, fit and forecast the guarded frame, in which a trap or a host abort
// ends the operation with -16 instead of unwinding the caller; and the wrapper that keeps any
// exception of a table word inside the module.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "framework/model_object.h"
#include "framework/output_names.h"
#include "framework/status_trace.h"
#include "runtime/abort_handler.h"
#include "runtime/atomics.h"
#include "runtime/messages.h"
#include "runtime/table_word.h"
#include "runtime/trap.h"

using MoLockMode = RtLockMode;

// Holds the object's lock for a scope. An object without a lock is never refused.
class MoObjectLock : public RtHeldLock {
 public:
  MoObjectLock(ModelPrivateState* state, MoLockMode mode)
      : RtHeldLock(state != nullptr ? state->lock : nullptr, mode) {}
  // Any other lock of the object (an engine's own lock); null is never refused.
  MoObjectLock(HostLock* lock, MoLockMode mode) : RtHeldLock(lock, mode) {}
};

// What a model operation gives when its body fails instead of returning.
inline constexpr RtWordStatuses kMoWordStatuses{kMoNoMemory, kMoNumericalFailure, kMoTrapped};

// Clears the messages pending from the last operation: the own journal's, and the counter.
void moClearMessages(ModelObject* object);

// Runs an engine's prepare, fit or forecast. An open result cursor gives -5 (the lock is not
// asked for); a refused lock -2. Otherwise the pending messages are cleared, the run mode is
// stored when one is given (prepare), and `work()` runs under a trap frame pushed with
// rtAbortHandler: its status is the result, or -16 when a trap ended it. The frame is popped
// and the lock released on every path; the object stays usable after a trap.
template <class Work>
int32_t moRunGuardedOperation(ModelObject* object, const int32_t* runMode, Work&& work) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr) return kMoBadArgument;
  if (std::atomic_ref<int64_t>(state->busyCount.value).load() > 0) {
    return moTraceStatus(object, kMoBusy, kMoSourceObject, __LINE__);
  }
  MoObjectLock lock(state, MoLockMode::kExclusive);
  if (lock.refused()) return moTraceStatus(object, kMoLockRefused, kMoSourceObject, __LINE__);
  moClearMessages(object);
  if (runMode != nullptr) state->runMode = *runMode;
  int32_t status = 0;
  HostJumpBuffer jump{};
  const bool trapped = rtRunGuarded(rtAbortHandler, jump, [&] {
    // Nothing but a trap may leave the table's operation: any other exception becomes a
    // status here.
    status = rtNoThrow(kMoWordStatuses, std::forward<Work>(work));
  });
  if (trapped) {
    rtTrapStatus();  // read right after the trap, as the host expects; the result is -16
    return moTraceStatus(object, kMoTrapped, kMoSourceObject, __LINE__);
  }
  return status;
}

// Runs an engine's prepare, fit or forecast under its own engine lock (`data` is the engine's
// record, with its `engineLock`, taken exclusively; -2 when refused) and then the framework's
// guarded frame; -3 for an object that is not the engine's (data null). Every word that takes
// both locks takes the engine lock first, so the two are never waited on in opposite orders.
template <class Data, class Work>
int32_t moRunEngineGuarded(Data* data, ModelObject* object, const int32_t* runMode, Work&& work) {
  if (data == nullptr) return kMoBadArgument;
  MoObjectLock engine(data->engineLock, MoLockMode::kExclusive);
  if (engine.refused()) return kMoLockRefused;
  return moRunGuardedOperation(object, runMode, std::forward<Work>(work));
}

// Runs the body of a table word so that no exception leaves the module: out of memory becomes
// -1 and any other failure -9. A trap's unwind passes through to the guarded frame it belongs
// to.
template <class Body>
int32_t moNoThrow(Body&& body) {
  return rtNoThrow(kMoWordStatuses, std::forward<Body>(body));
}

// Runs a table word of an engine's object under the engine's own lock (`data` is the engine's
// record, with its `engineLock`), inside moNoThrow: -3 for an object that is not the engine's
// (data null), -2 when the lock is refused; otherwise what body(*data) gives.
template <class Data, class Body>
int32_t moEngineWord(Data* data, MoLockMode mode, Body&& body) {
  return moNoThrow([&]() -> int32_t {
    if (data == nullptr) return kMoBadArgument;
    MoObjectLock engine(data->engineLock, mode);
    if (engine.refused()) return kMoLockRefused;
    return body(*data);
  });
}

// Hands out an estimate table that an engine builds on first request and keeps in its data
// (`table`): a shared look under the engine lock first, the exclusive lock only to build it.
// `check(data)` gives 0 when the object has what the table is built from, else the (traced)
// status to refuse with; `build(data)` builds the table (0 or a status). -3 for a null out.
template <class Data, class Check, class Build>
int32_t moBuiltOnce(Data* data, MoEstimateTable Data::*table, MoEstimateTable* out, Check check,
                    Build build) {
  constexpr int32_t kToBuild = 1;
  const int32_t found = moEngineWord(data, MoLockMode::kShared, [&](Data& d) -> int32_t {
    if (out == nullptr) return kMoBadArgument;
    if (const int32_t status = check(d); status != 0) return status;
    if ((d.*table).rows == nullptr) return kToBuild;
    *out = d.*table;
    return 0;
  });
  if (found != kToBuild) return found;
  return moEngineWord(data, MoLockMode::kExclusive, [&](Data& d) -> int32_t {
    if (const int32_t status = check(d); status != 0) return status;
    if ((d.*table).rows == nullptr) {
      if (const int32_t status = build(d); status != 0) return status;
    }
    *out = d.*table;
    return 0;
  });
}
