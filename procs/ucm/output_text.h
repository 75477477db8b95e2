// Texts of the procedure's output: catalogue messages of its message group as text objects
// (headers), as labels with one argument, and as plain texts; names as text objects; and the
// series code of each of the engine's component kinds.
#pragma once

#include "procs/ucm/ucm_message_group.h"
#include <algorithm>
#include <cstdint>
#include <string>

#include "procs/common/output_protocol.h"

namespace ucm {

inline OutputTextObject* ucpText(int32_t number) {
  return hostOutputCatalogText(kUcpMessageGroup, number);
}
inline OutputTextObject* ucpLabel(int32_t number, const std::string& argument) {
  return hostOutputCatalogLabel(kUcpMessageGroup, number, argument.c_str());
}
inline OutputTextObject* ucpName(const std::string& value) {
  return hostOutputName(value.data(), static_cast<int64_t>(value.size()));
}
inline std::string ucpMessageString(int32_t number, const std::string& argument = {}) {
  char buffer[256];
  const int32_t n = hostCopyMessageText(buffer, sizeof buffer, kUcpMessageGroup, number,
                                        argument.empty() ? nullptr : argument.c_str());
  return std::string(buffer, static_cast<size_t>(std::max(0, n)));
}

// The series code (output_model.h) of one of the engine's component kinds, 0 for others.
int32_t ucpSeriesCodeOfKind(int32_t engineKind);

}  // namespace ucm
