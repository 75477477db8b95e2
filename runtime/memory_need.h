// Whether an array of a size that a statement or a data set sets can be held: its bytes, counted
// without overflow, against the memory the process may still take. Every size check before a
// large allocation goes through these, so that a model too large for the machine is refused with
// a message instead of being killed by the system while its arrays are filled.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// The bytes of the product of `factors` (element counts and the element size): INT64_MAX when a
// factor is negative or the product overflows, so that an impossible size never fits.
int64_t rtProductBytes(std::initializer_list<int64_t> factors);

// a + b, INT64_MAX when either is INT64_MAX or the sum overflows.
int64_t rtSumBytes(int64_t a, int64_t b);

// A need of memory and what was free for it.
struct RtMemoryNeed {
  int64_t needed = 0;     // bytes
  int64_t available = 0;  // bytes the process may still take
  bool fits = true;
};

// `needed` bytes against `available` bytes.
RtMemoryNeed rtMemoryNeedAgainst(int64_t needed, int64_t available);
// `needed` bytes against the process's headroom now (rtMemoryHeadroomBytes).
RtMemoryNeed rtMemoryNeed(int64_t needed);

// Bytes as messages show them: "24.0 GB", "35 MB", "12 KB"; a size that overflowed reads
// "more than 9e18 bytes".
std::string rtMemoryText(int64_t bytes);
