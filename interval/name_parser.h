// The interval-name parser: turns a name such as MONTH, DTHOUR, QTR4.2, WEEKDAY67W2, R445MON or
// a custom interval's name into a TimeInterval descriptor, with the small text routines it
// shares with the rest of the library.
#pragma once

#include <cstdint>

#include "interval/time_interval.h"

// Parses `length` units of name (negative: zero-terminated) into the descriptor. A descriptor
// that holds kind 65 on entry lends its custom table's service and its custom service to the
// look-up of custom names. Gives kIvlOk or one of the parser statuses of time_interval.h.
int32_t ivlParseName(const char16_t* name, int64_t length, TimeInterval* descriptor);

// Builds the name of kind, multiplier (written when not 0) and one-based shift (written when not
// 0) and parses it. 1 for a negative multiplier, 2 for a negative shift, 103 for a kind without
// a base name here (the R4xxYR kinds and custom included), else the parser's status.
int32_t ivlMakeInterval(int32_t kind, int32_t multiplier, int32_t shift, TimeInterval* descriptor);

// Multiplier and one-based shift of a name's tail: digits, optionally '.' (at pointPosition,
// negative when none) and digits. Gives 0, 1 (bad multiplier), 2 (bad shift) or 102.
int32_t ivlParseMultShift(const char16_t* tail, int64_t count, int64_t pointPosition,
                          int32_t* multiplier, int32_t* shift);

// Writes value in decimal (with '-' when negative), no terminator; gives the units written
// (at most 11).
int32_t ivlFormatInt(int32_t value, char16_t* text);

// Position of the first occurrence of pattern in text; 0 for an empty pattern; -1 when the
// text is empty or the pattern does not occur.
int64_t ivlWideFind(const char16_t* text, int64_t count, const char16_t* pattern,
                    int64_t patternCount);

// Copies at most capacity units; a non-negative capacity pads the rest with blanks, a negative
// capacity c means -1 - c units and a terminating zero. Gives the units copied.
int64_t ivlCopyPadded(const char16_t* text, int64_t count, char16_t* buffer, int64_t capacity);

// Shift steps in one unit of the kind (7 for WEEK, 3 for QTR, 52 for YEARV, ...).
int32_t ivlShiftUnits(int32_t kind);

// An English sentence for a parser status, for the command line and for messages.
const char* ivlParseStatusText(int32_t status);
