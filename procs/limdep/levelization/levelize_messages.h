// The numbered messages the levelization itself issues (sets 174 and 172); their numbers are
// in frame/message_numbers.h, their texts in the host's catalogue with the procedure's other
// sets. Set 174: kEffectMsgMixedMissingLevels ({0}: the multi-member effect's name) and what a
// failed threaded levelization gives: kEffectMsgWorkerTrapFirst + 0 to 11 for a worker's trap code
// (the trap number + 1: codes 1 to 9 and 11 to 13), kEffectMsgWorkerFailed for a worker that
// failed otherwise, kEffectMsgWorkerNoMemory for a worker out of memory, kEffectMsgWorkerError
// once for any worker that ended on an error ({0} of the first three is the number of workers).
// Set 172: kLevelMsgLevelsTruncated ({0}: the CLASS variable's name).
#pragma once

#include <cstdint>

#include "procs/limdep/frame/message_numbers.h"

namespace limdep {

inline constexpr int32_t kLevelizeMessageSet = 174;

// Step status after a design the levelization cannot read.
inline constexpr int32_t kLevelizeStatusDesignError = 3000;

}  // namespace limdep
