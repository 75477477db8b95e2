// Full-barrier atomic operations on aligned 64-bit words (reference counts, busy counts and
// one-time set-ups), the tagged atomic word that records keep, and rtMinInt.
// The words live in plain records shared across modules, hence std::atomic_ref over int64_t.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "tidemark/host/layout_pins.h"

// Atomically replaces *word by desired when it holds expected: 1 when it did, else 0.
// A null word gives 0.
inline int32_t rtCompareSwap(int64_t* word, int64_t expected, int64_t desired) {
  if (word == nullptr) return 0;
  return std::atomic_ref<int64_t>(*word).compare_exchange_strong(expected, desired,
                                                                 std::memory_order_seq_cst)
             ? 1
             : 0;
}

// Atomically adds amount (a negative amount subtracts) and gives the new value; like the
// word itself, the sum wraps at 64 bits.
// A null word is left alone and gives 0.
inline int64_t rtAtomicAdd(int64_t* word, int64_t amount) {
  if (word == nullptr) return 0;
  const int64_t old = std::atomic_ref<int64_t>(*word).fetch_add(amount, std::memory_order_seq_cst);
  // The atomic add wraps at 64 bits; the result is formed the same way (no signed overflow).
  return static_cast<int64_t>(static_cast<uint64_t>(old) + static_cast<uint64_t>(amount));
}

// The smaller of two 32-bit numbers.
constexpr int32_t rtMinInt(int32_t a, int32_t b) { return a < b ? a : b; }

// Tag that a tagged word holds while it is in use.
inline constexpr int64_t kRtTagInUse = 3157;

// A 64-bit word changed only by rtAtomicAdd and rtCompareSwap, followed by a tag word that
// holds kRtTagInUse from set-up until release. Records embed it at a fixed place.
struct RtTaggedWord {
  alignas(8) int64_t value;
  int64_t tag;
};
TM_PIN_SIZE(RtTaggedWord, 16);
TM_PIN_OFFSET(RtTaggedWord, tag, 8);

// Sets the word up: the initial value and the in-use tag together. Null words are ignored
// by the three helpers (a null word is never in use).
inline void rtTaggedWordInit(RtTaggedWord* word, int64_t initial) {
  if (word == nullptr) return;
  std::atomic_ref<int64_t>(word->value).store(initial, std::memory_order_seq_cst);
  std::atomic_ref<int64_t>(word->tag).store(kRtTagInUse, std::memory_order_seq_cst);
}

// Releases the word: its tag is cleared (the value is left as the last user saw it).
inline void rtTaggedWordRelease(RtTaggedWord* word) {
  if (word == nullptr) return;
  std::atomic_ref<int64_t>(word->tag).store(0, std::memory_order_seq_cst);
}

// True while the word is set up and not released.
inline bool rtTaggedWordInUse(const RtTaggedWord* word) {
  if (word == nullptr) return false;
  // atomic_ref needs a non-const object; loading does not change it.
  return std::atomic_ref<int64_t>(const_cast<int64_t&>(word->tag))
             .load(std::memory_order_seq_cst) == kRtTagInUse;
}
