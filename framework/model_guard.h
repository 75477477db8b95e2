// The frames every model operation runs in: the object's lock (exclusive for changes, shared for
// queries), and for prepare, fit and forecast the guarded frame, in which a trap or a host abort
// ends the operation with -16 instead of unwinding the caller; and the wrapper that keeps any
// exception of a table word inside the module.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "framework/model_object.h"
#include "framework/status_trace.h"
#include "runtime/abort_handler.h"
#include "runtime/atomics.h"
#include "runtime/messages.h"
#include "runtime/trap.h"

enum class MoLockMode : int32_t { kShared = 0, kExclusive = 1 };

// Holds the object's lock for a scope. An object without a lock is never refused.
class MoObjectLock {
 public:
  MoObjectLock(ModelPrivateState* state, MoLockMode mode)
      : MoObjectLock(state != nullptr ? state->lock : nullptr, mode) {}
  // Any other lock of the object (an engine's own lock); null is never refused.
  MoObjectLock(HostLock* lock, MoLockMode mode) : lock_(lock) {
    if (lock_ != nullptr) {
      held_ = lock_->acquire(lock_, static_cast<int32_t>(mode), 1) == 0;
      refused_ = !held_;
    }
  }
  ~MoObjectLock() {
    if (held_) lock_->unlock(lock_);
  }
  MoObjectLock(const MoObjectLock&) = delete;
  MoObjectLock& operator=(const MoObjectLock&) = delete;

  bool refused() const { return refused_; }

 private:
  HostLock* lock_;
  bool held_ = false;
  bool refused_ = false;
};

// Clears the messages pending from the last operation: the own journal's, and the counter.
void moClearMessages(ModelObject* object);

// Runs an engine's prepare, fit or forecast. An open result cursor gives -5 (the lock is not
// asked for); a refused lock -2. Otherwise the pending messages are cleared, the run mode is
// stored when one is given (prepare), and `work()` runs under a trap frame pushed with
// armAbortHandler: its status is the result, or -16 when a trap ended it. The frame is popped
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
  const bool trapped = rtRunGuarded(armAbortHandler, jump, [&] {
    // Nothing but a trap may leave the table's operation: any other exception becomes a
    // status here.
    try {
      status = std::forward<Work>(work)();
    } catch (const host::TrapUnwind&) {
      throw;
    } catch (const std::bad_alloc&) {
      status = kMoNoMemory;
    } catch (...) {
      status = kMoNumericalFailure;
    }
  });
  if (trapped) {
    rtTrapStatus();  // read right after the trap, as the host expects; the result is -16
    return moTraceStatus(object, kMoTrapped, kMoSourceObject, __LINE__);
  }
  return status;
}

// Runs an engine's prepare, fit or forecast under its own engine lock (taken exclusively, -2 when
// refused) and then the framework's guarded frame. Every word that takes both locks takes the
// engine lock first, so the two are never waited on in opposite orders.
template <class Work>
int32_t moRunEngineGuarded(HostLock* engineLock, ModelObject* object, const int32_t* runMode,
                           Work&& work) {
  MoObjectLock engine(engineLock, MoLockMode::kExclusive);
  if (engine.refused()) return kMoLockRefused;
  return moRunGuardedOperation(object, runMode, std::forward<Work>(work));
}

// Runs the body of a table word so that no exception leaves the module: out of memory becomes
// -1 and any other failure -9. A trap's unwind passes through to the guarded frame it belongs
// to.
template <class Body>
int32_t moNoThrow(Body&& body) {
  try {
    return body();
  } catch (const host::TrapUnwind&) {
    throw;
  } catch (const std::bad_alloc&) {
    return kMoNoMemory;
  } catch (...) {
    return kMoNumericalFailure;
  }
}
