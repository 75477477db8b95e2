// Counted UTF-16 text helpers: the plain unit loops, upper-casing through the host's language
// service or the built-in case table, and the trailing-blank tests of the trim modes.
#include "runtime/wide_text.h"

#include <array>

#include "runtime/case_tables.h"
#include "runtime/host_binding.h"

namespace {

// An inclusive range of code units.
struct UnitRange {
  char16_t first;
  char16_t last;
};

constexpr bool inRanges(char16_t unit, const auto& ranges) {
  // Ranges are in ascending order: stop at the first one that starts above the unit.
  for (const UnitRange& range : ranges) {
    if (unit < range.first) return false;
    if (unit <= range.last) return true;
  }
  return false;
}

// White space of rtIsWideSpace: eleven ranges in ascending order.
constexpr std::array<UnitRange, 11> kWhiteSpace = {{
    {0x0009, 0x000D},
    {0x0020, 0x0020},
    {0x0085, 0x0085},
    {0x00A0, 0x00A0},
    {0x1680, 0x1680},
    {0x2000, 0x200A},
    {0x2028, 0x2028},
    {0x2029, 0x2029},
    {0x202F, 0x202F},
    {0x205F, 0x205F},
    {0x3000, 0x3000},
}};

// Space separators of trim mode 2 (the white space above without the controls and U+0085).
constexpr std::array<UnitRange, 9> kSpaceSeparators = {{
    {0x0020, 0x0020},
    {0x00A0, 0x00A0},
    {0x1680, 0x1680},
    {0x2000, 0x200A},
    {0x2028, 0x2028},
    {0x2029, 0x2029},
    {0x202F, 0x202F},
    {0x205F, 0x205F},
    {0x3000, 0x3000},
}};

bool isTrimmed(char16_t unit, int32_t mode) {
  switch (mode) {
    case kMoTrimBlanks:
      return unit == u' ';
    case kMoTrimSeparators:
      return inRanges(unit, kSpaceSeparators);
    default:
      return rtIsWideSpace(unit);
  }
}

// The host's language service, when the module is bound to a host that offers one that
// upper-cases.
HostLanguageService* upcasingService() {
  HostLanguageService* service = rtLanguageService();
  return service != nullptr && service->upcase != nullptr ? service : nullptr;
}

}  // namespace

int64_t rtWideLength(const char16_t* text) {
  if (text == nullptr) return 0;
  int64_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

void rtFillWide(char16_t* buffer, char16_t unit, int64_t count) {
  if (buffer == nullptr) return;
  for (int64_t i = 0; i < count; ++i) buffer[i] = unit;
}

int32_t rtCompareWide(const char16_t* a, const char16_t* b, int64_t count) {
  if (count <= 0 || a == b) return 0;
  if (a == nullptr) return -1;
  if (b == nullptr) return 1;
  for (int64_t i = 0; i < count; ++i) {
    // char16_t is unsigned, so 0xFF21 sorts after 0x0041.
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

void rtWideUpcase(char16_t* text, int64_t length) {
  if (text == nullptr || length <= 0) return;
  HostLanguageService* service = upcasingService();
  for (int64_t i = 0; i < length; ++i) {
    const char16_t unit = text[i];
    text[i] =
        (service != nullptr && unit > 127) ? service->upcase(service, unit, 1) : rtUpcaseUnit(unit);
  }
}

int32_t rtWideEqualNoCase(const char16_t* a, int64_t lengthA, const char16_t* b, int64_t lengthB) {
  if (lengthA != lengthB || lengthA < 0) return 0;
  if (lengthA == 0) return 1;
  if (a == nullptr || b == nullptr) return 0;
  for (int64_t i = 0; i < lengthA; ++i) {
    if (rtLowcaseUnit(a[i]) != rtLowcaseUnit(b[i])) return 0;
  }
  return 1;
}

int64_t rtWideTrimLen(const char16_t* text, int64_t length, int32_t mode) {
  if (text == nullptr || length <= 0) return 0;
  while (length > 0 && isTrimmed(text[length - 1], mode)) --length;
  return length;
}

bool rtIsWideSpace(char16_t unit) { return inRanges(unit, kWhiteSpace); }
