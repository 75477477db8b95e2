// In-place writes into a laid-out transition matrix T and its transposed copy, which both run
// paths' builds share: the stored entry at a row and column, and a value written at its place
// in T and at the mirrored place in T'. The pattern is the layout's: a place it does not store
// is left alone.
#pragma once

#include <cstdint>

struct SparseRows;

namespace ssm {

// The value of the stored entry of `row` whose column is `column`; null when the matrix is null
// or the row stores none.
double* sspEntryAt(SparseRows* matrix, int32_t row, int32_t column);

// T(row, column) = value and, when Tt is not null, T'(column, row) = value. True when each of
// those places is stored.
bool sspSetTransitionPair(SparseRows* T, SparseRows* Tt, int32_t row, int32_t column, double value);

}  // namespace ssm
