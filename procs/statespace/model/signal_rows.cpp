// Signal rows of the states that stand for a response.
#include "procs/statespace/model/signal_rows.h"

#include "procs/statespace/model/system_assembly.h"
#include "statespace/dense_algebra.h"
#include "statespace/sparse_rows.h"
#include "statespace/vector_kernels.h"

namespace ssm {

void sspSignalTransition(const double* z, int32_t t0, const SparseRows* T, double* zT) {
  ssnSparseMulDense(zT, z, T, 1, t0, t0, 1, 0);
}

// An r below t0 would overwrite entries of the signal block itself. q stays with the caller, ready
// for sspSignalPairCovariance.
void sspSignalCovariance(const double* z, int32_t t0, int32_t r, double* Q, double* q) {
  ssnMatTimesSym(q, z, Q, 1, t0);
  for (int32_t j = 0; j < t0; ++j) sspPackedAt(Q, r, j) = q[j];
  // With z = (1, 2), variances 3 and 1 and covariance 0, q is (3, 2) and Q(r, r) is 7.
  sspPackedAt(Q, r, r) = ssnVecDot(q, z, t0);
}

double sspSignalPairCovariance(const double* q, const double* otherZ, int32_t t0) {
  return ssnVecDot(q, otherZ, t0);
}

void sspSignalCrossRow(const double* z, int32_t t0, int32_t r, double* C, int32_t stride,
                       int32_t columns) {
  double* target = C + static_cast<int64_t>(r) * stride;
  for (int32_t j = 0; j < columns; ++j) {
    double sum = 0.0;
    // The sum reads rows 0 to t0 - 1, so r >= t0 leaves its inputs intact.
    for (int32_t i = 0; i < t0; ++i) sum += z[i] * C[static_cast<int64_t>(i) * stride + j];
    target[j] = sum;
  }
}

}  // namespace ssm
