// The numbered messages the levelization itself issues (sets 174 and 172); their texts are in
// the host's catalogue with the procedure's other sets.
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

}  // namespace limdep
