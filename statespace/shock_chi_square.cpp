// The corrected shock and the chi-square statistic of a block of it.
#include "statespace/shock_chi_square.h"

#include <algorithm>

#include "statespace/dense_algebra.h"
#include "statespace/packed_rows.h"
#include "statespace/packed_symmetric.h"
#include "statespace/vector_kernels.h"

using ssn_detail::packedRowStart;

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
  ssnVecAdd(x, x, s, n);
  ssnPackedSandwich(work, B, S, B, n, m);
  ssnAxpyCopy(V, N, work, static_cast<int32_t>(packed), -1.0);
}

ShockChiSquare ssnBlockChiSquare(const double* x, const double* V, int32_t first, int32_t width,
                                 double tolerance, double* inverse, double* estimate, double* work,
                                 char* pivots, bool whole) {
  if (width <= 0) return {0.0, 0};
  const int32_t w = width;
  const double* block = V;
  double* scratch = work;
  if (!whole) {
    // The block's lower triangle, row by row.
    double* copy = work;
    for (int32_t i = 0; i < w; ++i)
      for (int32_t j = 0; j <= i; ++j)
        copy[packedRowStart(i) + j] = V[packedRowStart(first + i) + first + j];
    block = copy;
    scratch = work + packedRowStart(w);
  }
  int32_t rank = 0;
  ssnSymFactorRank(block, w, inverse, nullptr, &rank, nullptr, tolerance, scratch, pivots);
  // q = sum_j x_j (G x)_j, (G x)_j along packed row j and down column j.
  const double* xb = x + first;
  double q = 0.0;
  for (int32_t j = 0; j < w; ++j) {
    const double g = ssn_detail::packedSymColumnDot(inverse, w, xb, j);
    if (estimate != nullptr) estimate[j] = g;
    q += xb[j] * g;
  }
  return {q, rank};
}
