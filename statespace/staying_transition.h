// The transition products of a system that stays for the pass and hands over its sparse rows
// and pair lists (StayingSystem with `sparse` set), formed in place by the passes instead of
// through the system table's calls at every step: T X, T' X, T P T' and T' N T. Each loop is
// that of the sparse kernel it stands for (sparse_rows.cpp), the same products and sums in the
// same order, so the results are the kernel's bit for bit; with the state order as a constant
// (withStateOrder of filter_pass_support.h) the row walk and the loops over the columns
// unroll.
#pragma once

#include <cstdint>

#include "statespace/filter_records.h"
#include "statespace/packed_rows.h"
#include "statespace/sparse_rows.h"

namespace ssn_detail {

// out (a by k) = T in (a by k, rows of k values): ssnSparseMulBlock(out, T, in, k, 0) for the
// a rows of T.
template <class Order, class Count>
[[gnu::always_inline]] inline void sparseRowsTimes(double* __restrict out, const SparseRows& T,
                                                   const double* __restrict in, Order a, Count k) {
  for (int32_t i = 0; i < a; ++i) {
    double* oi = out + int64_t{i} * k;
    const SparseRowSlot& row = T.rowTable[i];
    if (k == 1) {
      double sum = 0.0;
      for (int32_t e = 0; e < row.count; ++e) sum += row.first[e].value * in[row.first[e].column];
      oi[0] = 0.0 + sum;
      continue;
    }
    for (int32_t j = 0; j < k; ++j) oi[j] = 0.0;
    for (int32_t e = 0; e < row.count; ++e) {
      const double v = row.first[e].value;
      const double* inRow = in + int64_t{row.first[e].column} * k;
      for (int32_t j = 0; j < k; ++j) oi[j] += v * inRow[j];
    }
  }
}

// out (a by k) = T' in (a by k): ssnSparseTransposeMul(out, T, in, k, 0) for the a by a T,
// from the rows of T' (`transposed`, ssnNewSparseRows' transpose of T: row c holds the entries
// of column c of T by ascending row). The kernel clears out and adds each entry's products to
// it row by row of T; element (c, j) thus gets 0 + its products in the order of the rows of T,
// which is the order of row c of T', and a sum held in a register adds them in that order.
template <class Order, class Count>
[[gnu::always_inline]] inline void sparseRowsTransposedTimes(double* __restrict out,
                                                             const SparseRows& transposed,
                                                             const double* __restrict in, Order a,
                                                             Count k) {
  for (int32_t c = 0; c < a; ++c) {
    const SparseRowSlot& row = transposed.rowTable[c];
    double* oc = out + int64_t{c} * k;
    for (int32_t j = 0; j < k; ++j) {
      double sum = 0.0;
      for (int32_t e = 0; e < row.count; ++e)
        sum += row.first[e].value * in[int64_t{row.first[e].column} * k + j];
      oc[j] = sum;
    }
  }
}

// out (packed of order a) += Q[input] first second over the items, out cleared first unless
// accumulating: ssnPackedAddPairs(out, Q, a, items, count, accumulate). The items of one output
// element come one after the other (ssnSparsePairList walks the output elements in turn): a run
// of them adds to the element in a register, in the list's order.
template <class Order>
[[gnu::always_inline]] inline void addPairProducts(double* __restrict out,
                                                   const double* __restrict Q,
                                                   const SparsePairItem* items, int32_t count,
                                                   bool accumulate, Order a) {
  if (!accumulate)
    for (int64_t k = 0; k < packedRowStart(a); ++k) out[k] = 0.0;
  for (int32_t p = 0; p < count;) {
    const int32_t o = items[p].outputIndex;
    double sum = out[o];
    for (; p < count && items[p].outputIndex == o; ++p)
      sum += Q[items[p].inputIndex] * items[p].first->value * items[p].second->value;
    out[o] = sum;
  }
}

}  // namespace ssn_detail
