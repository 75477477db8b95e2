// Checks of numeric option values shared by the verbs: a count within limits and a
// significance level, each saying whether the value is not a number or out of its bounds.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>

namespace cli {

// A whole number from `least` to `most`.
CLI::Validator countBetween(int64_t least, int64_t most);

// A significance level: a number strictly between 0 and 1.
CLI::Validator significanceLevel();

}  // namespace cli
