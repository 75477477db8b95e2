// The procedure's messages: their texts come from the host's catalogue of the procedure's message
// group (through the host's message service), with {0}, {1} standing for the arguments.
#include "procs/common/message_text.h"
#include "procs/common/output_protocol.h"
#include "procs/common/proc_runtime.h"
#include "procs/common/procedure_frame.h"
#include "procs/ucm/ucm_context.h"

namespace ucm {

const char* ucpCatalogueText(int32_t group, int32_t number) {
  return group == kUcpMessageGroup ? hostGetMessage(group, number) : nullptr;
}

std::string ucpMessageText(int32_t number, const std::vector<std::string>& arguments) {
  const char* format = ucpCatalogueText(kUcpMessageGroup, number);
  return procs::substituteArguments(format != nullptr ? format : "message {0}", arguments);
}

void ucpMessage(UcpContext& context, int32_t level, int32_t number,
                const std::vector<std::string>& arguments, int32_t line, int32_t column) {
  // The text comes through the step's message cache (a copy in its arena), as every message
  // of the step does; "????" stands for a text the catalogue does not have.
  const char* cached =
      context.runtime != nullptr
          ? static_cast<const char*>(procs::zmsgsav(*context.runtime, kUcpMessageGroup, number))
          : nullptr;
  const std::string text =
      cached != nullptr ? procs::substituteArguments(cached, arguments) : ucpMessageText(number, arguments);
  if (context.host != nullptr && context.host->log != nullptr)
    context.host->log(context.host, level, line, column, text.c_str());
}

void ucpEndStep(UcpContext& context, int32_t status) {
  context.status = std::max(context.status, status);
  throw procs::ProcStepEnd{context.status};
}

}  // namespace ucm
