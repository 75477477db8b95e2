// Character classes of the interval-name parser: decimal digits and letters. Units below 128
// come from a built-in table; units from 128 up are asked of the host's language service when
// there is one, else looked up by bisection in built-in Unicode ranges.
#pragma once

#include <cstdint>
#include <span>

struct IvlCodeRange {
  char16_t first;
  char16_t last;  // inclusive
};

bool ivlIsDigit(char16_t unit);
bool ivlIsLetter(char16_t unit);

// The built-in Unicode tables (generated into char_class_tables.cpp), ascending ranges.
std::span<const IvlCodeRange> ivlDigitRanges();
std::span<const IvlCodeRange> ivlLetterRanges();
// The bisection look-up itself, which the built-in path uses for units from 128 up.
bool ivlInRanges(char16_t unit, std::span<const IvlCodeRange> ranges);
