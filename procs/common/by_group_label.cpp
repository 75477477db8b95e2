// The BY group text of a group's first row and the host's naming of the group's output.
#include "procs/common/by_group_label.h"

#include <cstdio>

namespace procs {

std::string procByGroupText(ProcHost* host, ProcDataSet* data, const std::vector<int32_t>& columns,
                            int64_t row) {
  std::string text;
  // A host that cannot name variables (a test's) names no group.
  if (host == nullptr || data == nullptr || host->variableName == nullptr) return text;
  for (int32_t column : columns) {
    if (!text.empty()) text.push_back(' ');
    text += host->variableName(data, column);
    text.push_back('=');
    char buffer[256];
    const int64_t n = host->formattedValue != nullptr
                          ? host->formattedValue(data, column, row, 0, buffer, sizeof buffer)
                          : -1;
    // Without the host's formatting: the text, or the number in BEST12.'s digits.
    std::string value;
    if (n >= 0) {
      value.assign(buffer, static_cast<size_t>(n));
    } else if (host->variableKind != nullptr &&
               host->variableKind(data, column) == kProcVarCharacter) {
      const char* raw = host->textValue != nullptr ? host->textValue(data, column, row) : nullptr;
      value = raw != nullptr ? raw : "";
    } else if (const double* numbers =
                   host->numericColumn != nullptr ? host->numericColumn(data, column) : nullptr;
               numbers != nullptr) {
      std::snprintf(buffer, sizeof buffer, "%.12g", numbers[row]);
      value = buffer;
    }
    const size_t first = value.find_first_not_of(' ');
    text += first == std::string::npos
                ? std::string()
                : value.substr(first, value.find_last_not_of(' ') - first + 1);
  }
  return text;
}

ProcByGroupScope::ProcByGroupScope(ProcHost* host, const std::string& text) : host_(host) {
  if (host_ != nullptr && host_->setByGroup != nullptr) host_->setByGroup(host_, text.c_str());
}

ProcByGroupScope::~ProcByGroupScope() {
  if (host_ != nullptr && host_->setByGroup != nullptr) host_->setByGroup(host_, "");
}

}  // namespace procs
