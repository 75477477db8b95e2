// Missing-value helpers that go beyond the inline tests of missing.h: scanning an array for
// missing values and turning a code character ("." "_" "-" or a letter) into its missing value
// and back.
#include "runtime/missing.h"

bool rtHasMissing(const double* values, int64_t count) {
  if (values == nullptr) return false;
  for (int64_t i = 0; i < count; ++i) {
    if (rtIsMissing(values[i])) return true;
  }
  return false;
}

double rtMissingFromChar(char16_t unit) {
  if (unit == u'_' || unit == u'-') return rtMissingWithCode(kRtMissingCodeUnderscore);
  int letter = -1;  // 0 for A up to 25 for Z
  if (unit >= u'A' && unit <= u'Z') letter = unit - u'A';
  if (unit >= u'a' && unit <= u'z') letter = unit - u'a';
  if (letter >= 0) return rtMissingWithCode(static_cast<uint8_t>(kRtMissingCodeLetterA - letter));
  return kRtMissing;
}

char16_t rtMissingCodeChar(double value) {
  if (!rtIsMissing(value)) return 0;
  const auto code = static_cast<uint8_t>(std::bit_cast<uint64_t>(value) >> 40);
  if (code == kRtMissingCodeUnderscore) return u'_';
  if (code <= kRtMissingCodeLetterA && code > kRtMissingCodeLetterA - 26)
    return static_cast<char16_t>(u'A' + (kRtMissingCodeLetterA - code));
  return u'.';
}
