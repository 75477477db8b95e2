// The state space procedure's messages, read from the host's catalogue.
#include "procs/statespace/ssm_messages.h"

#include "procs/common/message_text.h"
#include "procs/common/procedure_frame.h"
#include "tidemark/host/program_compiler_abi.h"

namespace ssm {

std::string sspMessageText(int32_t number, const std::vector<std::string>& arguments) {
  return procs::catalogueMessageText(kSspMessageGroup, number, arguments);
}

void sspMessage(ProcHost* host, int32_t level, int32_t number,
                const std::vector<std::string>& arguments, int32_t line, int32_t column) {
  if (host == nullptr || host->log == nullptr) return;
  host->log(host, level, line, column, sspMessageText(number, arguments).c_str());
}

std::string sspSymbolName(const HostProgramSymbol* symbol) {
  return symbol != nullptr && symbol->name != nullptr ? std::string(symbol->name, symbol->length)
                                                      : std::string();
}

void sspFailStep(int32_t code) { throw procs::ProcStepEnd{code}; }

}  // namespace ssm
