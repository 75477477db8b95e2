// The message group of the unobserved components procedure: its messages, labels, column
// headers and titles are catalogue messages of this group, given by number.
#pragma once

#include <cstdint>

namespace ucm {

inline constexpr int32_t kUcpMessageGroup = 727;

}  // namespace ucm
