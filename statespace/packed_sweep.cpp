// The sweep of a packed symmetric matrix on one pivot (Goodnight's sweep operator in packed
// storage). The state string records which pivots are swept; because only the lower triangle
// is stored, the sign of an element between a swept and an unswept row depends on those
// states, so the same routine both sweeps a pivot and sweeps it back.
#include <cmath>

#include "statespace/packed_rows.h"
#include "statespace/vector_kernels.h"

using ssn_detail::packedRowStart;

namespace {

// True when the pivot passes the tolerance test; NaN pivots and tolerances never pass, so
// a zero or undefined pivot is never divided by.
bool pivotPasses(double d, double tol) {
  if (tol >= 0.0) return d > tol;
  if (tol < 0.0) return std::fabs(d) > -tol;
  return false;
}

}  // namespace

void ssnPackedSweep(double* A, int32_t k, int32_t n, char* state, double* work, double tol) {
  if (n <= 0 || k < 0 || k >= n) return;
  double* rowK = A + packedRowStart(k);
  const double d = rowK[k];
  if (!pivotPasses(d, tol)) return;
  const bool f = state[k] == '1';
  auto sameState = [&](int32_t j) { return (state[j] == '1') == f; };

  rowK[k] = 1.0 / d;
  state[k] = f ? '0' : '1';

  // Row k left of the diagonal: keep the old values, scale by the pivot with the sign that
  // turns them into the full matrix's column k.
  for (int32_t j = 0; j < k; ++j) {
    work[j] = rowK[j];
    rowK[j] = sameState(j) ? rowK[j] / d : -rowK[j] / d;
  }
  work[k] = 0.0;
  // Column k below the diagonal.
  for (int32_t r = k + 1; r < n; ++r) {
    double& ark = A[packedRowStart(r) + k];
    work[r] = sameState(r) ? ark : -ark;
    ark /= d;
  }
  // Rows above the pivot: a_ij -= a_kj a_ki / d.
  for (int32_t i = 0; i < k; ++i) {
    double* rowI = A + packedRowStart(i);
    const double factor = rowK[i];
    if (factor == 0.0) continue;
    for (int32_t j = 0; j <= i; ++j) rowI[j] -= work[j] * factor;
  }
  // Rows below the pivot (work[k] = 0 leaves a_rk itself as set above).
  for (int32_t r = k + 1; r < n; ++r) {
    double* rowR = A + packedRowStart(r);
    const double factor = rowR[k];
    if (factor == 0.0) continue;
    for (int32_t j = 0; j <= r; ++j) rowR[j] -= work[j] * factor;
  }
  for (int32_t j = 0; j < k; ++j) {
    if (sameState(j)) rowK[j] = -rowK[j];
  }
}
