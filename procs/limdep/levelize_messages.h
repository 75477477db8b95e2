// The numbered messages the levelization itself issues (set 174) and their English texts, with
// {0} standing for the argument; the procedure's catalogue registers these texts.
#pragma once

#include <cstdint>

namespace limdep {

inline constexpr int32_t kLevelizeMessageSet = 174;

enum : int32_t {
  kMsgMixedMissingLevels = 85,  // {0}: the multi-member effect's name
};

// Step status after a design the levelization cannot read.
inline constexpr int32_t kLevelizeStatusDesignError = 3000;

// The English text of a message of set 174 given here, or null.
const char* effLevelizeMessageText(int32_t number);

}  // namespace limdep
