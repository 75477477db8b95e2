// Internal helpers of the packed kernels and the filter passes: the start of a packed row and
// the size of a packed matrix, and the products of a row vector with packed symmetric matrices,
// walking the packed rows in storage order.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "statespace/vector_kernels.h"

namespace ssn_detail {

// y += a x as a plain loop: the products keep to loops and leave the BLAS (and its guard,
// which costs more than a short row) to the kernels that are defined to call it.
inline void addScaledRow(double* y, const double* x, int32_t n, double a) {
  for (int32_t j = 0; j < n; ++j) y[j] += a * x[j];
}

// Position of packed row i.
inline int64_t packedRowStart(int32_t i) {
  return (static_cast<int64_t>(i) * (static_cast<int64_t>(i) + 1)) >> 1;
}

// Doubles of a packed symmetric matrix of order n.
inline int64_t packedSize(int32_t n) { return packedRowStart(n); }

// out += alpha x x' over the packed rows of order n, out apart from x (each row a loop the
// compiler can vectorize: every element still gets its own product and sum, so the bits do not
// change). Inline, so that a caller whose order is a constant gets the loops unrolled.
template <int32_t... kRows>
[[gnu::always_inline]] inline void addRank1EachRow(double* __restrict out,
                                                   const double* __restrict x, double alpha,
                                                   std::integer_sequence<int32_t, kRows...>) {
  // Row kRow at its packed start, its loop of a constant length.
  const auto addRow = [&]<int32_t kRow>(std::integral_constant<int32_t, kRow>) {
    double* row = out + (kRow * (kRow + 1)) / 2;
    const double a = alpha * x[kRow];
    for (int32_t j = 0; j <= kRow; ++j) row[j] += a * x[j];
  };
  (addRow(std::integral_constant<int32_t, kRows>{}), ...);
}

template <class Order>
inline void addRank1Rows(double* __restrict out, const double* __restrict x, Order n,
                         double alpha) {
  if constexpr (!std::is_same_v<Order, int32_t>) {
    // A constant order: the rows' loops of constant lengths, which the compiler unrolls
    // without the tests of a loop whose length it does not know.
    addRank1EachRow(out, x, alpha, std::make_integer_sequence<int32_t, Order::value>{});
  } else {
    double* row = out;
    for (int32_t i = 0; i < n; ++i) {
      const double a = alpha * x[i];
      for (int32_t j = 0; j <= i; ++j) row[j] += a * x[j];
      row += i + 1;
    }
  }
}

// out = in + alpha x x' over the packed rows of order n: addRank1Rows on a copy of `in`, without
// the copy (each element the same product and sum), out apart from in and x.
template <int32_t... kRows>
[[gnu::always_inline]] inline void addRank1EachRowFrom(double* __restrict out,
                                                       const double* __restrict in,
                                                       const double* __restrict x, double alpha,
                                                       std::integer_sequence<int32_t, kRows...>) {
  const auto addRow = [&]<int32_t kRow>(std::integral_constant<int32_t, kRow>) {
    constexpr int32_t kStart = (kRow * (kRow + 1)) / 2;
    const double a = alpha * x[kRow];
    for (int32_t j = 0; j <= kRow; ++j) out[kStart + j] = in[kStart + j] + a * x[j];
  };
  (addRow(std::integral_constant<int32_t, kRows>{}), ...);
}

template <class Order>
inline void addRank1RowsFrom(double* __restrict out, const double* __restrict in,
                             const double* __restrict x, Order n, double alpha) {
  if constexpr (!std::is_same_v<Order, int32_t>) {
    addRank1EachRowFrom(out, in, x, alpha, std::make_integer_sequence<int32_t, Order::value>{});
  } else {
    int64_t k = 0;
    for (int32_t i = 0; i < n; ++i) {
      const double a = alpha * x[i];
      for (int32_t j = 0; j <= i; ++j, ++k) out[k] = in[k] + a * x[j];
    }
  }
}

// out += alpha (x y' + y x') and then beta z z', element by element over the packed rows of
// order n, out apart from x, y and z. Inline, so that a caller whose order is a constant gets
// the loops unrolled (the same products and sums).
// Row kRow of addRank2ThenRank1Rows, its length a constant.
template <int32_t kRow>
[[gnu::always_inline]] inline void addRank2ThenRank1Row(double* __restrict row,
                                                        const double* __restrict x,
                                                        const double* __restrict y, double alpha,
                                                        const double* __restrict z, double beta) {
  const double xi = x[kRow];
  const double yi = y[kRow];
  const double b = beta * z[kRow];
  for (int32_t j = 0; j <= kRow; ++j) {
    const double v = xi * y[j] + yi * x[j];
    const double afterRank2 = row[j] + alpha * v;
    row[j] = afterRank2 + b * z[j];
  }
}

template <int32_t... kRows>
[[gnu::always_inline]] inline void addRank2ThenRank1EachRow(
    double* __restrict out, const double* __restrict x, const double* __restrict y, double alpha,
    const double* __restrict z, double beta, std::integer_sequence<int32_t, kRows...>) {
  (addRank2ThenRank1Row<kRows>(out + (kRows * (kRows + 1)) / 2, x, y, alpha, z, beta), ...);
}

template <class Order>
inline void addRank2ThenRank1Rows(double* __restrict out, const double* __restrict x,
                                  const double* __restrict y, double alpha,
                                  const double* __restrict z, double beta, Order n) {
  if constexpr (!std::is_same_v<Order, int32_t>) {
    // A constant order: each row's loop has a constant length, which the compiler unrolls
    // without the tests of a loop whose length it does not know.
    addRank2ThenRank1EachRow(out, x, y, alpha, z, beta,
                             std::make_integer_sequence<int32_t, Order::value>{});
  } else {
    double* row = out;
    for (int32_t i = 0; i < n; ++i) {
      const double xi = x[i];
      const double yi = y[i];
      const double b = beta * z[i];
      for (int32_t j = 0; j <= i; ++j) {
        const double v = xi * y[j] + yi * x[j];
        const double afterRank2 = row[j] + alpha * v;
        row[j] = afterRank2 + b * z[j];
      }
      row += i + 1;
    }
  }
}

// out += (scaled ? z : 1) S(., j) for packed S of order n, out apart from S.
template <bool kScaled, class Order>
[[gnu::always_inline]] inline void addSymColumn(double* __restrict out, const double* __restrict S,
                                                int32_t j, Order n, double z) {
  const double* row = S + packedRowStart(j);
  for (int32_t i = 0; i <= j; ++i) out[i] += kScaled ? z * row[i] : row[i];
  const double* column = row + j + (j + 1);  // element (j + 1, j)
  for (int32_t r = j + 1; r < n; ++r) {
    out[r] += kScaled ? z * *column : *column;
    column += r + 1;
  }
}

// out (n values) = S z' for the packed symmetric S of order n and an observation row z that is
// mostly zeros and ones, out apart from S and z. Column j of S is read where it lies (row j up
// to the diagonal, then down the column), so no copy of it is made; the sums run in the same
// order as over an unpacked row. Inline, so that a caller whose order is a constant gets the
// loops unrolled (the same products and sums).
template <class Order>
[[gnu::always_inline]] inline void addSelectedColumn(double* __restrict out,
                                                     const double* __restrict S,
                                                     const double* __restrict z, int32_t j,
                                                     Order n) {
  const double zj = z[j];
  if (zj == 0.0) return;
  if (zj == 1.0)
    addSymColumn<false>(out, S, j, n, zj);
  else
    addSymColumn<true>(out, S, j, n, zj);
}

template <int32_t... kColumns>
[[gnu::always_inline]] inline void addEachSelectedColumn(
    double* __restrict out, const double* __restrict S, const double* __restrict z,
    std::integer_sequence<int32_t, kColumns...>) {
  constexpr int32_t kOrder = sizeof...(kColumns);
  (addSelectedColumn(out, S, z, kColumns, std::integral_constant<int32_t, kOrder>{}), ...);
}

template <class Order>
inline void symTimesSelectionRow(double* __restrict out, const double* __restrict S,
                                 const double* __restrict z, Order n) {
  if constexpr (!std::is_same_v<Order, int32_t>) {
    // A constant order: the columns in the same order, each with its column index a constant,
    // so that its two loops have constant lengths, into sums of the function's own that the
    // compiler keeps in registers (in `out`, the columns' stores of different widths would meet
    // the next column's loads).
    double sums[Order::value];
    for (int32_t i = 0; i < n; ++i) sums[i] = 0.0;
    addEachSelectedColumn(sums, S, z, std::make_integer_sequence<int32_t, Order::value>{});
    for (int32_t i = 0; i < n; ++i) out[i] = sums[i];
  } else {
    for (int32_t i = 0; i < n; ++i) out[i] = 0.0;
    for (int32_t j = 0; j < n; ++j) addSelectedColumn(out, S, z, j, n);
  }
}

// y (count values, count <= n) = the first count elements of x S for the packed symmetric S
// of order n. Row l of S contributes its left part to y[0..min(l, count)) (scaled by x_l) and,
// when l < count, its dot product with x[0..l] to y_l, so both inner loops run over contiguous
// memory.
inline void packedSymTimesVecPrefix(const double* S, int32_t n, const double* x, int32_t count,
                                    double* y) {
  for (int32_t j = 0; j < count; ++j) y[j] = 0.0;
  const double* row = S;
  for (int32_t l = 0; l < n; ++l) {
    const double xl = x[l];
    if (l < count) {
      double sum = row[l] * xl;
      for (int32_t j = 0; j < l; ++j) y[j] += row[j] * xl;
      sum += ssnVecDot(row, x, l);
      y[l] += sum;
    } else {
      for (int32_t j = 0; j < count; ++j) y[j] += row[j] * xl;
    }
    row += l + 1;
  }
}

// w (n values) = S x = x S for the packed symmetric S of order n.
inline void packedSymTimesVec(const double* S, int32_t n, const double* x, double* w) {
  packedSymTimesVecPrefix(S, n, x, n, w);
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
