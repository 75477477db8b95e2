// Diagonal scalings and the transposed product with a packed symmetric matrix.
#include "procs/statespace/model/varma_products.h"

#include "statespace/dense_algebra.h"
#include "statespace/packed_symmetric.h"

namespace ssm {

namespace {

// Only the lower triangle is stored, row after row, so row i starts at i(i + 1)/2. An index above
// the diagonal is swapped to its mirror: (1, 2) reads S[2 * 3 / 2 + 1] = S[4], as (2, 1) does.
inline double packedAt(const double* S, int64_t i, int64_t j) {
  return i >= j ? S[i * (i + 1) / 2 + j] : S[j * (j + 1) / 2 + i];
}

}  // namespace

void sspDiagTimesPacked(double* out, const double* v, const double* S, int32_t n) {
  for (int64_t i = 0; i < n; ++i)
    for (int64_t j = 0; j < n; ++j) out[i * n + j] = v[i] * packedAt(S, i, j);
}

void sspPackedTimesDiag(double* out, const double* S, const double* v, int32_t n) {
  for (int64_t i = 0; i < n; ++i)
    for (int64_t j = 0; j < n; ++j) out[i * n + j] = packedAt(S, i, j) * v[j];
}

void sspScaleRows(double* out, const double* v, const double* M, int32_t n, int32_t columns) {
  for (int64_t i = 0; i < n; ++i)
    for (int64_t j = 0; j < columns; ++j) out[i * columns + j] = v[i] * M[i * columns + j];
}

// Entry (r, j) is the dot product of column r of M with column j of S. Unlike the scalings, out
// must not overlap M or S: both are still read after the first sums are stored.
void sspTransTimesPacked(double* out, const double* M, const double* S, int32_t n, int32_t a) {
  for (int64_t r = 0; r < a; ++r)
    for (int64_t j = 0; j < n; ++j) {
      double sum = 0.0;
      for (int64_t i = 0; i < n; ++i) sum += M[i * a + r] * packedAt(S, i, j);
      out[r * n + j] = sum;
    }
}

void sspScaleColumns(double* out, const double* M, const double* v, int32_t rows, int32_t n) {
  for (int64_t i = 0; i < rows; ++i)
    for (int64_t j = 0; j < n; ++j) out[i * n + j] = M[i * n + j] * v[j];
}

}  // namespace ssm

namespace ssm {

// xDiagonal also fixes how much of X is read: k values when it is nonzero, k * k otherwise.
void sspVarmaTimesSigma(double* out, const double* X, int32_t xDiagonal, const double* S,
                        int32_t k) {
  if (xDiagonal != 0)
    sspDiagTimesPacked(out, X, S, k);
  else
    ssnMatTimesSym(out, X, S, k, k);
}

void sspVarmaTimesTransposed(double* out, const double* Y, const double* X, int32_t xDiagonal,
                             int32_t k) {
  // A diagonal X is its own transpose, so Y X' reduces to scaling column j of Y by X[j].
  if (xDiagonal != 0)
    sspScaleColumns(out, Y, X, k, k);
  else
    ssnMatMulABt(out, Y, X, k, k, k);
}

}  // namespace ssm
