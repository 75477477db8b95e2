// Small routines the procedure's parts share: a quicksort of doubles with a companion array,
// integers written into fixed fields, field justification, a NaN scan, a three-way key
// comparison that orders the host's missing values, a character-set scan, an arcsine with a
// domain test, the print-line centring offset, and the threaded height-balanced tree keyed by
// bytes (insert and find). All are re-entrant and allocate nothing.
#pragma once

#include <cstdint>

namespace limdep {

// Sorts keys[first..last] ascending (quicksort, median of three, straight insertion below nine
// elements), permuting `companion` alike when it is given. 0, or 1 when the segment stack of 31
// would overflow (never below 2^31 elements).
int32_t ldvSortValues(double* keys, double* companion, int64_t first, int64_t last);

inline constexpr uint32_t kLdvFieldTooNarrow = 0x8000200Du;
// The value right-aligned in a field of `width`, blank-padded; one that does not fit fills the
// field with '*' and gives kLdvFieldTooNarrow (so does a width below 1).
uint32_t ldvIntToText(int32_t value, char* field, int32_t width);

// Justifies the non-blank content of the field in place: 'L' left, 'R' right, 'C' centred (the
// odd blank to the right), either case; any other character leaves it. Gives the content's
// length and its start after the move (either output may be null).
void ldvTrimBlanks(char* field, int32_t length, char justification, int32_t* contentLength,
                   int32_t* contentStart);

// 1 when any element is a NaN (the host's missing values included).
int32_t ldvHasNaN(const double* values, int64_t count);

// Three-way comparison of the keys `place` bytes into a and b: length > 0 bytes, 0 a signed
// 32-bit integer, < 0 a double where missing values sort first ("_", ".", then .A to .Z).
int32_t ldvCompareKeys(const void* a, const void* b, int32_t length, int32_t place);

// Index of the first character of the text not in the set; -1 when all are (or the text is
// empty); 0 when the set is empty.
int64_t ldvFindNotInSet(const char* text, int64_t length, const char* set, int64_t setLength);

// The standard missing value "." after raising the floating-point overflow condition.
double ldvDomainErrorValue(int32_t code);
// The arcsine of x in [-1, 1]; otherwise (a NaN included) ldvDomainErrorValue.
double ldvArcSineChecked(double x);

// The 1-based column at which a field of `width` is centred on a print line of `lineSize`
// (0: the host gives none); 1 when the field is wider than the line.
int32_t ldvCenterOffset(int32_t width, int32_t lineSize);

// A tree entry: two links (a link with its lowest bit set is a thread to the in-order
// neighbour; the value 1 alone is none), the balance, then the caller's payload holding the key.
struct LdvTreeEntry {
  uintptr_t link[2];
  int16_t balance;
};
// Inserts the entry (keyed by `length` bytes `place` bytes into it); gives the entry, or the
// entry already holding an equal key (then nothing is inserted).
LdvTreeEntry* ldvTreeInsert(LdvTreeEntry** root, LdvTreeEntry* entry, int32_t place,
                            int32_t length);
LdvTreeEntry* ldvTreeFind(LdvTreeEntry* root, const void* key, int32_t place, int32_t length);

}  // namespace limdep
