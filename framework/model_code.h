// The 18-character model code of a model (score documents, the diagnosis' model information).
#pragma once

#include <cstdint>

// The 18-character model code (ASCII digits and capitals, no terminator): positions 0 and 1
// the base-36 digits of a and b, 2 the type character, 3 the kind, 4-6 the flags f1-f3,
// 7 g, 8-9 and 10-11 two base-36 digits each of h and k, 12-17 "0".
void mgrModelCode(int32_t a, int32_t b, int32_t type, int32_t kind, int32_t f1, int32_t f2,
                  int32_t f3, int32_t g, int32_t h, int32_t k, char code[18]);
