// The rows of rotation blocks in a sparse transition: k parallel damped rotations
//   [ c I   s I ]
//   [-s I   c I ]
// over the states (first + i, first + k + i), i < k (one pair when k = 1), the cycle of order n
// (n such pairs, each coupled to the next by an identity), and the refresh of a rotation's
// values in rows already laid out. Every builder of cycle and harmonic rows writes them here.
//
// A row writer is any type with row(i), which opens row i, and add(column, value), which appends
// an entry to the open row; rows come in the order of their states, entries by column.
#pragma once

#include <cstdint>

#include "statespace/damped_rotation.h"
#include "statespace/sparse_rows.h"

// The rows of k parallel rotations by r from state `first`.
template <class RowWriter>
void ssnRotationRows(RowWriter& w, int32_t first, int32_t k, DampedRotation r) {
  for (int32_t i = 0; i < k; ++i) {
    w.row(first + i);
    w.add(first + i, r.c);
    w.add(first + k + i, r.s);
  }
  for (int32_t i = 0; i < k; ++i) {
    w.row(first + k + i);
    w.add(first + i, -r.s);
    w.add(first + k + i, r.c);
  }
}

// The rows of a cycle of order n from state `first`: pair p (states first + 2p, first + 2p + 1)
// turns by r and takes on the pair p + 1 through an identity, the last pair alone.
//   [ R I     ]
//   [   R I   ]
//   [     R   ]
template <class RowWriter>
void ssnCycleRows(RowWriter& w, int32_t first, int32_t order, DampedRotation r) {
  for (int32_t p = 0; p < order; ++p) {
    const int32_t i = first + 2 * p;
    const bool coupled = p < order - 1;
    w.row(i);
    w.add(i, r.c);
    w.add(i + 1, r.s);
    if (coupled) w.add(i + 2, 1.0);
    w.row(i + 1);
    w.add(i, -r.s);
    w.add(i + 1, r.c);
    if (coupled) w.add(i + 3, 1.0);
  }
}

// New values of k parallel rotations in rows laid out by ssnRotationRows (their first two stored
// entries); rows that T does not have, or that hold fewer entries, are left alone. The transpose
// of a rotation by (c, s) is the rotation by (c, -s).
inline void ssnStoreRotation(SparseRows* T, int32_t first, int32_t k, DampedRotation r) {
  if (T == nullptr) return;
  const auto store = [T](int32_t row, double a, double b) {
    if (row < 0 || row >= T->rows) return;
    const SparseRowSlot& slot = T->rowTable[row];
    if (slot.count > 0) slot.first[0].value = a;
    if (slot.count > 1) slot.first[1].value = b;
  };
  for (int32_t i = 0; i < k; ++i) {
    store(first + i, r.c, r.s);
    store(first + k + i, -r.s, r.c);
  }
}
