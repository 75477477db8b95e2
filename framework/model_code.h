// The 18-character model code of a model (score documents, the diagnosis' model information).
#pragma once

#include <cstdint>

// The fields of an 18-character model code.
struct ModelCodeFields {
  int32_t a = 0, b = 0;  // positions 0 and 1: one base-36 digit each
  int32_t type = 0;      // position 2: 1-17 as base 36, 20 I, 22 K, 26 O, 27 P, 28 Q
  int32_t kind = 0;      // position 3: 1, 2 or 4 (as '1', '2', '3')
  // Positions 4-6: the seasonal, trend and first-difference flags (1 yes, 2 no, 0 undecided).
  int32_t f1 = 0, f2 = 0, f3 = 0;
  int32_t g = 0;         // position 7: the transform digit, 0-5
  int32_t h = 0, k = 0;  // positions 8-9 and 10-11: two base-36 digits each
};

// The 18-character model code (ASCII digits and capitals, no terminator) of `fields`;
// positions 12-17 are "0".
void moModelCode(const ModelCodeFields& fields, char code[18]);
