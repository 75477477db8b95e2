// The numbered messages of the level lists and codings (message set 172; their numbers are the
// kLevelMsg names of frame/message_numbers.h); their texts are in the host's message catalogue,
// with {0} standing for the argument (the CLASS variable's name).
#pragma once

#include <cstdint>

#include "procs/limdep/frame/message_numbers.h"

inline constexpr int32_t kLevelMessageSet = 172;

// Step statuses the level lists end with.
enum : int32_t {
  kLevelStatusResourceFailure = 1012,
  kLevelStatusNoMemory = 1016,
  kLevelStatusDesignError = 3000,
};

// Hands a numbered message with one text argument to the procedure's message relay.
struct LevelMessageSink {
  void* context;
  void (*issue)(void* context, int32_t set, int32_t number, const char* argument,
                int32_t argumentLength);
};

void effIssueLevelMessage(const LevelMessageSink* sink, int32_t number, const char* argument,
                          int32_t argumentLength);
