// Kernels on packed symmetric matrices (lower triangle by rows, (i, j) at i(i+1)/2 + j) for the
// smallest canonical correlations of the SCAN statistics (whose Cholesky rows are the numeric
// library's ssnCholeskyRow): a symmetric row product, and the Wilkinson-Reinsch procedures TRED3
// (Householder tridiagonalisation), TRIDIB (eigenvalues by bisection), TINVIT (eigenvectors by
// inverse iteration) and TRBAK3 (back transformation). Nothing allocates: every array, work arrays
// included, is the caller's.
#pragma once

#include <cstdint>

// Statuses of dgsTridiagInverseIteration: a vector accepted after slow growth.
enum : int32_t {
  kDgsEigenOk = 0,
  kDgsEigenSlow = -10,      // growth >= 0.01 from the third iteration
  kDgsEigenSlower = -20,    // growth >= 1e-4 from the tenth iteration
  kDgsEigenNoGrowth = -30,  // growth below 1e-4 from the tenth, or the iteration cap reached
};

// Sum over i < n of S[j][i] u_i, rowJ pointing at the start of packed row j; 0 when n <= 0.
double dgsPackedSymRowDot(const double* rowJ, int64_t j, const double* u, int64_t n);

// TRED3: reduces the packed matrix of order n to tridiagonal form; block receives d (0..n-1),
// e (n..2n-1, e_0 = 0) and e2 (2n..3n-1, the squares); the packed array keeps the reflections.
void dgsPackedTridiagonalize(int32_t n, double* packed, double* block);

// TRIDIB: the |c| smallest (c < 0) or c largest (c > 0) eigenvalues of the tridiagonal block,
// with the tag of the submatrix each belongs to, ascending (descending with e2_0 = 2 for c > 0).
// eps1 > 0 is the absolute accuracy (else the machine's). work holds 2n doubles. Stores at most
// |c| values; returns how many were stored (0 when the wanted range is empty).
int32_t dgsTridiagBisection(int32_t n, int32_t c, double eps1, double* block, double* values,
                            int32_t* tags, double* work);

// TINVIT: the m eigenvectors (n doubles each, one after the other) of the tridiagonal block for
// the given eigenvalues and tags; work holds 5n doubles. Status 0 or one of the slow statuses
// above (the lowest reached).
int32_t dgsTridiagInverseIteration(int32_t n, int32_t m, const double* block, const double* values,
                                   const int32_t* tags, double* vectors, double* work);

// TRBAK3: turns the m eigenvectors of the tridiagonal matrix into those of the packed matrix
// that dgsPackedTridiagonalize reduced, in place.
void dgsPackedBackTransform(int32_t n, int32_t m, const double* packed, double* vectors);
