// Checks of numeric option values shared by the verbs: a count within limits and a
// significance level, each saying whether the value is not a number or out of its bounds.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>

namespace cli {

// A whole number from `least` to `most`.
CLI::Validator countBetween(int64_t least, int64_t most);

// The smallest significance level the engines take as given: below it the model manager
// replaces the level by its default, 0.05.
inline constexpr double kLeastSignificanceLevel = 1e-6;

// A significance level: a number from kLeastSignificanceLevel to below 1.
CLI::Validator significanceLevel();

}  // namespace cli
