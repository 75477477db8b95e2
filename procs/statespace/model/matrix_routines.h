// Array routines of the model assembly and the run path: row-packed lower trapezoids, dense
// row-major matrices, packed symmetric matrices (element (i, j), j <= i, at i(i+1)/2 + j),
// and the covariance block of a k-fold integrated Wiener process.
#pragma once

#include <cstdint>

namespace ssm {

// Row-packed lower trapezoid of c rows and n columns (c >= n): row i holds its first
// min(i + 1, n) elements. The trapezoid routines do nothing unless n >= 1 and c >= n.
void sspUnpackLowerRows(const double* packed, double* dense, int32_t rows, int32_t columns,
                        bool zeroFirst);
void sspPackLowerRows(const double* dense, double* packed, int32_t rows, int32_t columns);

// target(i, j) = source(first + i, first + j) for the packed target of order k.
void sspPackedSubBlock(double* target, int32_t first, const double* source, int32_t order);
// target(first + i, first + j) = block(i, j) for the packed block of order `size`: the inverse of
// sspPackedSubBlock. Nothing when size <= 0.
void sspPackedInsertBlock(double* target, int32_t first, const double* block, int32_t size);
// The dense n x n form of a packed symmetric matrix.
void sspPackedToFull(const double* packed, int32_t n, double* dense);
// target(i, j) = S[i][j] + S[j][i] for j <= i.
void sspPackedSymSum(double* target, const double* dense, int32_t n);
// Rows n..2n-1, columns 0..n-1 of the packed target of order 2n = the dense n x n source.
void sspPackedSetLowerBlock(double* target, int32_t n, const double* dense);
// The k x k block at (offset, offset) of the packed target: the covariance of a k-fold
// integrated Wiener process with variance rate `scale` over an interval of length `interval`.
void sspIntegratedWienerCov(double* target, int32_t offset, int32_t order, double interval,
                            double scale);
// Whether a packed covariance of order n has a diagonal entry below zero beyond the rounding
// of the products that form it (below -1e-12 times the largest diagonal magnitude). False for
// a null matrix.
bool sspPackedNegativeDiagonal(const double* packed, int32_t n);

}  // namespace ssm
