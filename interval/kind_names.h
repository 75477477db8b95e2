// The base names of the built-in interval kinds ("MONTH", "R445QTR", "YEARV", ...), as the
// name builders of the library write them.
#pragma once

#include <cstdint>

// The base name of a kind code, zero-terminated; null for a code outside the table and for
// custom intervals (65), which have no built-in name.
const char16_t* ivlKindBaseName(int32_t kind);
