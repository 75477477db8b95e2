// Small text and integer services shared across the procedure: name comparison as the host
// collates names (case-insensitive, trailing blanks insignificant), counted texts joined into a
// fixed field, the integer minimum and maximum and the length of a NUL-terminated text. They keep
// no state and may run on any thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

namespace limdep {

// The host's collating table: each byte's upper-case form.
unsigned char ldvCollate(unsigned char c);

// 0 when equal; else the 1-based position of the first difference, negative when a sorts
// before b. Texts that differ only by trailing blanks are equal. The comparison is the host's
// collating compare (hostCollateCompare, which marks its service group).
int32_t ldvCompareNames(const char* a, int64_t lengthA, const char* b, int64_t lengthB);
// The same comparison without the host's thunk: the work hostCollateCompare hands on to.
int32_t ldvCollateTexts(const char* a, int64_t lengthA, const char* b, int64_t lengthB);

// Joins the texts into `destination`: width >= 0 gives a field of width bytes padded with
// blanks; a negative width w a NUL-terminated field of -w - 1 bytes. A separator >= 0 is written
// between consecutive texts while room remains. Gives the bytes copied (texts and separators).
int32_t ldvConcatTexts(char* destination, int32_t width, int32_t separator,
                       std::initializer_list<std::pair<const char*, int32_t>> texts);

inline int32_t ldvMaxInt(int32_t a, int32_t b) { return a > b ? a : b; }
inline int32_t ldvMinInt(int32_t a, int32_t b) { return a < b ? a : b; }
int64_t ldvTextLength(const char* text);

}  // namespace limdep
