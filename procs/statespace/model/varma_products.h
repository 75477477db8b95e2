// Small dense products of the VARMA block routines: a packed symmetric matrix S (order n, lower
// triangle by rows) or a row-major dense matrix M multiplied by a diagonal diag(v) on one side,
// and M' S. Outputs are row-major; the scalings may work in place (out == M).
#pragma once

#include <cstdint>

namespace ssm {

// out (n x n) = diag(v) S.
void sspDiagTimesPacked(double* out, const double* v, const double* S, int32_t n);
// out (n x n) = S diag(v).
void sspPackedTimesDiag(double* out, const double* S, const double* v, int32_t n);
// out (n x columns) = diag(v) M for M n x columns.
void sspScaleRows(double* out, const double* v, const double* M, int32_t n, int32_t columns);
// out (a x n) = M' S for M n x a.
void sspTransTimesPacked(double* out, const double* M, const double* S, int32_t n, int32_t a);
// out (rows x n) = M diag(v) for M rows x n.
void sspScaleColumns(double* out, const double* M, const double* v, int32_t rows, int32_t n);

}  // namespace ssm

namespace ssm {

// out (k x k) = X S for X given as k diagonal values (xDiagonal = 1) or k x k, S packed k.
void sspVarmaTimesSigma(double* out, const double* X, int32_t xDiagonal, const double* S,
                        int32_t k);
// out (k x k) = Y X' for Y k x k and X diagonal (k values) or k x k.
void sspVarmaTimesTransposed(double* out, const double* Y, const double* X, int32_t xDiagonal,
                             int32_t k);

}  // namespace ssm
