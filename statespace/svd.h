// Singular value decomposition A = U diag(w) V' of a small dense matrix by the Golub-Reinsch
// algorithm (Householder bidiagonalisation, implicit-shift QR sweeps, then signs fixed and
// values sorted), for the UCM engine's least-squares steps. Row-major storage with row stride n;
// the column and row operations go through the vector kernels. No allocation: e is the scratch.
#pragma once

#include <cstdint>

// Statuses of ssnLeastSquaresSolve and ssnSvdDiagonalize; -(k + 1) reports that singular
// value k (0-based) did not converge within 50 sweeps or a rotation of its cancellation step
// degenerated (the arrays then hold intermediate values).
enum : int32_t {
  kSsnSvdOk = 0,
  kSsnSvdResidualSuperdiagonal = 1,  // sweeps done but max |e| above sqrt(tol): not normalised
  kSsnSvdBadArguments = 2            // m < n, n < 1, a null array, or an entry that is not
                                     // finite or is above kSsnSvdLargestEntry in magnitude;
                                     // nothing is written
};

// Most of the sweeps' arithmetic squares singular values; entries up to this size keep it
// finite.
inline constexpr double kSsnSvdLargestEntry = 1e150;

// Decomposes the m by n matrix A (m >= n). With V a separate n by n array, A receives U (m by
// n, orthonormal columns) and V the right singular vectors as columns; with V == A only V is
// formed, in A's storage (for a symmetric positive semidefinite A, whose U equals V); with V
// null only U is formed. w receives the n singular values, non-negative and decreasing; each
// singular pair has a positive sum of entries (or a positive dominant entry when that sum is
// below 1.053671212772351e-8), entries of magnitude at most n 1.11e-14 being set to 0. e holds
// n doubles of scratch. Returns a status above.
int32_t ssnLeastSquaresSolve(int32_t m, int32_t n, double* A, double* V, double* w, double* e);

// The three phases, called in this order; `uWanted` is set exactly when V is not A.
// Householder reduction to upper bidiagonal form (diagonal in w, superdiagonal in e) and the
// accumulation of the transformations; returns the bound max_i (|w_i| + |e_i|).
double ssnSvdBidiagonalize(bool uWanted, int32_t m, int32_t n, double* A, double* V, double* w,
                           double* e);
// Implicit-shift QR sweeps with the tolerance max(m, n) 2^-53 bound; a status above.
int32_t ssnSvdDiagonalize(bool uWanted, int32_t m, int32_t n, double* A, double* V, double* w,
                          double* e, double bound);
// Cleans tiny entries, fixes the sign of each singular pair and sorts the values into
// decreasing order with their columns.
void ssnSvdNormalize(bool uWanted, int32_t m, int32_t n, double* A, double* V, double* w,
                     double* e);
