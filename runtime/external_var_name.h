// The name under which a caller keeps the series of an external model made by a user function:
// "$EXM", the caller's number, ".", the model's specification number ("$EXM12.345"); the
// standard errors, lower and upper limits follow as that name with "_S", "_L" and "_U".
#pragma once

#include <cstdint>

// Writes the name into `buffer` (no terminator): its length, or -1 when the capacity (in units)
// is 3 or less or the name does not fit.
int32_t rtExternalVarName(int64_t first, int64_t second, char16_t* buffer, int32_t capacity);
