// The design services' kernels. The sweep reuses the packed sweep of the state-space kernels
// with every pivot marked unswept (that sweep then applies one uniform formula) and turns its
// result into the self-inverse sign convention; the Cholesky row is the numeric library's
// (ssnCholeskyRow); the triangular inverse is our own.
#include "procs/limdep/design/sweep_kernels.h"

#include <cmath>
#include <string>
#include <vector>

#include "interval/packed_index.h"
#include "procs/limdep/frame/host_thunks.h"
#include "statespace/dense_algebra.h"

namespace limdep {

int32_t ldvSweepPivot(double* packed, int32_t n, int32_t k, double tolerance) {
  if (packed == nullptr || k < 0 || k >= n) return 0;
  const double d = packed[ivlPackedIndex(k, k)];
  // A magnitude test of its own: the packed sweep reads a zero tolerance as "positive pivots
  // only", the services want any pivot above |tolerance| in magnitude.
  if (!(std::fabs(d) > std::fabs(tolerance)) || !std::isfinite(d)) return 0;
  std::string state(static_cast<size_t>(n), '0');
  std::vector<double> work(static_cast<size_t>(n));
  hostSweepPivot(packed, k, n, state.data(), work.data(), -0.5 * std::fabs(d));
  if (state[static_cast<size_t>(k)] != '1') return 0;
  // With every pivot unswept the packed sweep leaves +1/d on the diagonal and -a(k,j)/d left of
  // it in row k; the self-inverse form has -1/d and +a(k,j)/d there (column k below is alike).
  for (int32_t j = 0; j <= k; ++j) packed[ivlPackedIndex(k, j)] = -packed[ivlPackedIndex(k, j)];
  return 1;
}

void ldvInvertLowerTriangle(double* packed, int32_t rows, double* work, double t) {
  if (packed == nullptr || rows <= 0) return;
  const auto at = [packed](int32_t i, int32_t j) -> double& {
    return packed[ivlPackedIndex(i, j)];
  };
  // Gauss-Jordan on the rows in order: pivot k, with c = L(k,k), takes the rows below it off
  // the columns left of k (through column k), then row k becomes row k of the inverse,
  // -(1/c) times the row as the earlier pivots left it, with 1/c on the diagonal, and column
  // k below the diagonal is divided by c. No step changes a diagonal element before its own.
  for (int32_t k = 0; k < rows; ++k) {
    for (int32_t j = 0; j <= k; ++j) work[j] = at(k, j);
    const double c = work[k];
    // A pivot at or below the tolerance is skipped: its column below the diagonal becomes
    // zero, so later pivots never see it, while row k and L(k,k) keep what they hold now. A
    // pivot that is not a number fails the comparison and is not skipped.
    if (std::fabs(c) <= t) {
      for (int32_t j = k + 1; j < rows; ++j) at(j, k) = 0;
      continue;
    }
    for (int32_t j = k + 1; j < rows; ++j) work[j] = at(j, k);
    for (int32_t i = 0; i < k; ++i) {
      const double d = work[i] / c;
      for (int32_t j = k + 1; j < rows; ++j) at(j, i) -= work[j] * d;
    }
    const double factor = -1.0 / c;
    for (int32_t i = 0; i < k; ++i) at(k, i) *= factor;
    at(k, k) = 1.0 / c;
    for (int32_t j = k + 1; j < rows; ++j) at(j, k) /= c;
  }
}

DesignKernels ldvDesignKernels() {
  DesignKernels kernels;
  kernels.sweepPivot = ldvSweepPivot;
  kernels.choleskyRow = ssnCholeskyRow;
  kernels.invertLowerTriangle = ldvInvertLowerTriangle;
  return kernels;
}

}  // namespace limdep
