// The host's missing values: doubles whose upper 16 bits are all ones, the next byte naming
// the missing code ("." 0xD1, "_" 0xD2, letters A..Z 0xBE..0xA5), the low 40 bits zero.
// They are NaN patterns: test the top bits, never compare values.
#pragma once

#include <bit>
#include <cstdint>

inline constexpr uint64_t kRtMissingTopMask = 0xFFFF000000000000ull;
inline constexpr uint8_t kRtMissingCodeDot = 0xD1;
inline constexpr uint8_t kRtMissingCodeUnderscore = 0xD2;
inline constexpr uint8_t kRtMissingCodeLetterA = 0xBE;  // the k-th letter is 0xBE - k

// The missing value with the given code byte.
constexpr double rtMissingWithCode(uint8_t code) {
  return std::bit_cast<double>(kRtMissingTopMask | (uint64_t{code} << 40));
}

// The ordinary missing value ".", bits 0xFFFFD10000000000.
inline constexpr double kRtMissing = rtMissingWithCode(kRtMissingCodeDot);

constexpr bool rtIsMissing(double value) {
  return (std::bit_cast<uint64_t>(value) & kRtMissingTopMask) == kRtMissingTopMask;
}

// Narrows the span [begin, end) of values past the missing values at both of its ends (to an
// empty span when every value is missing).
template <typename Index>
constexpr void rtTrimMissing(const double* values, Index& begin, Index& end) {
  while (begin < end && rtIsMissing(values[begin])) ++begin;
  while (end > begin && rtIsMissing(values[end - 1])) --end;
}

// True when any of the count values is missing (false for null or count <= 0).
bool rtHasMissing(const double* values, int64_t count);

// The missing value that a code character stands for: "." the ordinary one, "_" and "-" the
// underscore one, "A".."Z" and "a".."z" the lettered one of that letter (either case); any other
// unit gives the ordinary missing value.
double rtMissingFromChar(char16_t unit);

// The code character of a missing value: '.', '_' or 'A'..'Z' (the inverse of
// rtMissingFromChar); '.' for a code byte that names none of them, 0 for a value that is not
// missing.
char16_t rtMissingCodeChar(double value);
