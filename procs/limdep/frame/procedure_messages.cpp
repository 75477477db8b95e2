// The procedure's numbered messages, read from the host's catalogue.
#include "procs/limdep/frame/procedure_messages.h"

#include <cstdio>

#include "procs/common/message_text.h"
#include "procs/common/output_protocol.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_context.h"

namespace limdep {

// Message texts are looked up by set and number, filled with their arguments and handed to the
// host's log. Only the listed sets are read through the host here; for others the lookup gives
// null and ldvMessageText turns to the shared catalogue routine instead. The two number formatters
// produce text that can serve as arguments.
const char* ldvCatalogueText(int32_t set, int32_t number) {
  if (set != kLdvMessageSet && set != kRestrictMessageSet && set != kGrammarHookMessageSet &&
      set != kLevelTextSet && set != kEffectTextSet && set != kMlePlotMessageSet)
    return nullptr;
  return hostGetMessage(set, number);
}

std::string ldvMessageText(int32_t set, int32_t number, const std::vector<std::string>& arguments) {
  const char* format = ldvCatalogueText(set, number);
  return format != nullptr ? procs::substituteArguments(format, arguments)
                           : procs::catalogueMessageText(set, number, arguments);
}

void ldvMessage(ProcedureContext& context, int32_t level, int32_t set, int32_t number,
                const std::vector<std::string>& arguments, int32_t line, int32_t column) {
  const std::string text = ldvMessageText(set, number, arguments);
  // Without a host log the message is dropped silently; the context's status is not touched either
  // way, so callers set it themselves.
  if (context.host != nullptr && context.host->log != nullptr)
    context.host->log(context.host, level, line, column, text.c_str());
}

// The text goes out as it stands, at error level, with no catalogue lookup or argument
// substitution.
void ldvLogLine(ProcedureContext& context, const char* text) {
  if (context.host != nullptr && context.host->log != nullptr)
    context.host->log(context.host, kProcError, 0, 0, text);
}

void ldvInternalError(ProcedureContext& context, std::string_view text) {
  ldvMessage(context, kProcError, kLdvMessageSet, kMsgInternalError, {std::string(text)});
}

// Up to 15 significant digits without trailing zeros: 0.5 gives "0.5" and 1e20 gives "1e+20".
std::string ldvNumberText(double value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return buffer;
}

// Three digits fewer than ldvNumberText: 1234567.1234567 becomes "1234567.12346".
std::string ldvTotalText(double value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.12g", value);
  return buffer;
}

}  // namespace limdep
