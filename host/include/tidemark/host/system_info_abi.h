// What the host's system query (HostServices word 33) writes for the system and processor
// information kinds: the system's page and memory sizes, processor counts and a fast-moving tick
// counter that seeds mix with the clock; and the processor's identification leaves, reached
// through entry 43 of a table of 45 pointers.
#pragma once

#include <cstdint>

#include "tidemark/host/layout_pins.h"

extern "C" {

// Kinds and flags of the query.
enum : int32_t {
  kHostQuerySystemInfo = 8,      // into a HostSystemInfo (200 bytes)
  kHostQueryProcessorInfo = 16,  // into 45 pointers
  kHostQueryTrapStatus = 33,     // the status after a trap, into a 32-bit word
};
inline constexpr uint32_t kHostQuerySystemFlags = 0x10000000u;
inline constexpr uint32_t kHostQueryProcessorFlags = 0x10200000u;
inline constexpr int32_t kHostProcessorTableSize = 45;
inline constexpr int32_t kHostProcessorRecordEntry = 43;

// Kind 8. Counts that the system does not tell are 0.
struct HostSystemInfo {
  int64_t pageSize;              // word 0: bytes of a memory page
  int64_t physicalPages;         // word 1: pages of physical memory
  int64_t availablePages;        // word 2: pages not in use
  int64_t processorsConfigured;  // word 3
  int64_t processorsOnline;      // word 4
  uint64_t clockTicks;           // word 5: the monotonic clock in nanoseconds (seed material)
  int64_t ticksPerSecond;        // word 6: 1e9, the unit of word 5
  int64_t reserved[18];
};

// The record entry 43 of kind 16 points at: the identification leaves of the processor the
// host runs on (CPUID leaves 0 and 1, and 7 for the extended features).
struct HostProcessorInfo {
  int32_t status;              // 0: the fields below hold the processor's answers
  uint32_t highestLeaf;        // leaf 0, EAX
  char vendor[12];             // leaf 0, EBX EDX ECX
  uint32_t logicalProcessors;  // processors online
  char brand[48];              // leaves 0x80000002 to 0x80000004 ("" when absent)
  uint32_t leaf7[3];           // leaf 7 subleaf 0, EBX ECX EDX (0 when absent)
  uint8_t reserved[20];
  uint32_t leaf1[4];  // leaf 1, EAX EBX EDX ECX: bit 6 of byte 119 is ECX bit 30 (RDRAND)
};

}  // extern "C"

TM_PIN_SIZE(HostSystemInfo, 200);
TM_PIN_WORD(HostSystemInfo, clockTicks, 5);
TM_PIN_OFFSET(HostProcessorInfo, leaf1, 104);
TM_PIN_SIZE(HostProcessorInfo, 120);
