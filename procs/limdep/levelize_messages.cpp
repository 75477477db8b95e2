// English texts of the levelization's own messages of set 174.
#include "procs/limdep/levelize_messages.h"

#include "procs/limdep/level_messages.h"

namespace limdep {

// Chooses a text by set and number, testing the level lists' single message before turning away
// other foreign sets; a pair without a text here gives null, which the caller must handle.
const char* effLevelizeMessageText(int32_t set, int32_t number) {
  if (set == kLevelMessageSet && number == kMsgLevelsTruncated)
    return "The values of CLASS variable {0} are longer than its level width and are cut to it.";
  if (set != kLevelizeMessageSet) return nullptr;
  switch (number) {
    case kMsgMixedMissingLevels:
      return "The members of the multi-member effect {0} must either all treat missing values "
             "as a level or none of them.";
    default:
      return nullptr;
  }
}

}  // namespace limdep
