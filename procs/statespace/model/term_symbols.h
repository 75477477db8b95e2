// The program symbols of an observation term as both run paths' views hold them, what stops the
// reading of their values, and the reading itself through the path's reader
// (frame/program_symbols.h).
#pragma once

#include <cmath>
#include <cstdint>

#include "runtime/missing.h"

namespace ssm {

template <class Symbol>
struct SspTermSymbols {
  Symbol* const* items = nullptr;
  int32_t count = 0;
};

// Why a pass over the terms stopped: a value neither a number nor missing (the symbol that gave
// it), a missing or negative observation variance (the IRREG's name), a model whose records
// disagree.
enum class SspTermFault { kNone, kNotFinite, kBadVariance, kInconsistent };

template <class Symbol>
struct SspTermFailure {
  SspTermFault fault = SspTermFault::kNone;
  Symbol* symbol = nullptr;
  double value = 0.0;
  bool failed() const { return fault != SspTermFault::kNone; }
};

template <class Symbol>
SspTermFailure<Symbol> sspInconsistentTerms() {
  return {SspTermFault::kInconsistent, nullptr, 0.0};
}

// A value read from a symbol that is neither a number nor the missing value.
inline bool sspRefusedValue(double value) { return !rtIsMissing(value) && !std::isfinite(value); }

// The current values of the first `count` symbols into out, a missing one as 0; *anyMissing
// tells whether one was missing. The first refused value stops the reading.
template <class Symbol, class Reader>
SspTermFailure<Symbol> sspTakeTermValues(const SspTermSymbols<Symbol>& symbols, int32_t count,
                                         double* out, Reader valueOf, bool* anyMissing) {
  *anyMissing = false;
  for (int32_t k = 0; k < count; ++k) {
    const double value = *valueOf(symbols.items[k]);
    if (sspRefusedValue(value)) return {SspTermFault::kNotFinite, symbols.items[k], value};
    *anyMissing = *anyMissing || rtIsMissing(value);
    out[k] = rtIsMissing(value) ? 0.0 : value;
  }
  return {};
}

}  // namespace ssm
