// The frame every operation-table word of a module runs in: no exception but a trap's unwind
// leaves the word (out of memory and any other failure become the caller's statuses), the
// object's host lock held for the word, the busy mark that refuses a second long word and is
// cleared on every path, and the trap frame of a guarded word.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "runtime/abort_handler.h"
#include "runtime/trap.h"
#include "tidemark/host/abi.h"

// The statuses a module's words give when their body fails instead of returning: out of
// memory, any other exception, and a trap that unwound to the word's own frame.
struct RtWordStatuses {
  int32_t noMemory;
  int32_t failure;
  int32_t trapped;
};

// Runs `body()` (which gives the word's result) so that no exception leaves it: out of memory
// gives `noMemory`, any other exception `failure`. A trap's unwind passes on to the frame it
// is aimed at, which may belong to the caller.
template <class Result, class Body>
Result rtNoThrowOr(Result noMemory, Result failure, Body&& body) {
  try {
    return std::forward<Body>(body)();
  } catch (const host::TrapUnwind&) {
    throw;
  } catch (const std::bad_alloc&) {
    return noMemory;
  } catch (...) {
    return failure;
  }
}

// rtNoThrowOr for a word that gives a status.
template <class Body>
int32_t rtNoThrow(const RtWordStatuses& statuses, Body&& body) {
  return rtNoThrowOr<int32_t>(statuses.noMemory, statuses.failure, std::forward<Body>(body));
}

// Runs `body()` under a trap frame pushed with rtAbortHandler and inside rtNoThrow: its status,
// or `statuses.trapped` after `onTrap()` when a trap ended it. The frame is popped on every path.
template <class Body, class OnTrap>
int32_t rtGuardedWord(const RtWordStatuses& statuses, Body&& body, OnTrap&& onTrap) {
  int32_t status = 0;
  HostJumpBuffer jump{};
  if (rtRunGuarded(rtAbortHandler, jump,
                   [&] { status = rtNoThrow(statuses, std::forward<Body>(body)); })) {
    std::forward<OnTrap>(onTrap)();
    return statuses.trapped;
  }
  return status;
}

template <class Body>
int32_t rtGuardedWord(const RtWordStatuses& statuses, Body&& body) {
  return rtGuardedWord(statuses, std::forward<Body>(body), [] {});
}

// The table entry of a word written as a plain function: `rtNoThrowWord<fn, statuses>` has
// fn's type and runs fn inside rtNoThrow. A word that gives a pointer gives null when it fails;
// a word that gives nothing ends quietly.
template <auto Word, const RtWordStatuses& Statuses>
struct RtNoThrowWord;
template <class Result, class... Args, Result (*Word)(Args...), const RtWordStatuses& Statuses>
struct RtNoThrowWord<Word, Statuses> {
  static Result call(Args... args) {
    auto body = [&]() -> Result { return Word(args...); };
    if constexpr (std::is_void_v<Result>) {
      rtNoThrowOr<int32_t>(0, 0, [&] {
        body();
        return 0;
      });
    } else if constexpr (std::is_pointer_v<Result>) {
      return rtNoThrowOr<Result>(nullptr, nullptr, body);
    } else {
      return rtNoThrowOr<Result>(Statuses.noMemory, Statuses.failure, body);
    }
  }
};
template <auto Word, const RtWordStatuses& Statuses>
inline constexpr auto rtNoThrowWord = &RtNoThrowWord<Word, Statuses>::call;

enum class RtLockMode : int32_t { kShared = 0, kExclusive = 1 };

// Holds an object's host lock for a scope. An object without a lock (null) is never refused.
class RtHeldLock {
 public:
  RtHeldLock(HostLock* lock, RtLockMode mode) : lock_(lock) {
    if (lock_ != nullptr) {
      held_ = lock_->acquire(lock_, static_cast<int32_t>(mode), 1) == 0;
      refused_ = !held_;
    }
  }
  ~RtHeldLock() {
    if (held_) lock_->unlock(lock_);
  }
  RtHeldLock(const RtHeldLock&) = delete;
  RtHeldLock& operator=(const RtHeldLock&) = delete;

  bool refused() const { return refused_; }

 private:
  HostLock* lock_;
  bool held_ = false;
  bool refused_ = false;
};

// The busy mark of an object whose long word (a run) admits one caller at a time: `enter`
// takes an idle word and gives false when it is busy; the mark is cleared when the scope ends,
// by return or by exception, so a failed run never leaves the object busy.
class RtBusyMark {
 public:
  RtBusyMark() = default;
  ~RtBusyMark() {
    if (word_ != nullptr) word_->store(0);
  }
  RtBusyMark(const RtBusyMark&) = delete;
  RtBusyMark& operator=(const RtBusyMark&) = delete;

  bool enter(std::atomic<int32_t>& word) {
    int32_t idle = 0;
    if (!word.compare_exchange_strong(idle, 1)) return false;
    word_ = &word;
    return true;
  }

 private:
  std::atomic<int32_t>* word_ = nullptr;
};
