// The procedure's numbered messages, read from the host's catalogue.
#include "procs/limdep/proc_messages.h"

#include <cstdio>
#include <string_view>

#include "procs/common/output_protocol.h"
#include "procs/limdep/proc_context.h"

namespace limdep {

const char* ldvCatalogueText(int32_t set, int32_t number) {
  if (set != kLdvMessageSet && set != kRestrictMessageSet && set != kGrammarHookMessageSet &&
      set != kLevelTextSet && set != kEffectTextSet)
    return nullptr;
  return hostGetMessage(set, number);
}

std::string ldvMessageText(int32_t set, int32_t number, const std::vector<std::string>& arguments) {
  const char* format = ldvCatalogueText(set, number);
  std::string fallback;
  if (format == nullptr) {
    fallback = "message " + std::to_string(set) + "/" + std::to_string(number);
    // With two arguments the fallback ends in " {0} {1}", which the loop below fills in, so the
    // values still reach the log.
    for (size_t k = 0; k < arguments.size(); ++k) fallback += " {" + std::to_string(k) + "}";
    format = fallback.c_str();
  }
  const std::string_view text(format);
  std::string out;
  for (size_t at = 0; at < text.size(); ++at) {
    // A field is exactly one digit in braces: given the single argument 7, "{0} rows" becomes "7
    // rows", "{1}" disappears and "{12}" is copied unchanged.
    if (text[at] == '{' && at + 2 < text.size() && text[at + 2] == '}' && text[at + 1] >= '0' &&
        text[at + 1] <= '9') {
      const auto k = static_cast<size_t>(text[at + 1] - '0');
      if (k < arguments.size()) out += arguments[k];
      at += 2;
      continue;
    }
    out.push_back(text[at]);
  }
  return out;
}

void ldvMessage(ProcedureContext& context, int32_t level, int32_t set, int32_t number,
                const std::vector<std::string>& arguments, int32_t line, int32_t column) {
  const std::string text = ldvMessageText(set, number, arguments);
  if (context.host != nullptr && context.host->log != nullptr)
    context.host->log(context.host, level, line, column, text.c_str());
}

std::string ldvNumberText(double value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return buffer;
}

std::string ldvTotalText(double value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.12g", value);
  return buffer;
}

}  // namespace limdep
