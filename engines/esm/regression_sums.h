// Sums over the usable elements of a masked series that the summary regressions share: the
// power sums of the time index t = k + 1 with the data sums, and the same per season position
// j = k mod S. Library-internal.
#pragma once

#include <cstdint>

struct EsmTrendSums {
  double count = 0.0;                             // N, usable elements
  double t1 = 0.0, t2 = 0.0, t3 = 0.0, t4 = 0.0;  // Σt, Σt², Σt³, Σt⁴
  double y = 0.0, ty = 0.0, t2y = 0.0, yy = 0.0;  // Σy, Σty, Σt²y, Σy²
};

// One pass over y[0..n) skipping masked elements (a null mask masks nothing).
EsmTrendSums esmTrendSums(const double* y, const uint8_t* mask, int64_t n);

// Per season position j (arrays of S each): usable count, Σt, Σt², Σy and Σty.
struct EsmPositionSums {
  double* count;
  double* t1;
  double* t2;
  double* y;
  double* ty;
};

// Fills the per-position sums of y[0..n) (S >= 1); returns true when some position is empty.
bool esmPositionSums(const double* y, const uint8_t* mask, int64_t n, int32_t seasonLength,
                     const EsmPositionSums& sums);
