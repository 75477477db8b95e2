// The trend blocks of a structural model in a sparse transition, for k parallel series: the
// random walk (the level alone, T = I) and the level with a slope,
//   [ I   I ]
//   [ 0  bI ]
// over the level states first..first+k-1 and the slope states after them, with b = 1 for the
// local linear trend and b the damping of a damped one. Row writers are as in
// statespace/rotation_block.h.
#pragma once

#include <cstdint>

// The unit rows of k random walks from state `first` (also the rows of coefficients that walk).
template <class RowWriter>
void ssnRandomWalkRows(RowWriter& w, int32_t first, int32_t k) {
  for (int32_t i = 0; i < k; ++i) {
    w.row(first + i);
    w.add(first + i, 1.0);
  }
}

// The rows of k levels with their slopes from state `first`, the slope rows scaled by b.
template <class RowWriter>
void ssnLevelSlopeRows(RowWriter& w, int32_t first, int32_t k, double b = 1.0) {
  for (int32_t i = 0; i < k; ++i) {
    w.row(first + i);
    w.add(first + i, 1.0);
    w.add(first + k + i, 1.0);
  }
  for (int32_t i = 0; i < k; ++i) {
    w.row(first + k + i);
    w.add(first + k + i, b);
  }
}
