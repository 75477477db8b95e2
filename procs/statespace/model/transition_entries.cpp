// In-place writes into a laid-out T and its transposed copy.
#include "procs/statespace/model/transition_entries.h"

#include "statespace/sparse_rows.h"

namespace ssm {

double* sspEntryAt(SparseRows* matrix, int32_t row, int32_t column) {
  if (matrix == nullptr || matrix->rowTable == nullptr || row < 0 || row >= matrix->rows)
    return nullptr;
  const SparseRowSlot& slot = matrix->rowTable[row];
  // The scan compares every stored column until one matches, so it needs no column order. The
  // returned pointer leads into the matrix's own storage.
  for (int32_t s = 0; s < slot.count; ++s)
    if (slot.first[s].column == column) return &slot.first[s].value;
  return nullptr;
}

bool sspSetTransitionPair(SparseRows* T, SparseRows* Tt, int32_t row, int32_t column,
                          double value) {
  double* entry = sspEntryAt(T, row, column);
  if (entry != nullptr) *entry = value;
  if (Tt == nullptr) return entry != nullptr;
  // The mirrored write does not depend on the first: if T lacks the place, the copy can still
  // change while the result is false.
  double* transposed = sspEntryAt(Tt, column, row);
  if (transposed != nullptr) *transposed = value;
  return entry != nullptr && transposed != nullptr;
}

}  // namespace ssm
