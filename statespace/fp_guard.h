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

namespace ssn_detail {

#if defined(__x86_64__)
// The flags as the two units hold them. On x86-64 the double arithmetic runs in the SSE unit,
// whose flags are in MXCSR (the same bits as FE_*), while fenv.h's calls also read or rewrite the
// x87 unit's: clearing or setting a flag there stores and reloads the whole x87 environment,
// many times the cost of a short kernel. A flag that the x87 unit does not hold is cleared or
// set in MXCSR alone, which leaves what fetestexcept reads (the union of the two) as
// feclearexcept and fesetexceptflag would.
inline int x87Flags() {
  unsigned short status = 0;
  __asm__ volatile("fnstsw %0" : "=m"(status));
  return status & FE_ALL_EXCEPT;
}
inline unsigned readMxcsr() {
  unsigned csr = 0;
  __asm__ volatile("stmxcsr %0" : "=m"(csr));
  return csr;
}
inline void writeMxcsr(unsigned csr) { __asm__ volatile("ldmxcsr %0" : : "m"(csr)); }
// Clears `flags` (of FE_ALL_EXCEPT) as feclearexcept does.
inline void clearFlags(int flags) {
  if ((x87Flags() & flags) != 0) {
    feclearexcept(flags);
    return;
  }
  writeMxcsr(readMxcsr() & ~static_cast<unsigned>(flags));
}
constexpr bool kUnitFlags = true;
#else
inline int x87Flags() { return 0; }
inline unsigned readMxcsr() { return 0; }
inline void writeMxcsr(unsigned) {}
inline void clearFlags(int flags) { feclearexcept(flags); }
constexpr bool kUnitFlags = false;
#endif

}  // namespace ssn_detail

// Records the caller's exception flags and clears the three trap flags; the destructor puts
// the caller's flags back, also when a raised trap unwinds through the guard. Hardware
// exceptions stay masked (Linux). Clearing and setting flags through fenv.h rewrite the x87
// environment and cost several times a short BLAS call, so the common path only reads them:
// the trap flags are cleared only when the caller has one set, and otherwise only the flags
// that the call added are cleared afterwards. A caller's trap flag is common (a comparison
// with a missing value raises the invalid flag and nothing clears it), so when only the SSE
// unit holds the caller's flags they are cleared and set back in MXCSR alone.
class FpGuard {
 public:
  FpGuard() : before_(fetestexcept(FE_ALL_EXCEPT)) {
    if (before_ & kSsnTrapFlags) {
      if (ssn_detail::kUnitFlags && (ssn_detail::x87Flags() & kSsnTrapFlags) == 0) {
        csr_ = ssn_detail::readMxcsr();
        ssn_detail::writeMxcsr(csr_ & ~static_cast<unsigned>(kSsnTrapFlags));
        mode_ = Mode::kClearedInMxcsr;
        return;
      }
      fegetexceptflag(&saved_, FE_ALL_EXCEPT);
      feclearexcept(kSsnTrapFlags);
      mode_ = Mode::kCleared;
    }
  }
  ~FpGuard() {
    if (mode_ == Mode::kClearedInMxcsr) {
      // The caller's trap flags were in MXCSR alone: what the guarded work raised in the x87
      // unit is cleared there, and MXCSR gets the caller's flags back.
      if (const int x87Added = ssn_detail::x87Flags() & ~before_) feclearexcept(x87Added);
      const auto all = static_cast<unsigned>(FE_ALL_EXCEPT);
      ssn_detail::writeMxcsr((ssn_detail::readMxcsr() & ~all) | (csr_ & all));
      return;
    }
    if (mode_ == Mode::kCleared) {
      fesetexceptflag(&saved_, FE_ALL_EXCEPT);
      return;
    }
    const int now = afterKnown_ ? after_ : fetestexcept(FE_ALL_EXCEPT);
    if (const int added = now & ~before_) ssn_detail::clearFlags(added);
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
  enum class Mode : uint8_t { kReadOnly, kCleared, kClearedInMxcsr };
  int before_;
  int after_ = 0;
  bool afterKnown_ = false;
  Mode mode_ = Mode::kReadOnly;
  unsigned csr_ = 0;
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
