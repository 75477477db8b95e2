// Bringing a random stream into use: the initialisations (general, with an explicit seed, for
// the distribution methods), applying seed, stream and key to the generator, and filling an
// array with uniforms.
#pragma once

#include <cstdint>

#include "random/stream.h"

// Prepares a zero-filled stream the way its creators do: state and buffers at its own state
// area, method at its own table.
void rngPrepareStream(RandomStream* stream);

int32_t rngInitStream(RandomStream* stream);
int32_t rngInitStreamWithSeed(uint64_t seed, RandomStream* stream);
int32_t rngInitVariateStream(RandomStream* stream);
int32_t rngApplySeed(RandomStream* stream);
// One uniform when fillOut is null; else fills fillOut[0 .. fillCount - 1] and gives 0.
double rngFillBlock(RandomStream* stream);
