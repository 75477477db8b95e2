// The writer of dT's rows.
#include "procs/statespace/derivatives/deriv_row_writer.h"

#include <algorithm>

#include "statespace/rotation_block.h"
#include "statespace/row_writers.h"

namespace ssm {

// Empties by resetting counts only: stale entries stay in storage but no slot reaches them. The
// refusal flag is reset even when there are no rows.
void SspDerivRowWriter::clear() {
  refused_ = false;
  row_ = -1;
  if (rows_ == nullptr) return;
  rows_->entryCount = 0;
  if (rows_->rowTable == nullptr) return;
  for (int32_t i = 0; i < rows_->rows; ++i) rows_->rowTable[i] = SparseRowSlot{rows_->entries, 0};
}

void SspDerivRowWriter::setRow(int32_t row, const SparseEntry* entries, int32_t count) {
  // Ends any append in progress, so a later add() is refused until begin() opens a row again.
  row_ = -1;
  // The sum is taken in 64 bits so a large count cannot wrap past the capacity test. A refused row
  // keeps its previous entries.
  if (rows_ == nullptr || rows_->rowTable == nullptr || row < 0 || row >= rows_->rows ||
      count < 0 || static_cast<int64_t>(rows_->entryCount) + count > capacity_) {
    refused_ = true;
    return;
  }
  SparseEntry* first = rows_->entries + rows_->entryCount;
  std::copy(entries, entries + count, first);
  // Only the slot moves; entries the row held before still count against capacity until clear().
  rows_->rowTable[row] = SparseRowSlot{first, count};
  rows_->entryCount += count;
}

void SspDerivRowWriter::begin(int32_t row) {
  if (rows_ == nullptr || rows_->rowTable == nullptr || row < 0 || row >= rows_->rows) {
    refused_ = true;
    row_ = -1;
    return;
  }
  // Returning to a row after another was begun starts it empty instead of continuing it.
  if (row == row_) return;
  row_ = row;
  rows_->rowTable[row] = SparseRowSlot{rows_->entries + rows_->entryCount, 0};
}

void SspDerivRowWriter::add(int32_t column, double value) {
  // row_ is nonnegative only after begin() found rows_ and its table non-null, so testing it first
  // guards the dereferences that follow.
  if (row_ < 0 || rows_->entryCount >= capacity_ || column < 0 || column >= rows_->columns) {
    refused_ = true;
    return;
  }
  rows_->entries[rows_->entryCount++] = SparseEntry{column, value};
  ++rows_->rowTable[row_].count;
}

void SspDerivRowWriter::replaceLeading(int32_t row, const double* values, int32_t width) {
  row_ = -1;
  if (rows_ == nullptr || rows_->rowTable == nullptr || row < 0 || row >= rows_->rows) {
    refused_ = true;
    return;
  }
  const SparseRowSlot old = rows_->rowTable[row];
  int32_t kept = 0;
  // With width 2 and old columns 0, 1, 3, one entry is kept and the new row takes three fresh
  // entries.
  for (int32_t e = 0; e < old.count; ++e) kept += old.first[e].column >= width ? 1 : 0;
  if (rows_->entryCount + width + kept > capacity_) {
    refused_ = true;
    return;
  }
  // The new copy starts past all used entries, so it cannot overwrite the old ones still being
  // read.
  SparseEntry* first = rows_->entries + rows_->entryCount;
  int32_t n = 0;
  for (int32_t c = 0; c < width; ++c) first[n++] = SparseEntry{c, values[c]};
  for (int32_t e = 0; e < old.count; ++e)
    if (old.first[e].column >= width) first[n++] = old.first[e];
  rows_->rowTable[row] = SparseRowSlot{first, n};
  rows_->entryCount += n;
}

void sspCycleDerivRows(SspDerivRowWriter& rows, int32_t first, int32_t k,
                       const SspCycleRotationDeriv& d) {
  // The rotation's rows with the derivative pair (a, b) in place of (c, s).
  const auto setRow = [&rows](int32_t row, const SparseEntry* entries, int32_t count) {
    rows.setRow(row, entries, count);
  };
  WholeRowWriter<decltype(setRow)> writer(setRow);
  ssnRotationRows(writer, first, k, {d.a, d.b});
}

void sspGeneralTransitionCoefRows(SspDerivRowWriter& rows, bool scalarForm, int32_t first,
                                  int32_t width, int32_t row, int32_t column) {
  if (!scalarForm) {
    rows.setOne(row, column, 1.0);
    return;
  }
  for (int32_t i = 0; i < width; ++i) rows.setOne(first + i, first + i, 1.0);
}

}  // namespace ssm
