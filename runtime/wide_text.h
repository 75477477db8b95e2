// Counted UTF-16 text helpers shared by every module: length, fill, compare, upper-casing,
// case-blind equality and trailing-blank trimming. Texts are char16_t units with explicit
// lengths; every routine works on code units, not on characters.
#pragma once

#include <cstdint>

// Length in units of a zero-terminated text; 0 for null.
int64_t rtWideLength(const char16_t* text);

// Writes `unit` count times into buffer (nothing for a null buffer or count <= 0).
void rtFillWide(char16_t* buffer, char16_t unit, int64_t count);

// Compares the first count units as unsigned numbers: -1, 0 or 1 at the first difference.
// A null text sorts before a non-null one; count <= 0 gives 0.
int32_t rtCompareWide(const char16_t* a, const char16_t* b, int64_t count);

// Upper-cases the text in place. With the host's language service present, units above 127
// go through the service and units up to 127 through the built-in table; otherwise every
// unit goes through the built-in table.
void rtWideUpcase(char16_t* text, int64_t length);

// 1 when the lengths are equal and every pair of units is equal after lower-casing both with
// the built-in table, else 0. Texts of different lengths are not looked at; negative lengths
// and null texts of positive length give 0.
int32_t rtWideEqualNoCase(const char16_t* a, int64_t lengthA, const char16_t* b, int64_t lengthB);

// Trim modes of rtWideTrimLen.
enum : int32_t {
  kMoTrimBlanks = 0,      // trailing U+0020 only
  kMoTrimWhiteSpace = 1,  // trailing white space as rtIsWideSpace defines it (any other mode too)
  kMoTrimSeparators = 2,  // trailing space separators: U+0020, U+00A0, U+1680, U+2000..U+200A,
                          // U+2028, U+2029, U+202F, U+205F, U+3000
};

// The length of text without its trailing blanks of the given mode (0 for null or length <= 0).
int64_t rtWideTrimLen(const char16_t* text, int64_t length, int32_t mode);

// True for white space: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F and U+3000.
bool rtIsWideSpace(char16_t unit);
