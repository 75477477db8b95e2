// Interval names given on the command line: parsed into a descriptor, with the reason in words
// when a name cannot be used.
#pragma once

#include <string>

#include "interval/time_interval.h"

namespace cli {

// The descriptor's name as written.
std::string intervalName(const TimeInterval& d);

// Parses the name (custom names through the host's custom-interval service). True with the
// descriptor filled; false with `message` saying why the name is not valid.
bool parseIntervalName(const std::string& text, TimeInterval& d, std::string& message);

}  // namespace cli
