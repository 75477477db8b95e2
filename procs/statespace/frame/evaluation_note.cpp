// The notes on a likelihood that cannot be evaluated.
#include "procs/statespace/frame/evaluation_note.h"

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/step_messages.h"

namespace ssm {

// Sends the message only while the context's missingNoteCount is zero and then raises the count,
// so later calls stay silent until something sets it back to zero.
void sspNoteMissingValue(SspContext& context, const std::string& symbol, const std::string& item,
                         int64_t observation) {
  if (context.estimation.missingNoteCount != 0) return;
  // Index 0 is printed as observation 1.
  sspMessage(context.host, sspEvaluationNoteLevel(context), kMsgMissingValue,
             {symbol, item, std::to_string(observation + 1)});
  ++context.estimation.missingNoteCount;
}

}  // namespace ssm
