// Sorting of fixed-size key records with a permutation that follows every exchange, used to put
// the levels of a CLASS variable into their order. A key specification is an optional "-"
// (descending) and a letter: L signed 64-bit, D double, S bytes, X a 64-bit first part followed
// by a second key typed by the second specification; a blank specification is unused.
#pragma once

#include <cstdint>

// Shell sort (gap count/2, halved to 1) of `count` records of recordSize bytes, keys at their
// start. Every exchange also swaps the two permutation entries when a permutation is given. Not
// stable. keySize is the byte length of an S key, or of an X key with its 8-byte first part.
void effSortRecords(void* records, int64_t count, int64_t* permutation, const char* first,
                    const char* second, int32_t keySize, int32_t recordSize);

// Exchanges the keys of two records: 8 bytes for D and L, keySize for S, for X the first part
// and then the second key (8 bytes for D and L, keySize - 8 for S).
void effSwapRecords(void* a, void* b, char firstType, char secondType, int32_t keySize);

// Compares two doubles the way the level order does: a missing value (all exponent bits set) is
// smaller than any number and equal to another missing value. Gives -1, 0 or 1.
int32_t effCompareOrderDoubles(double a, double b);

// Stores `value` into count entries of `array`.
void effFillConstant(double value, double* array, int64_t count);
