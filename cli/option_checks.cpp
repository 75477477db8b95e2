// Validators for numeric options: the value is first read as a number, so that "abc" is
// reported as not a number rather than as out of range.
#include "cli/option_checks.h"

#include <fmt/core.h>

#include <charconv>
#include <string>

namespace cli {

CLI::Validator countBetween(int64_t least, int64_t most) {
  return CLI::Validator(
      [least, most](std::string& text) -> std::string {
        int64_t value = 0;
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, value);
        if (error == std::errc::result_out_of_range)
          return fmt::format("{} is not from {} to {}", text, least, most);
        if (error != std::errc() || stop != end || text.empty())
          return fmt::format("{} is not a whole number", text);
        if (value < least || value > most)
          return fmt::format("{} is not from {} to {}", text, least, most);
        return {};
      },
      fmt::format("INT in [{} - {}]", least, most));
}

CLI::Validator significanceLevel() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        double value = 0;
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, value);
        if (error != std::errc() || stop != end || text.empty())
          return fmt::format("{} is not a number", text);
        if (!(value >= kLeastSignificanceLevel && value < 1))
          return fmt::format("{} is not from {} to below 1", text, kLeastSignificanceLevel);
        return {};
      },
      fmt::format("FLOAT in [{} - 1)", kLeastSignificanceLevel));
}

}  // namespace cli
