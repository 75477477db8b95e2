// The covariance propagation T P T' for transitions that are block diagonal with blocks of
// one or two states (levels, slopes, seasons in trigonometric form, cycles of order 1,
// autoregressions, regression coefficients): each output block is T_I P_IJ T_J', four
// multiplications per element instead of a pair list's eight, read in place from the sparse
// rows so that new parameter values are seen without a rebuild.
#pragma once

#include <cstdint>

#include "statespace/sparse_rows.h"

// One diagonal block of T: its first state, its size (1 or 2) and its entries (null: zero),
// entry[2 r + c] at T(first + r, first + c).
struct UcmTransitionBlock {
  int32_t first;
  int32_t size;
  const SparseEntry* entry[4];
};

// Lays T out as diagonal blocks into `blocks` (room for T's row count); gives the number of
// blocks, or -1 when T is not block diagonal with blocks of at most two states.
int32_t ucmTransitionBlocks(const SparseRows* T, UcmTransitionBlock* blocks);

// The blocks' current values, 4 doubles per block (a 1 by 1 block in its first), read from
// T's entries: refreshed whenever T's values change.
void ucmBlockValues(const UcmTransitionBlock* blocks, int32_t count, double* values);

// out (packed n) = T P T' (transposed: T' P T) for the blocks with their `values`; added to out
// when accumulating, else out is overwritten.
void ucmBlockSandwich(const UcmTransitionBlock* blocks, int32_t count, int32_t transposed,
                      const double* P, double* out, int32_t accumulate, const double* values);

// out = Q + T P T' (packed n): each element Q's plus the sandwich's, what ucmBlockSandwich
// accumulating into a copy of Q gives, without the copy; out apart from Q (it may be P).
void ucmBlockSandwichOnto(const UcmTransitionBlock* blocks, int32_t count, const double* P,
                          const double* Q, double* out, const double* values);

// out[e] = T P[e] T' for e < matrices (the derivatives of a covariance, one per parameter) in
// one pass over the block pairs, each the values ucmBlockSandwich gives it.
void ucmBlockSandwiches(const UcmTransitionBlock* blocks, int32_t count, const double* const* P,
                        double* const* out, int32_t matrices, int32_t accumulate,
                        const double* values);
