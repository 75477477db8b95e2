// The one random stream of a procedure step: made zero-filled through the procedure's memory,
// initialised with the step's seed, and its seed in use and the seed's hash published to the
// session as the macro variables SYSRANDOM and SYSRANEND.
#pragma once

#include <cstdint>

#include "random/stream.h"

// What the stream needs of the procedure's host: zero-filled memory, and the macro-variable
// service (name and value as UTF-16 with lengths, the kind code 0x46 and a trailing 0).
struct ProcedureStreamHost {
  void* (*allocateZeroed)(void* context, uint64_t bytes, uint32_t flags);
  int32_t (*setMacroVariable)(void* context, const char16_t* name, int64_t nameLength,
                              const char16_t* value, int64_t valueLength, int32_t kind,
                              int64_t zero);
  void* context;
};

// A new initialised stream (method by the default rules, seed 0 replaced by a chosen seed), or
// null when memory is exhausted. With a null host the memory comes from calloc (release it
// with free) and nothing is published.
RandomStream* rngCreateProcedureStream(uint64_t seed, const ProcedureStreamHost* host);
