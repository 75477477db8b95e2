// English texts of the level-list messages and the hand-off of a message to the caller's relay.
#include "procs/limdep/level_messages.h"

// The text still holds the placeholder {0}, since nothing is substituted here. A number outside
// the three cases gives null, which a caller has to test for.
const char* effLevelMessageText(int32_t number) {
  switch (number) {
    case kMsgReferenceLevelNotFound:
      return "The reference level given for CLASS variable {0} does not match any of its levels.";
    case kMsgCodingMatrixTooLarge:
      return "CLASS variable {0} has too many levels for the coding matrix of its coding.";
    case kMsgCodingGivesNoColumns:
      return "The coding requested for CLASS variable {0} produces no design columns; choose "
             "another coding.";
    default:
      return nullptr;
  }
}

// Only the number and the argument are handed on, not the English text. A null sink or issue makes
// this a no-op.
void effIssueLevelMessage(const LevelMessageSink* sink, int32_t number, const char* argument,
                          int32_t argumentLength) {
  if (sink != nullptr && sink->issue != nullptr)
    sink->issue(sink->context, kLevelMessageSet, number, argument, argumentLength);
}
