// The design services' kernels. The sweep reuses the packed sweep of the state-space kernels
// with every pivot marked unswept (that sweep then applies one uniform formula) and turns its
// result into the self-inverse sign convention; the Cholesky row is the one of the diagnosis
// kernels; the triangular inverse is our own.
#include "procs/limdep/ldv_sweep_kernels.h"

#include <cmath>
#include <string>
#include <vector>

#include "diagnose/packed_eigen.h"
#include "interval/packed_index.h"
#include "procs/limdep/proc_host_thunks.h"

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
  const auto kept = [&](int32_t i) { return std::fabs(at(i, i)) > t; };
  // Column c of the inverse needs the factor's columns c and right of it, which are still
  // untouched when the columns are done from the left: it is made in `work`, then stored.
  for (int32_t c = 0; c < rows; ++c) {
    if (!kept(c)) {
      for (int32_t i = c; i < rows; ++i) at(i, c) = 0;
      continue;
    }
    work[c] = 1 / at(c, c);
    for (int32_t i = c + 1; i < rows; ++i) {
      if (!kept(i)) {
        work[i] = 0;
        continue;
      }
      double sum = 0;
      for (int32_t q = c; q < i; ++q) sum += at(i, q) * work[q];
      work[i] = -sum / at(i, i);
    }
    for (int32_t i = c; i < rows; ++i) at(i, c) = work[i];
  }
}

DesignKernels ldvDesignKernels() {
  DesignKernels kernels;
  kernels.sweepPivot = ldvSweepPivot;
  kernels.choleskyRow = dgsPackedCholeskyRow;
  kernels.invertLowerTriangle = ldvInvertLowerTriangle;
  return kernels;
}

}  // namespace limdep
