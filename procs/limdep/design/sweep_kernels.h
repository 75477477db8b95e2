// The three numeric kernels of the design services: the symmetric sweep of one pivot of a
// packed matrix (no status bytes: the sign convention in which sweeping twice restores the
// matrix), the Cholesky row step, and the in-place inverse of the leading rows of a packed
// lower-triangular factor.
#pragma once

#include <cstdint>

#include "procs/limdep/design/least_squares_services.h"

namespace limdep {

// Sweeps pivot k of the packed symmetric order-n matrix in place when |a(k,k)| > |tolerance|:
// a(k,k) <- -1/d, a(i,k) <- a(i,k)/d, a(i,j) <- a(i,j) - a(i,k) a(k,j)/d. Gives 1, or 0 with the
// matrix unchanged (also for a NaN pivot or a k outside 0..n-1).
int32_t ldvSweepPivot(double* packed, int32_t n, int32_t k, double tolerance);

// Replaces the leading `rows` rows of the packed lower-triangular factor by the rows of its
// inverse (work: at least `rows` doubles); later rows are not touched. A pivot k whose diagonal
// has magnitude at most t is skipped: its column below the diagonal becomes 0, its diagonal
// keeps its value, row k holds L(k,0..k-1) times the inverse of the leading k x k block (as
// far as it was inverted), and the other rows and columns are the inverse of the matrix
// without row and column k. A NaN pivot is not skipped.
void ldvInvertLowerTriangle(double* packed, int32_t rows, double* work, double t);

// The kernels the design services of a levelization run on.
DesignKernels ldvDesignKernels();

}  // namespace limdep
