// Internal helpers of the packed kernels: the start of a packed row and the product of a row
// vector with a packed symmetric matrix, walking the packed rows in storage order.
#pragma once

#include <cstdint>

#include "statespace/vector_kernels.h"

namespace ssn_detail {

// y += a x as a plain loop: the products keep to loops and leave the BLAS (and its guard,
// which costs more than a short row) to the kernels that are defined to call it.
inline void addScaledRow(double* y, const double* x, int32_t n, double a) {
  for (int32_t j = 0; j < n; ++j) y[j] += a * x[j];
}

// Position of packed row i.
inline int64_t packedRowStart(int32_t i) { return (static_cast<int64_t>(i) * (i + 1)) >> 1; }

// w (n values) = S x = x S for the packed symmetric S of order n. Row i of S contributes its
// left part to w[0..i) (scaled by x_i) and its dot product with x[0..i) to w_i, so both inner
// loops run over contiguous memory.
inline void packedSymTimesVec(const double* S, int32_t n, const double* x, double* w) {
  for (int32_t i = 0; i < n; ++i) w[i] = 0.0;
  const double* row = S;
  for (int32_t i = 0; i < n; ++i) {
    const double xi = x[i];
    double sum = row[i] * xi;
    for (int32_t j = 0; j < i; ++j) w[j] += row[j] * xi;
    sum += ssnVecDot(row, x, i);
    w[i] += sum;
    row += i + 1;
  }
}

// (x S)_j alone: packed row j up to the diagonal, then down column j, the step from row k to
// row k + 1 being k + 1 positions.
inline double packedSymColumnDot(const double* S, int32_t n, const double* x, int32_t j) {
  const double* row = S + packedRowStart(j);
  double sum = ssnVecDot(row, x, j);
  const double* p = row + j;
  for (int32_t k = j; k < n; ++k) {
    sum += *p * x[k];
    p += k + 1;
  }
  return sum;
}

}  // namespace ssn_detail

namespace ssn_detail {

// Sum over k of S(i, k) R(j, k) for packed symmetric S and R of order n: element (i, j) of
// S R. Each operand is read along its packed row up to the diagonal and then down its column.
inline double packedSymRowDot(const double* S, const double* R, int32_t i, int32_t j, int32_t n) {
  const int32_t lo = i < j ? i : j;
  const int32_t hi = i < j ? j : i;
  const double* si = S + packedRowStart(i);
  const double* rj = R + packedRowStart(j);
  double sum = ssnVecDot(si, rj, lo + 1);
  // k in (lo, hi]: the operand of the lower row walks down its column lo; the other reads its
  // row. Rows of the column walk start at packedRowStart(lo + 1).
  const double* column = (i < j ? S : R) + packedRowStart(lo + 1) + lo;
  const double* row = i < j ? rj : si;
  for (int32_t k = lo + 1; k <= hi; ++k) {
    sum += *column * row[k];
    column += k + 1;
  }
  // k beyond both diagonals: both operands walk down their columns.
  int64_t start = packedRowStart(hi + 1);
  for (int32_t k = hi + 1; k < n; ++k) {
    sum += S[start + i] * R[start + j];
    start += k + 1;
  }
  return sum;
}

}  // namespace ssn_detail
