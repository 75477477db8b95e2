// The rows of a state that stands for a response's signal at the next time point: with z the
// response's loading on the t0 signal states, the state's transition row is z' T over the
// signal rows, its disturbance covariance z' Q, its cross-block row z' C and its state input
// z' c. The main path's carried response rows and the stored-model path's response rows both
// form them here; each then completes the row in its own way.
#pragma once

#include <cstdint>

struct SparseRows;

namespace ssm {

// zT (t0 values) = z' times the first t0 rows of T, restricted to the t0 signal columns.
void sspSignalTransition(const double* z, int32_t t0, const SparseRows* T, double* zT);

// q (t0 values) = z' Q over the signal states of the packed Q; then Q(r, j) = q(j) for j < t0
// and Q(r, r) = q' z. Q(r', r) of another state r' that stands for a response with loading z'
// is q' z' (sspSignalPairCovariance).
void sspSignalCovariance(const double* z, int32_t t0, int32_t r, double* Q, double* q);
double sspSignalPairCovariance(const double* q, const double* otherZ, int32_t t0);

// C(r, j) = z' C(0 .. t0-1, j) for j < columns, in the row-major C of row stride `stride`.
void sspSignalCrossRow(const double* z, int32_t t0, int32_t r, double* C, int32_t stride,
                       int32_t columns);

}  // namespace ssm
