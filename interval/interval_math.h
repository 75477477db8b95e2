// Small arithmetic shared by the interval routines: floor division and non-negative remainder
// on 64-bit integers, and the letter codes of the special missing values the custom intervals
// use (.M before the first period, .I after the last, .F and .L the first and last row).
#pragma once

#include <bit>
#include <cstdint>

#include "runtime/missing.h"

constexpr int64_t ivlFloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

constexpr int64_t ivlFloorMod(int64_t a, int64_t b) { return a - ivlFloorDiv(a, b) * b; }

// The code character of a missing value: '.', '_', 'A'..'Z', or 0 for a value that is not
// missing or carries an unknown code byte.
constexpr char16_t ivlMissingCode(double value) {
  if (!rtIsMissing(value)) return 0;
  const auto byte = static_cast<uint8_t>((std::bit_cast<uint64_t>(value) >> 40) & 0xFF);
  if (byte == kRtMissingCodeDot) return u'.';
  if (byte == kRtMissingCodeUnderscore) return u'_';
  if (byte <= kRtMissingCodeLetterA && byte >= kRtMissingCodeLetterA - 25)
    return static_cast<char16_t>(u'A' + (kRtMissingCodeLetterA - byte));
  return 0;
}

// The special missing value of a letter code (as rtMissingFromChar, usable in constants).
constexpr double ivlMissingLetter(char16_t letter) {
  return rtMissingWithCode(static_cast<uint8_t>(kRtMissingCodeLetterA - (letter - u'A')));
}

inline constexpr double kIvlMinusInfinity = ivlMissingLetter(u'M');  // .M
inline constexpr double kIvlPlusInfinity = ivlMissingLetter(u'I');   // .I
inline constexpr double kIvlFirstRow = ivlMissingLetter(u'F');       // .F
inline constexpr double kIvlLastRow = ivlMissingLetter(u'L');        // .L
