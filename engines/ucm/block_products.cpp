// Block-diagonal sandwich: for blocks I >= J, out_IJ = T_I P_IJ T_J' with P_IJ read from the
// two packed rows of block I (for I = J the symmetric block's lower triangle).
#include "engines/ucm/block_products.h"

#include <emmintrin.h>

#include <vector>

#include "interval/packed_index.h"

namespace {

double value(const SparseEntry* entry) { return entry != nullptr ? entry->value : 0.0; }

// The block's 2 by 2 matrix (a 1 by 1 block in element 0), transposed when asked.
void blockMatrix(const UcmTransitionBlock& block, int32_t transposed, double m[4]) {
  m[0] = value(block.entry[0]);
  m[1] = value(block.entry[transposed ? 2 : 1]);
  m[2] = value(block.entry[transposed ? 1 : 2]);
  m[3] = value(block.entry[3]);
}

}  // namespace

int32_t ucmTransitionBlocks(const SparseRows* T, UcmTransitionBlock* blocks) {
  int32_t count = 0;
  int32_t i = 0;
  while (i < T->rows) {
    const SparseRowSlot& row = T->rowTable[i];
    // A block of two when row i reaches column i + 1 or row i + 1 reaches column i.
    bool pair = false;
    for (int32_t e = 0; e < row.count; ++e) pair = pair || row.first[e].column == i + 1;
    if (i + 1 < T->rows) {
      const SparseRowSlot& nextRow = T->rowTable[i + 1];
      for (int32_t e = 0; e < nextRow.count; ++e) pair = pair || nextRow.first[e].column == i;
    }
    UcmTransitionBlock& block = blocks[count++];
    block = UcmTransitionBlock{i, pair ? 2 : 1, {nullptr, nullptr, nullptr, nullptr}};
    for (int32_t r = 0; r < block.size; ++r) {
      const SparseRowSlot& slot = T->rowTable[i + r];
      for (int32_t e = 0; e < slot.count; ++e) {
        const int32_t c = slot.first[e].column - i;
        if (c < 0 || c >= block.size) return -1;
        block.entry[2 * r + c] = &slot.first[e];
      }
    }
    i += block.size;
  }
  return count;
}

namespace {

// The two output rows of a block row, out0 and out1, and the rows that an accumulating sum adds
// to, from0 and from1: those of out itself, or those of the matrix that out is formed onto.
struct OutRows {
  double* out0;
  double* out1;
  const double* from0;
  const double* from1;
};

// One output element: v added to what `from` holds, or written.
template <bool kAccumulate>
[[gnu::always_inline]] inline void put(double* out, const double* from, double v) {
  *out = kAccumulate ? *from + v : v;
}

// Two lanes of an output row pair: v added to what the two elements at `from` hold, or written.
template <bool kAccumulate>
[[gnu::always_inline]] inline void putPair(double* out, const double* from, __m128d v) {
  _mm_storeu_pd(out, kAccumulate ? _mm_add_pd(_mm_loadu_pd(from), v) : v);
}

// out = T_I P_IJ T_J' for one pair of blocks I > J (every element below the diagonal). A block
// J of two states, the common case, takes the path in two-lane registers: with (p00, p01) and
// (p10, p11) the rows of P_IJ (the second zero when block I has one state, as one at a time),
// (m0, m1) = ti0 (p00, p01) + ti1 (p10, p11) and (m2, m3) likewise, then the output rows
// (m0 tj0 + m1 tj1, m0 tj2 + m1 tj3) and the same of m2, m3: each element the same products and
// sums in the same order as one at a time, so the same values.
template <bool kAccumulate>
[[gnu::always_inline]] inline void offDiagonal(const double* ti, int32_t sizeI, const double* tj,
                                               int32_t sizeJ, const double* row0,
                                               const double* row1, const OutRows& o, int32_t c) {
  if (sizeJ == 2) {
    const __m128d r0 = _mm_loadu_pd(row0 + c);
    const __m128d r1 = sizeI == 2 ? _mm_loadu_pd(row1 + c) : _mm_setzero_pd();
    const __m128d first = _mm_set_pd(tj[2], tj[0]);   // (tj0, tj2)
    const __m128d second = _mm_set_pd(tj[3], tj[1]);  // (tj1, tj3)
    const __m128d top =
        _mm_add_pd(_mm_mul_pd(_mm_set1_pd(ti[0]), r0), _mm_mul_pd(_mm_set1_pd(ti[1]), r1));
    putPair<kAccumulate>(o.out0 + c, o.from0 + c,
                         _mm_add_pd(_mm_mul_pd(_mm_unpacklo_pd(top, top), first),
                                    _mm_mul_pd(_mm_unpackhi_pd(top, top), second)));
    if (sizeI == 2) {
      const __m128d bottom =
          _mm_add_pd(_mm_mul_pd(_mm_set1_pd(ti[2]), r0), _mm_mul_pd(_mm_set1_pd(ti[3]), r1));
      putPair<kAccumulate>(o.out1 + c, o.from1 + c,
                           _mm_add_pd(_mm_mul_pd(_mm_unpacklo_pd(bottom, bottom), first),
                                      _mm_mul_pd(_mm_unpackhi_pd(bottom, bottom), second)));
    }
    return;
  }
  const double p00 = row0[c];
  const double p01 = sizeJ == 2 ? row0[c + 1] : 0.0;
  const double p10 = sizeI == 2 ? row1[c] : 0.0;
  const double p11 = sizeI == 2 && sizeJ == 2 ? row1[c + 1] : 0.0;
  const double m0 = ti[0] * p00 + ti[1] * p10;
  const double m1 = ti[0] * p01 + ti[1] * p11;
  const double m2 = ti[2] * p00 + ti[3] * p10;
  const double m3 = ti[2] * p01 + ti[3] * p11;
  put<kAccumulate>(o.out0 + c, o.from0 + c, m0 * tj[0] + m1 * tj[1]);
  if (sizeJ == 2) put<kAccumulate>(o.out0 + c + 1, o.from0 + c + 1, m0 * tj[2] + m1 * tj[3]);
  if (sizeI == 2) {
    put<kAccumulate>(o.out1 + c, o.from1 + c, m2 * tj[0] + m3 * tj[1]);
    if (sizeJ == 2) put<kAccumulate>(o.out1 + c + 1, o.from1 + c + 1, m2 * tj[2] + m3 * tj[3]);
  }
}

// out = T_I P_II T_I' for the diagonal block I (its lower triangle) at state a.
template <bool kAccumulate>
[[gnu::always_inline]] inline void diagonal(const double* ti, int32_t sizeI, int32_t a,
                                            const double* row0, const double* row1,
                                            const OutRows& o) {
  const double p00 = row0[a];
  const double p10 = sizeI == 2 ? row1[a] : 0.0;
  const double p11 = sizeI == 2 ? row1[a + 1] : 0.0;
  const double m0 = ti[0] * p00 + ti[1] * p10;
  const double m1 = ti[0] * p10 + ti[1] * p11;
  put<kAccumulate>(o.out0 + a, o.from0 + a, m0 * ti[0] + m1 * ti[1]);
  if (sizeI == 2) {
    const double m2 = ti[2] * p00 + ti[3] * p10;
    const double m3 = ti[2] * p10 + ti[3] * p11;
    put<kAccumulate>(o.out1 + a, o.from1 + a, m2 * ti[0] + m3 * ti[1]);
    put<kAccumulate>(o.out1 + a + 1, o.from1 + a + 1, m2 * ti[2] + m3 * ti[3]);
  }
}

// A block's entries of T (of T' when transposed), its first state and size and, for a block of
// two, the two-lane columns of T_J' that the output rows of a pair take: first = (tj0, tj2),
// second = (tj1, tj3). The pairs of a block row walk these records alone.
struct BlockFactors {
  double t[4];
  __m128d first;
  __m128d second;
  int32_t column;
  int32_t size;
};

template <bool kTransposed>
BlockFactors factorsOf(const UcmTransitionBlock& block, const double* stored) {
  BlockFactors f{{stored[0], stored[kTransposed ? 2 : 1], stored[kTransposed ? 1 : 2], stored[3]},
                 _mm_setzero_pd(),
                 _mm_setzero_pd(),
                 block.first,
                 block.size};
  f.first = _mm_set_pd(f.t[2], f.t[0]);
  f.second = _mm_set_pd(f.t[3], f.t[1]);
  return f;
}

// The output row pair (m0 tj0 + m1 tj1, m0 tj2 + m1 tj3) of the two lanes top = (m0, m1).
[[gnu::always_inline]] inline __m128d rowTimesFactors(__m128d top, const BlockFactors& fj) {
  return _mm_add_pd(_mm_mul_pd(_mm_unpacklo_pd(top, top), fj.first),
                    _mm_mul_pd(_mm_unpackhi_pd(top, top), fj.second));
}

// The pairs (I, J < I) of block row I of one matrix, I of kSizeI states: offDiagonal's products
// and sums for each, with the factors of every block J formed once for the call and the size of
// I a constant. Then the diagonal block I: for a block of two, the same two-lane steps on the
// rows (p00, p10) and (p10, p11) give (m0, m1) and (m2, m3) of diagonal's formula, and the
// output rows' lanes are its three elements (the top row's second lane, above the diagonal, is
// not stored); a block of one takes diagonal's scalar formula.
template <bool kAccumulate, int32_t kSizeI>
[[gnu::always_inline]] inline void blockRow(const BlockFactors* factors, int32_t I,
                                            const double* row0, const double* row1,
                                            const OutRows& o) {
  const BlockFactors& fi = factors[I];
  const double* ti = fi.t;
  const __m128d t0 = _mm_set1_pd(ti[0]);
  const __m128d t1 = _mm_set1_pd(ti[1]);
  const __m128d t2 = _mm_set1_pd(ti[2]);
  const __m128d t3 = _mm_set1_pd(ti[3]);
  for (const BlockFactors* fj = factors; fj != &fi; ++fj) {
    const int32_t c = fj->column;
    if (fj->size != 2) {
      offDiagonal<kAccumulate>(ti, kSizeI, fj->t, 1, row0, row1, o, c);
      continue;
    }
    const __m128d r0 = _mm_loadu_pd(row0 + c);
    const __m128d r1 = kSizeI == 2 ? _mm_loadu_pd(row1 + c) : _mm_setzero_pd();
    const __m128d top = _mm_add_pd(_mm_mul_pd(t0, r0), _mm_mul_pd(t1, r1));
    putPair<kAccumulate>(o.out0 + c, o.from0 + c, rowTimesFactors(top, *fj));
    if (kSizeI == 2) {
      const __m128d bottom = _mm_add_pd(_mm_mul_pd(t2, r0), _mm_mul_pd(t3, r1));
      putPair<kAccumulate>(o.out1 + c, o.from1 + c, rowTimesFactors(bottom, *fj));
    }
  }
  const int32_t a = fi.column;
  if constexpr (kSizeI == 2) {
    const __m128d r1 = _mm_loadu_pd(row1 + a);                      // (p10, p11)
    const __m128d r0 = _mm_unpacklo_pd(_mm_load_sd(row0 + a), r1);  // (p00, p10)
    const __m128d top = _mm_add_pd(_mm_mul_pd(t0, r0), _mm_mul_pd(t1, r1));
    const __m128d bottom = _mm_add_pd(_mm_mul_pd(t2, r0), _mm_mul_pd(t3, r1));
    const __m128d upper = rowTimesFactors(top, fi);
    put<kAccumulate>(o.out0 + a, o.from0 + a, _mm_cvtsd_f64(upper));
    putPair<kAccumulate>(o.out1 + a, o.from1 + a, rowTimesFactors(bottom, fi));
  } else {
    diagonal<kAccumulate>(ti, 1, a, row0, row1, o);
  }
}

// The sandwiches of `matrices` packed matrices P[e] into out[e], block row by block row: the
// blocks' factors are formed once (on the stack for up to kLocalBlocks blocks), and each matrix
// takes the same products and sums as alone. Each pair reads the elements of P it writes in out
// and no others, so out may be P itself. Accumulating, each sum is added to out[e]'s element, or
// with `onto` to onto[e]'s (out apart from onto).
constexpr int32_t kLocalBlocks = 32;

template <bool kAccumulate, bool kTransposed>
void sandwiches(const UcmTransitionBlock* blocks, int32_t count, const double* values,
                const double* const* P, double* const* out, int32_t matrices,
                const double* const* onto = nullptr) {
  BlockFactors local[kLocalBlocks];
  std::vector<BlockFactors> more;
  BlockFactors* factors = local;
  if (count > kLocalBlocks) {
    more.resize(static_cast<size_t>(count));
    factors = more.data();
  }
  for (int32_t I = 0; I < count; ++I)
    factors[I] = factorsOf<kTransposed>(blocks[I], values + 4 * int64_t{I});
  for (int32_t I = 0; I < count; ++I) {
    const int32_t a = factors[I].column;
    const int64_t start0 = ivlPackedIndex(a, 0);
    const int64_t start1 = start0 + a + 1;  // row a + 1
    for (int32_t e = 0; e < matrices; ++e) {
      const double* row0 = P[e] + start0;
      const double* row1 = P[e] + start1;
      const double* from = onto != nullptr ? onto[e] : out[e];
      const OutRows o{out[e] + start0, out[e] + start1, from + start0, from + start1};
      if (factors[I].size == 2)
        blockRow<kAccumulate, 2>(factors, I, row0, row1, o);
      else
        blockRow<kAccumulate, 1>(factors, I, row0, row1, o);
    }
  }
}

template <bool kAccumulate, bool kTransposed>
void sandwich(const UcmTransitionBlock* blocks, int32_t count, const double* values,
              const double* P, double* out) {
  sandwiches<kAccumulate, kTransposed>(blocks, count, values, &P, &out, 1);
}

}  // namespace

void ucmBlockValues(const UcmTransitionBlock* blocks, int32_t count, double* values) {
  for (int32_t I = 0; I < count; ++I) blockMatrix(blocks[I], 0, values + 4 * int64_t{I});
}

void ucmBlockSandwich(const UcmTransitionBlock* blocks, int32_t count, int32_t transposed,
                      const double* P, double* out, int32_t accumulate, const double* values) {
  if (transposed) {
    if (accumulate) {
      sandwich<true, true>(blocks, count, values, P, out);
    } else {
      sandwich<false, true>(blocks, count, values, P, out);
    }
  } else if (accumulate) {
    sandwich<true, false>(blocks, count, values, P, out);
  } else {
    sandwich<false, false>(blocks, count, values, P, out);
  }
}

void ucmBlockSandwichOnto(const UcmTransitionBlock* blocks, int32_t count, const double* P,
                          const double* Q, double* out, const double* values) {
  sandwiches<true, false>(blocks, count, values, &P, &out, 1, &Q);
}

void ucmBlockSandwiches(const UcmTransitionBlock* blocks, int32_t count, const double* const* P,
                        double* const* out, int32_t matrices, int32_t accumulate,
                        const double* values) {
  if (accumulate)
    sandwiches<true, false>(blocks, count, values, P, out, matrices);
  else
    sandwiches<false, false>(blocks, count, values, P, out, matrices);
}
