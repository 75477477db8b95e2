// Counted-text helpers of the procedure frame: fixed-width blank-padded fields, comparison with
// blank padding, searching, and integer texts. Texts are a pointer and a byte count, with no
// terminator needed; a null text counts as empty.
#pragma once

#include <cstdint>

// Copies min(lengths) bytes and fills the rest of the field with blanks.
void ucpCopyBlankPadded(const char* source, int64_t length, char* field, int64_t width);
// width >= 0: a blank-padded field of width bytes; width < 0: a buffer of |width| bytes that
// receives at most |width| - 1 bytes and a NUL. Returns the bytes copied.
int64_t ucpCopyTextField(const char* source, int64_t length, char* buffer, int64_t width);
// Decimal digits of value with a leading "-" when negative, no terminator; the length.
int32_t ucpIntToText(int32_t value, char* buffer);
// The length without trailing blanks.
int64_t ucpTrimmedLength(const char* text, int64_t length);
// 0 when equal after padding the shorter with blanks; otherwise +-(p + 1) with p the first
// differing position, negative when a sorts first (bytes compare unsigned).
int64_t ucpCompareText(const char* a, int64_t lengthA, const char* b, int64_t lengthB);
// The first position of `byte`, or -1.
int64_t ucpFindByte(const char* text, int64_t length, char byte);
// 1 when every byte equals `byte` (also for length 0), else 0.
int32_t ucpAllBytesEqual(char byte, const char* text, int64_t length);
// The first position of the pattern, or -1 (also for an empty text); 0 at once for an empty
// pattern; a negative pattern length means a NUL-terminated pattern.
int64_t ucpFindText(const char* text, int64_t length, const char* pattern, int64_t patternLength);
inline int32_t ucpMax(int32_t a, int32_t b) { return a > b ? a : b; }
inline int32_t ucpMin(int32_t a, int32_t b) { return a < b ? a : b; }
