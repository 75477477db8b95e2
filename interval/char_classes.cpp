// Digit and letter tests: ASCII from a table of class masks, other units through the host's
// language service class test (word 106) or the built-in Unicode ranges.
#include "interval/char_classes.h"

#include <algorithm>
#include <array>

#include "runtime/host_binding.h"

namespace {

constexpr uint8_t kDigitMask = 0x1;
constexpr uint8_t kLetterMask = 0x2;

constexpr std::array<uint8_t, 128> makeAsciiClasses() {
  std::array<uint8_t, 128> classes{};
  for (int c = '0'; c <= '9'; ++c) classes[c] = kDigitMask;
  for (int c = 'A'; c <= 'Z'; ++c) classes[c] = kLetterMask;
  for (int c = 'a'; c <= 'z'; ++c) classes[c] = kLetterMask;
  return classes;
}
constexpr std::array<uint8_t, 128> kAsciiClasses = makeAsciiClasses();

// The language service of the kept host, or null.
HostLanguageService* languageService() {
  HostServices* host = rtHost();
  if (host == nullptr || host->languageService == nullptr) return nullptr;
  HostLanguageService* service = host->languageService(host);
  return (service != nullptr && service->hasClass != nullptr) ? service : nullptr;
}

bool classify(char16_t unit, uint8_t asciiMask, uint32_t hostMask,
              std::span<const IvlCodeRange> ranges) {
  if (unit < 128) return (kAsciiClasses[unit] & asciiMask) != 0;
  if (HostLanguageService* service = languageService())
    return service->hasClass(service, unit, hostMask) != 0;
  return ivlInRanges(unit, ranges);
}

}  // namespace

bool ivlInRanges(char16_t unit, std::span<const IvlCodeRange> ranges) {
  // The first range whose last unit is not below the unit holds it, if any does.
  const auto it = std::lower_bound(
      ranges.begin(), ranges.end(), unit,
      [](const IvlCodeRange& range, char16_t value) { return range.last < value; });
  return it != ranges.end() && it->first <= unit;
}

bool ivlIsDigit(char16_t unit) {
  return classify(unit, kDigitMask, kCharClassDigit, ivlDigitRanges());
}

bool ivlIsLetter(char16_t unit) {
  return classify(unit, kLetterMask, kCharClassUpper | kCharClassLower | kCharClassAlpha,
                  ivlLetterRanges());
}
