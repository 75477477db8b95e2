// Message texts of the procedures, from the host's catalogue.
#include "procs/common/message_text.h"

#include "procs/common/output_protocol.h"

namespace procs {

// Replaces {0} to {9} with the argument of that number in one pass, so braces inside an argument
// are not expanded; a number without an argument disappears, and other braces are copied as they
// are.
std::string substituteArguments(std::string_view format,
                                const std::vector<std::string>& arguments) {
  std::string text;
  for (size_t at = 0; at < format.size(); ++at) {
    if (format[at] == '{' && at + 2 < format.size() && format[at + 2] == '}' &&
        format[at + 1] >= '0' && format[at + 1] <= '9') {
      const auto k = static_cast<size_t>(format[at + 1] - '0');
      if (k < arguments.size()) text.append(arguments[k]);
      at += 2;
      continue;
    }
    text.push_back(format[at]);
  }
  return text;
}

// When the catalogue has no text, the numbers and arguments still show: group 3, number 12 and
// argument x give "message 3/12 x".
std::string catalogueMessageText(int32_t group, int32_t number,
                                 const std::vector<std::string>& arguments) {
  if (const char* format = hostGetMessage(group, number); format != nullptr)
    return substituteArguments(format, arguments);
  std::string text = "message " + std::to_string(group) + "/" + std::to_string(number);
  for (const std::string& argument : arguments) text += " " + argument;
  return text;
}

}  // namespace procs
