// Generalised inverses and ranks of packed symmetric non-negative definite matrices (cross
// products, Hessians): a pivoted sweep (g2-inverse) or the Moore-Penrose inverse by a singular
// value decomposition, chosen when the workspace is made; and the sandwich product and the
// covariance/correlation conversions of the covariance post-processing.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

// The work record of one use site, sized for the largest order it will see.
struct SweepWorkspace {
  uint8_t useDecomposition;  // 1: Moore-Penrose inverse by the decomposition; 0: pivoted sweep
  char mode[3];              // two blanks and a zero byte when made; no operation reads them
  int32_t rank;              // output: the rank found by the last zswpn call
  int32_t capacity;          // the order the arrays are sized for
  char* pivotFlags;          // capacity bytes: '1' swept (or a singular value kept), '0' not
  double tolerance;          // smallest share of its first diagonal a pivot must keep: 1e-10
  double* scratch;           // 2 capacity^2 doubles (decomposition only): the matrix, then V
  double* work;              // 3 capacity doubles: sweep scratch (or singular values and the
                             // decomposition's work), then the reference diagonal
};

// Pool flags of the workspace's blocks: zero-filled.
inline constexpr uint32_t kLdvSweepPoolFlags = 0x2002;

// A workspace for orders up to n from the pool, with the decomposition scratch when
// `wantDecomposition` is nonzero; *bytes (when given) receives the bytes obtained. Null for a
// null pool, n < 1, or an allocation that fails (blocks already obtained stay with the pool).
SweepWorkspace* ldvNewSweepWorkspace(HostPool* pool, int32_t n, int64_t* bytes,
                                     int32_t wantDecomposition);

// Returns the workspace's blocks, then the record, to the pool.
void ldvFreeSweepWorkspace(HostPool* pool, SweepWorkspace* workspace);

// Generalised inverse in place of the leading pivotCount x pivotCount block of the packed
// order-`order` matrix. Sweep path: the swept block holds the inverse of its given block, the
// unswept rows the residual matrix, the mixed elements the regression coefficients; rows
// dropped as collinear keep flag '0'. Decomposition path (pivotCount = order): the Moore-Penrose
// inverse. The rank and flags go to the workspace. 0 done; 1 when the order exceeds the
// capacity (nothing changed) or an element exceeds 5.643803094122288e102 in magnitude (on the
// sweep path the matrix is then left divided by its diagonal's absolute sum).
int32_t zswpn(double* matrix, int32_t pivotCount, int32_t order, SweepWorkspace* workspace);

// R = P Q P for packed symmetric P and Q of order n, into the packed R (which must not overlap
// P or Q); rowWork holds n doubles.
void ldvComputeQuadraticForms(int32_t n, const double* P, const double* Q, double* R,
                              double* rowWork);

// A packed covariance matrix in place into the correlation matrix; the standard deviations
// (0 for a non-positive variance) go to `sd`. Rows of zero variance become 0, diagonal
// included; correlations of magnitude at most 1.110223024625157e-13 become 0.
void ldvCovarianceToCorrelation(int32_t n, double* matrix, double* sd);

// dst(i, j) = left(i) src(i, j) right(j) for every packed element (dst may be src); returns n,
// or 0 when n <= 0.
int32_t ldvScalePackedBySides(double* dst, const double* left, const double* src,
                              const double* right, int32_t n);

// Zero-based index of the first element of largest magnitude; 0 when count <= 0.
int32_t ldvMaxAbsIndex(const double* values, int32_t count);

// Sum of a[k] b[k] c[k].
double ldvTripleDot(const double* a, const double* b, const double* c, int32_t n);

// Sum over k of P(i, k) Q(k, j) for packed symmetric P and Q of order n.
double ldvPackedRowDot(const double* P, int32_t i, const double* Q, int32_t j, int32_t n);
