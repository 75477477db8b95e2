// The writer of the transition derivative dT's rows, which both run paths' derivative terms
// fill afresh for every parameter: rows from the next free entries of dT's entry storage, either
// set whole or appended entry by entry, the rows of a cycle's rotation pair and those of a
// general block's transition coefficient.
#pragma once

#include <cstdint>

#include "procs/statespace/derivatives/cycle_rotation_deriv.h"
#include "statespace/sparse_rows.h"

namespace ssm {

// Writes rows of dT from the next free entries of its storage. The storage holds as many entries
// as the layout counted for T (every derivative row is at most as long as the T row it
// differentiates); a row that would run past it is refused and remembered.
class SspDerivRowWriter {
 public:
  SspDerivRowWriter(SparseRows* rows, int32_t capacity) : rows_(rows), capacity_(capacity) {}
  // Every row empty and the storage unused.
  void clear();
  // Row `row` becomes the `count` entries (columns ascending), replacing what it held.
  void setRow(int32_t row, const SparseEntry* entries, int32_t count);
  void setOne(int32_t row, int32_t column, double value) {
    const SparseEntry entry{column, value};
    setRow(row, &entry, 1);
  }
  // Appending: begin(row) starts row `row` afresh (nothing when it is the row being appended
  // to), add() appends one entry to it; the entries of a row are added together, columns
  // ascending. A row outside dT is refused, and so is every entry added until the next begin().
  void begin(int32_t row);
  void add(int32_t column, double value);
  // Row `row` becomes `values` on columns 0 .. width - 1, followed by the entries it held on
  // later columns (its earlier entries on those columns are replaced).
  void replaceLeading(int32_t row, const double* values, int32_t width);
  // Marks the rows as incomplete (a term had no room for its rows).
  void refuse() { refused_ = true; }
  bool refused() const { return refused_; }
  SparseRows* rows() const { return rows_; }
  int32_t capacity() const { return capacity_; }

 private:
  SparseRows* rows_;
  int32_t capacity_;
  int32_t row_ = -1;  // the row being appended to
  bool refused_ = false;
};

// The 2k rows of a cycle's transition derivative (k series from state `first`).
void sspCycleDerivRows(SspDerivRowWriter& rows, int32_t first, int32_t k,
                       const SspCycleRotationDeriv& d);

// The rows of dT by a general block's transition coefficient at (row, column): that entry, or
// with the scalar form (T = c I, one coefficient) every diagonal entry of the block's `width`
// states from `first`.
void sspGeneralTransitionCoefRows(SspDerivRowWriter& rows, bool scalarForm, int32_t first,
                                  int32_t width, int32_t row, int32_t column);

}  // namespace ssm
