// The value rules of the selection-list reader: numbers and integers read through the host's
// session locale, the whole attribute text and nothing else, so that "12x" is not 12.
#include <cstdint>
#include <limits>
#include <string_view>

#include "runtime/missing.h"
#include "spec/selection_reader.h"

namespace selection {
namespace {

std::u16string_view trimBlanks(std::u16string_view text) {
  const size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(u' ') - first + 1);
}

}  // namespace

// A number in the session locale, the whole text (blanks around it allowed). The missing-value
// text "." reads as the ordinary missing value.
bool readNumber(std::u16string_view text, double& value) {
  const std::u16string_view number = trimBlanks(text);
  if (number == u".") {
    value = kRtMissing;
    return true;
  }
  if (number.empty()) return false;
  const char16_t* end = nullptr;
  double read = 0;
  if (specTextToDouble(number.data(), static_cast<int64_t>(number.size()), &end, &read) != 0 ||
      end != number.data() + number.size())
    return false;
  value = read;
  return true;
}

// An integer in the session locale, the whole text, within int32.
bool readInteger(std::u16string_view text, int32_t& value) {
  const std::u16string_view number = trimBlanks(text);
  if (number.empty()) return false;
  const char16_t* end = nullptr;
  int64_t read = 0;
  if (specTextToInteger(number.data(), static_cast<int64_t>(number.size()), 0, &end, &read) != 0 ||
      end != number.data() + number.size() || read < std::numeric_limits<int32_t>::min() ||
      read > std::numeric_limits<int32_t>::max())
    return false;
  value = static_cast<int32_t>(read);
  return true;
}

int32_t refuseNumber(SelectionReadContext& context, std::u16string_view element,
                     std::u16string_view attribute, std::u16string_view value,
                     std::u16string_view expected) {
  specReportBadNumber(&context.common, element, attribute, value, expected);
  return kSelectionHandlerBadValue;
}

int32_t setNumber(SelectionReadContext& context, std::u16string_view element,
                  std::u16string_view attribute, double& field, std::u16string_view value) {
  if (readNumber(value, field)) return 0;
  return refuseNumber(context, element, attribute, value, u"a number");
}

int32_t setInteger(SelectionReadContext& context, std::u16string_view element,
                   std::u16string_view attribute, int32_t& field, std::u16string_view value) {
  if (readInteger(value, field)) return 0;
  return refuseNumber(context, element, attribute, value, u"a whole number");
}

}  // namespace selection
