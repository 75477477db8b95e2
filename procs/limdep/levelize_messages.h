// The numbered messages the levelization itself issues (sets 174 and 172) and their English
// texts, with {0} standing for the argument; the procedure's catalogue registers these texts.
#pragma once

#include <cstdint>

namespace limdep {

inline constexpr int32_t kLevelizeMessageSet = 174;

enum : int32_t {
  kMsgMixedMissingLevels = 85,  // {0}: the multi-member effect's name
};

// Set 172 (the level lists' set).
enum : int32_t {
  kMsgLevelsTruncated = 14,  // {0}: the CLASS variable's name
};

// Step status after a design the levelization cannot read.
inline constexpr int32_t kLevelizeStatusDesignError = 3000;

// The English text of a message of set 174 or 172 given here, or null.
const char* effLevelizeMessageText(int32_t set, int32_t number);

}  // namespace limdep
