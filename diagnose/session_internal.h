// What the session's files share: the operations the table points at (open, prepare,
// diagnose), the run-status mapping, the lock guard and the session's message identifiers.
#pragma once

#include <cstdint>

#include "diagnose/diag_abi.h"
#include "diagnose/session_state.h"

// Catalogue identifiers of the session's messages (series variable name as the last argument).
enum : uint32_t {
  kDgMsgHoldoutTooLong = 0x85BFC806u,
  kDgMsgRowNotAdded = 0x85BFC807u,   // table text, series
  kDgMsgTestNoValues = 0x85BFC808u,  // series
  kDgMsgNothingLeft = 0x85BFC822u,
  kDgMsgTooFewDates = 0x85BFC823u,
  kDgMsgTooFewForBack = 0x85BFC824u,
  kDgMsgConstantSpan = 0x85BFC825u,
  kDgMsgAllMissing = 0x85BFC826u,
  kDgMsgTaskTrap = 0x85BFC827u,
};

// Message classes of the filter.
enum : int32_t { kDgClassSpan = 8, kDgClassRun = 0x20000000 };

DiagSession* dgOpenSession(ExtensionHeader* extension, const DiagSessionSettings* settings,
                           HostMessageSink* sink, void* context);
int32_t dgPrepare(DiagSession* session);
int32_t dgPrepareBody(DiagSessionState& s);
int32_t dgDiagnose(DiagSession* session);
int32_t dgDiagnoseBody(DiagSessionState& s);
// The status prepare and diagnose return for a body status (issuing its message).
int32_t dgRunStatus(DiagSessionState& s, int32_t bodyStatus);
// Runs prepare's or diagnose's body under a trap frame: a trap gives kDgsTrap and an allocation
// failure kDgsOutOfMemory as the body status, which goes into the summary and *bodyStatus;
// returns the run status for it (dgRunStatus, or kDgTrapped after a trap).
int32_t dgRunBody(DiagSessionState& s, int32_t (*body)(DiagSessionState&), int32_t* bodyStatus);
// Releases the session's own thread pool.
void dgThreadPoolDestroy(std::unique_ptr<DiagThreadPool>& pool);

// Holds the session lock (when the session has one) for the scope: exclusive or shared.
class DiagLockGuard {
 public:
  DiagLockGuard(DiagSessionState& s, bool exclusive) : lock_(s.lock) {
    if (lock_ != nullptr) ok_ = lock_->acquire(lock_, exclusive ? 1 : 0, 1) == 0;
  }
  ~DiagLockGuard() {
    if (lock_ != nullptr && ok_) lock_->unlock(lock_);
  }
  DiagLockGuard(const DiagLockGuard&) = delete;
  DiagLockGuard& operator=(const DiagLockGuard&) = delete;
  bool ok() const { return ok_; }

 private:
  HostLock* lock_;
  bool ok_ = true;
};

inline int64_t dgWordValue(RtTaggedWord& word) {
  return std::atomic_ref<int64_t>(word.value).load(std::memory_order_seq_cst);
}
