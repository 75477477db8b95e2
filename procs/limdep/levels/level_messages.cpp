// The hand-off of a level-list message to the caller's relay.
#include "procs/limdep/levels/level_messages.h"

void effIssueLevelMessage(const LevelMessageSink* sink, int32_t number, const char* argument,
                          int32_t argumentLength) {
  if (sink != nullptr && sink->issue != nullptr)
    sink->issue(sink->context, kLevelMessageSet, number, argument, argumentLength);
}
