// The numbered messages the levelization itself issues (sets 174 and 172); their texts are in
// the host's catalogue with the procedure's other sets.
#pragma once

#include <cstdint>

namespace limdep {

inline constexpr int32_t kLevelizeMessageSet = 174;

enum : int32_t {
  kMsgMixedMissingLevels = 85,  // {0}: the multi-member effect's name
};

// Set 174: what a failed threaded levelization gives: 43 to 54 for a worker's trap code
// (the trap number + 1: codes 1 to 9 and 11 to 13), 55 for a worker that failed otherwise, 56
// for a worker out of memory, 66 once for any worker that ended on an error. {0} of 43 to 56 is
// the number of workers.
enum : int32_t {
  kMsgWorkerTrapFirst = 43,
  kMsgWorkerFailed = 55,
  kMsgWorkerNoMemory = 56,
  kMsgWorkerError = 66,
};

// Set 172 (the level lists' set).
enum : int32_t {
  kMsgLevelsTruncated = 14,  // {0}: the CLASS variable's name
};

// Step status after a design the levelization cannot read.
inline constexpr int32_t kLevelizeStatusDesignError = 3000;

}  // namespace limdep
