// The services every random stream depends on: the message gate through which the library
// speaks, the seed services (a seed when none was given, a user's double mapped onto a
// generator's seed range), the processor's hardware generator, and method selection by name.
#pragma once

#include <cstdint>

#include "random/stream.h"

// Reports message `identifier` with `level` and the message's arguments to the host's error
// sink, filtered by OSENV.QOR_RNG_SEVERITY and OSENV.QOR_RNG_MESSAGES and counted against
// OSENV.QOR_RNG_NOTE_LIMIT or OSENV.QOR_RNG_ERROR_LIMIT. Gives 0 or the sink's failure status.
int32_t rngIssueMessage(int level, uint32_t identifier, ...);
// Transcodes 8-bit session text into UTF-16 (buffer of `length` units); gives the units written.
int32_t rngWidenText(const char* text, char16_t* buffer, int32_t length);

// A 64-bit seed from vxbug.RNGSEED, the hardware generator or the clock.
uint64_t rngSeedFromClock();
// A 32-bit seed (0 to 2^31 - 2, or vxbug.RNGSEED as it stands) for generators of 32-bit words.
int32_t rngSeedFromClock32();
// The integer seed (as a double) that a user's seed value gives for a generator whose largest
// seed is `largest`; 0 for no seed (missing, not a number, or not positive).
double rngSeedFromDouble(double value, uint64_t largest);

// 1 when the processor offers RDRAND.
int rngCpuHasRdrand();
// One hardware word. The instruction is retried a bounded number of times; when it keeps
// failing the word is 0 and a warning is issued (callers treat 0 as "no hardware value").
uint32_t rngRdrand32();
uint64_t rngRdrand64();
// The retry rule of the two wrappers, on any attempt function (true and a word on success).
inline constexpr int kRngRdrandAttempts = 10;
template <class Word, class Attempt>
bool rngRetryHardware(Attempt attempt, Word* word) {
  for (int i = 0; i < kRngRdrandAttempts; ++i)
    if (attempt(word)) return true;
  *word = 0;
  return false;
}

// Fills `table` with the method named by `name` (8-bit or UTF-16 by flags bit 0x1; length
// negative: zero-terminated), or with the default method. Status 0, kRngStatusUnknownMethod
// or kRngStatusNoHardware (MTHYBRID registered in both cases).
int32_t rngSelectMethod(const void* name, int64_t length, RngMethodTable* table, uint64_t flags);
