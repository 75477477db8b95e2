// The floating-point guard around the BLAS calls of the vector kernels: the caller's exception
// flags are saved and the trap flags cleared, the call runs, a raised overflow, division-by-zero
// or invalid flag (in that priority) becomes a host trap, and the caller's flags come back on
// every path.
#pragma once

#include <fenv.h>

#include <cstdint>
#include <type_traits>

#include "runtime/trap.h"
#include "tidemark/host/abi.h"

// Trap codes of the floating-point conditions found after a BLAS call, beside the overflow
// code kTrapFloatOverflow (0xC0000091) of the host interface.
enum : uint32_t {
  kTrapFloatDivideByZero = 0xC000008Eu,
  kTrapFloatInvalid = 0xC0000090u,
};

// The trap code for a set of raised exception flags, or 0 when none of the three is set.
constexpr uint32_t ssnFpTrapCode(int raised) {
  if (raised & FE_OVERFLOW) return kTrapFloatOverflow;
  if (raised & FE_DIVBYZERO) return kTrapFloatDivideByZero;
  if (raised & FE_INVALID) return kTrapFloatInvalid;
  return 0;
}

// The three flags that become traps.
inline constexpr int kSsnTrapFlags = FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID;

// Records the caller's exception flags and clears the three trap flags; the destructor puts
// the caller's flags back, also when a raised trap unwinds through the guard. Hardware
// exceptions stay masked (Linux). Clearing and setting flags rewrite the x87 environment and
// cost several times a short BLAS call, so the common path only reads them: the trap flags
// are cleared only when the caller has one set (and then the whole state is saved and set
// back), and otherwise only the flags that the call added are cleared afterwards.
class FpGuard {
 public:
  FpGuard() : before_(fetestexcept(FE_ALL_EXCEPT)) {
    if (before_ & kSsnTrapFlags) {
      fegetexceptflag(&saved_, FE_ALL_EXCEPT);
      feclearexcept(kSsnTrapFlags);
      cleared_ = true;
    }
  }
  ~FpGuard() {
    if (cleared_) {
      fesetexceptflag(&saved_, FE_ALL_EXCEPT);
      return;
    }
    const int now = afterKnown_ ? after_ : fetestexcept(FE_ALL_EXCEPT);
    if (const int added = now & ~before_) feclearexcept(added);
  }
  FpGuard(const FpGuard&) = delete;
  FpGuard& operator=(const FpGuard&) = delete;

  // Raises the trap for the first of overflow, division by zero and invalid operation that
  // the guarded work set. Returns when no flag is set or every trap frame declined the trap.
  void raiseIfFlagged() {
    after_ = fetestexcept(FE_ALL_EXCEPT);
    const uint32_t code = ssnFpTrapCode(after_);
    if (code == 0) {
      afterKnown_ = true;  // nothing runs between here and the destructor
      return;
    }
    rtRaiseTrap(code);  // declined: the handlers ran, so the destructor reads the flags again
  }

 private:
  int before_;
  int after_ = 0;
  bool afterKnown_ = false;
  bool cleared_ = false;
  fexcept_t saved_{};
};

// Keeps the caller's exception flags across a larger computation, such as a filter pass,
// whose scaled additions run in their checked form (vector_kernels.h) and find their traps from
// finiteness: the flags are read and put back once around the computation instead of around
// each kernel call. It reports nothing itself: the flags that the computation's own arithmetic
// raises (inexact, or an invalid comparison with a missing value) are simply taken away.
class FpFlagScope {
 public:
  FpFlagScope() = default;
  FpFlagScope(const FpFlagScope&) = delete;
  FpFlagScope& operator=(const FpFlagScope&) = delete;

 private:
  FpGuard flags_;  // the guard's save and restore, without its test
};

// Runs `call` inside a guard and gives its result; see FpGuard.
template <class Call>
auto ssnFpGuarded(Call&& call) {
  FpGuard guard;
  if constexpr (std::is_void_v<decltype(call())>) {
    call();
    guard.raiseIfFlagged();
  } else {
    auto result = call();
    guard.raiseIfFlagged();
    return result;
  }
}
