// Access to the host's name-value settings for the random-number library: a text read, a double
// read, a message countdown and a word look-up. An absent setting is silent and gives the
// default; other failures are printed to the host's error sink. The setting
// OSENV.QOR_VXNR_DEBUG makes every access print a trace line.
#pragma once

#include <cstdint>

// Reads a text setting into buffer (capacity in units, with the terminating zero). Gives the
// units read; 0 when absent or failed. A capacity below 1 touches nothing and is given back.
int32_t vxnrtget(const char16_t* name, int32_t nameLength, char16_t* buffer, int32_t capacity);
// Reads a double setting; the default when absent or failed.
double vxnrdget(const char16_t* name, int32_t nameLength, double fallback);
// Counts a use of a countdown setting and gives the remaining count (negative: used up). The
// first use creates the counter at the default without counting.
int32_t vxnrlimit(const char16_t* name, int32_t nameLength, int64_t fallback);

struct VxnrWord {
  const char16_t* word;
  int32_t value;
};
// Matches the upper-cased, right-trimmed setting against words; gives the value of the first
// equal word, or the default (an unmatched value is reported once and the setting emptied).
int32_t vxnrlook(const char16_t* name, int32_t nameLength, int32_t fallback, const VxnrWord* words,
                 int32_t wordCount);
