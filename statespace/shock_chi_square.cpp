// The corrected shock and the chi-square statistic of a block of it.
#include "statespace/shock_chi_square.h"

#include <algorithm>

#include "statespace/dense_algebra.h"
#include "statespace/packed_rows.h"
#include "statespace/packed_symmetric.h"
#include "statespace/vector_kernels.h"

using ssn_detail::packedRowStart;

// Corrects a shock and its covariance for the augmented estimate, then reduces a block of such a
// pair to a quadratic form and its rank. The x and V filled by the first function have the layout
// a ShockBlock points to in the second. Neither allocates: work areas come from the caller.
void ssnCorrectedShock(const double* s, const double* N, const double* B, int32_t n, int32_t m,
                       const double* p, const double* S, double* x, double* V, double* work) {
  if (n <= 0) return;
  const int64_t packed = packedRowStart(n);
  if (m < 1 || B == nullptr || p == nullptr || S == nullptr) {
    std::copy(s, s + n, x);
    std::copy(N, N + packed, V);
    return;
  }
  ssnMatMul(x, B, p, n, m, 1);
  // x already holds B p here, so s must be a separate array.
  ssnVecAdd(x, x, s, n);
  ssnPackedSandwich(work, B, S, B, n, m);
  ssnAxpyCopy(V, N, work, static_cast<int32_t>(packed), -1.0);
}

ShockChiSquare ssnBlockChiSquare(const ShockBlock& block, double tolerance, PivotOrder order,
                                 const ShockChiSquareScratch& scratch) {
  if (block.width <= 0) return {0.0, 0};
  const int32_t w = block.width, first = block.first;
  const double* V = block.V;
  double* work = scratch.work;
  if (!block.whole) {
    // The block's lower triangle, row by row.
    double* copy = scratch.work;
    // With first = 2, element (1, 0) of the block is V's (3, 2), at 6 + 2 = 8, and lands at
    // copy[1].
    for (int32_t i = 0; i < w; ++i)
      for (int32_t j = 0; j <= i; ++j)
        copy[packedRowStart(i) + j] = block.V[packedRowStart(first + i) + first + j];
    V = copy;
    // The inverse's scratch starts past the copy (6 doubles for width 3), which is still its
    // input.
    work = scratch.work + packedRowStart(w);
  }
  int32_t rank = 0;
  ssnSymGeneralInverse(V, w, scratch.inverse, nullptr, &rank, tolerance, work, scratch.pivots,
                       order == PivotOrder::BySize ? 1 : 0);
  // q = sum_j x_j (G x)_j, (G x)_j along packed row j and down column j.
  const double* xb = block.x + first;
  double q = 0.0;
  for (int32_t j = 0; j < w; ++j) {
    // Failed pivots have zero rows in the inverse, so they add nothing to q, in step with the
    // rank.
    const double g = ssn_detail::packedSymColumnDot(scratch.inverse, w, xb, j);
    if (scratch.estimate != nullptr) scratch.estimate[j] = g;
    q += xb[j] * g;
  }
  return {q, rank};
}
