// The fixed-width name field of the selection-list and EXTSpec records: an int16 count followed
// by 32 UTF-16 units, blank-padded past the count. Member, binding, role and variable names are
// held in it; a name that does not fit is refused rather than cut, since a cut name could bind a
// different specification or variable.
#pragma once

#include <cstdint>
#include <string_view>

#include "spec/xml_support.h"
#include "tidemark/host/layout_pins.h"

struct SpecFixedName {
  int16_t length;
  char16_t units[32];
};
TM_PIN_SIZE(SpecFixedName, 66);
static_assert(alignof(SpecFixedName) == 2);

inline constexpr int64_t kSpecFixedNameUnits = 32;

// Handler status of the selection-list and EXTSpec readers for a name longer than 32 units.
inline constexpr int32_t kSpecHandlerNameTooLong = -4;

// Stores `text` without its trailing blanks (keyword equality ignores them anyway), blank-padded
// to 32 units. False, leaving the name as it was, when more than 32 units remain.
inline bool specSetFixedName(SpecFixedName& name, std::u16string_view text) {
  const size_t last = text.find_last_not_of(u' ');
  const std::u16string_view trimmed =
      last == std::u16string_view::npos ? std::u16string_view{} : text.substr(0, last + 1);
  if (static_cast<int64_t>(trimmed.size()) > kSpecFixedNameUnits) return false;
  specCopyName(trimmed.data(), static_cast<int64_t>(trimmed.size()), name.units,
               kSpecFixedNameUnits);
  name.length = static_cast<int16_t>(trimmed.size());
  return true;
}

inline std::u16string_view specFixedNameView(const SpecFixedName& name) {
  const int64_t length = name.length < 0 ? 0 : name.length;
  return {name.units,
          static_cast<size_t>(length > kSpecFixedNameUnits ? kSpecFixedNameUnits : length)};
}
