// The store name of an external model's series (runtime/external_var_name.h).
#include "runtime/external_var_name.h"

#include <charconv>

namespace {

// Appends the decimal digits of `value` at `at` when they fit before `capacity`; false if not.
bool appendNumber(int64_t value, char16_t* buffer, int32_t capacity, int32_t& at) {
  char digits[24];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  if (error != std::errc()) return false;
  const auto length = static_cast<int32_t>(end - digits);
  if (at + length > capacity) return false;
  for (int32_t i = 0; i < length; ++i) buffer[at + i] = static_cast<char16_t>(digits[i]);
  at += length;
  return true;
}

}  // namespace

int32_t rtExternalVarName(int64_t first, int64_t second, char16_t* buffer, int32_t capacity) {
  if (buffer == nullptr || capacity <= 3) return -1;
  int32_t at = 0;
  for (char16_t c : u"$EXM") {
    if (c == 0) break;
    buffer[at++] = c;
  }
  if (!appendNumber(first, buffer, capacity, at)) return -1;
  if (at + 1 > capacity) return -1;
  buffer[at++] = u'.';
  if (!appendNumber(second, buffer, capacity, at)) return -1;
  return at;
}
