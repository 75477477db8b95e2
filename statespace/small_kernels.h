// Inline forms of the dense and packed kernels that the filter step and the smoother take at
// every observation, for callers that know the state order as a constant (withStateOrder of
// filter_pass_support.h): the loops then unroll into straight products and sums. Each one runs
// the same products and sums in the same order as the kernel it stands for, so the results
// are those of the kernel bit for bit; only the call, the general loop bounds and (for the
// scaled additions) the BLAS call and its flag guard go.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "statespace/packed_rows.h"
#include "statespace/vector_kernels.h"

namespace ssn_detail {

// out (c values) = x M for the a values x and the a by c matrix M: ssnMatMul(out, x, M, 1, a, c).
template <class Order>
[[gnu::always_inline]] inline void rowTimesMatrix(double* __restrict out,
                                                  const double* __restrict x,
                                                  const double* __restrict M, Order a, int32_t c) {
  for (int32_t j = 0; j < c; ++j) out[j] = 0.0;
  for (int32_t l = 0; l < a; ++l) {
    const double s = x[l];
    const double* row = M + int64_t{l} * c;
    for (int32_t j = 0; j < c; ++j) out[j] += s * row[j];
  }
}

// out (c values) = z M for a row z of zeros, ones and other values: ssnVecTimesMatSkipZero.
template <class Order>
[[gnu::always_inline]] inline void selectionRowTimesMatrix(double* __restrict out,
                                                           const double* __restrict z,
                                                           const double* __restrict M, Order a,
                                                           int32_t c) {
  for (int32_t j = 0; j < c; ++j) out[j] = 0.0;
  for (int32_t l = 0; l < a; ++l) {
    const double s = z[l];
    if (s == 0.0) continue;
    const double* row = M + int64_t{l} * c;
    if (s == 1.0) {
      for (int32_t j = 0; j < c; ++j) out[j] += row[j];
    } else {
      for (int32_t j = 0; j < c; ++j) out[j] += s * row[j];
    }
  }
}

// out (a values) = S x' for the packed symmetric S of order a: ssnSymTimesMatT(out, S, x, a, 1).
template <class Order>
[[gnu::always_inline]] inline void symTimesVector(double* __restrict out,
                                                  const double* __restrict S,
                                                  const double* __restrict x, Order a) {
  for (int32_t i = 0; i < a; ++i) out[i] = packedSymColumnDot(S, a, x, i);
}

// x' S x for the packed symmetric S of order n: ssnPackedQuadraticForm(S, n, x, 1, &out, 0, 0).
inline double packedQuadratic(const double* S, int32_t n, const double* x) {
  double value = 0.0;
  const double* row = S;
  for (int32_t l = 0; l < n; ++l) {
    value += x[l] * (row[l] * x[l] + 2.0 * ssnVecDot(row, x, l));
    row += l + 1;
  }
  return value;
}

// y += c x for a short vector (n below the checked loop limit): the loop once every new element
// is known to be finite, as the checked kernels take it; a result that is not finite goes to
// `kernel` (the guarded kernel the caller stands for), which raises what it raises.
template <class Order, class Kernel>
[[gnu::always_inline]] inline void addScaledShort(double* __restrict y, const double* __restrict x,
                                                  Order n, double c, Kernel&& kernel) {
  if (c == 0.0) return;
  uint64_t notFinite = 0;
  for (int32_t i = 0; i < n; ++i)
    notFinite |= (std::bit_cast<uint64_t>(y[i] + c * x[i]) & kExponent) + kExponentUnit;
  if ((notFinite >> 63) != 0) {
    kernel();
    return;
  }
  for (int32_t i = 0; i < n; ++i) y[i] += c * x[i];
}

// out += alpha (x y' + y x') over the packed rows of order n: ssnPackedRank2Update with
// accumulation, out apart from x and y.
template <class Order>
[[gnu::always_inline]] inline void addRank2Rows(double* __restrict out, const double* __restrict x,
                                                const double* __restrict y, Order n, double alpha) {
  double* row = out;
  for (int32_t i = 0; i < n; ++i) {
    const double xi = x[i];
    const double yi = y[i];
    for (int32_t j = 0; j <= i; ++j) {
      const double v = xi * y[j] + yi * x[j];
      row[j] = row[j] + alpha * v;
    }
    row += i + 1;
  }
}

}  // namespace ssn_detail

namespace ssn_detail {

// Whether Order is a constant of withStateOrder (a small order) rather than a plain value.
template <class Order>
inline constexpr bool kConstantOrder = !std::is_same_v<Order, int32_t>;

// y += c x, as ssnAxpyContiguous (or its checked form) gives it: for short vectors by the loop
// of the checked kernels, else through `kernel`.
template <class Count, class Kernel>
[[gnu::always_inline]] inline void addScaled(double* __restrict y, const double* __restrict x,
                                             Count n, double c, Kernel&& kernel) {
  if (n <= 0 || c == 0.0) return;
  if (n < kCheckedLoopLimit)
    addScaledShort(y, x, n, c, kernel);
  else
    kernel();
}

// to = from for n values (a loop the compiler unrolls for a constant n; memcpy otherwise).
template <class Count>
[[gnu::always_inline]] inline void copyShort(double* to, const double* from, Count n) {
  if constexpr (kConstantOrder<Count>) {
    for (int32_t i = 0; i < n; ++i) to[i] = from[i];
  } else {
    if (n > 0 && to != from) std::memcpy(to, from, static_cast<size_t>(n) * sizeof(double));
  }
}

// to = 0 for n values: a loop where the caller has the state order as a constant (n is then
// a few values), memset otherwise, so that a small system's step makes no call.
template <class Order>
[[gnu::always_inline]] inline void clearShort(Order, double* to, int64_t n) {
  if constexpr (kConstantOrder<Order>) {
    for (int64_t i = 0; i < n; ++i) to[i] = 0.0;
  } else {
    if (n > 0) std::memset(to, 0, static_cast<size_t>(n) * sizeof(double));
  }
}

// Every subnormal value of x (n values) set to +0, the others kept: a value is subnormal when it
// is not zero and its magnitude lies below the smallest normal number (a NaN fails the
// comparison, an infinity is not below it). Comparisons that run two values at a time, where a
// classification (std::fpclassify) takes a chain of branches for each one.
inline void clearSubnormals(double* x, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    const double v = x[i];
    x[i] = std::fabs(v) < std::numeric_limits<double>::min() && v != 0.0 ? 0.0 : v;
  }
}

// Whether every element of `after` (n values) is finite and none moved from `before` by more
// than `relative` times the largest magnitude in `before`: the largest change compared with that
// bound, std::max passing over a NaN (of `before`) in either. First the bound and the finiteness
// of `after` (from its exponent bits, two at a time, without a branch): the largest magnitude in
// two-lane registers, four lanes in all, each a chain of maxima that takes x > m ? x : m, as
// std::max(m, x) does (a NaN x leaves m), and the lanes' maxima are the largest in any order. Then
// the changes against the bound, which stop at the first one above it: a covariance that still
// moves shows so at once. A NaN change is above no bound, as the largest change passed over it.
inline bool settledWithin(const double* before, const double* after, int64_t n, double relative) {
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
  const __m128i exponent = _mm_set1_epi64x(static_cast<int64_t>(kExponent));
  const __m128i exponentUnit = _mm_set1_epi64x(static_cast<int64_t>(kExponentUnit));
  __m128d lanes01 = _mm_setzero_pd();
  __m128d lanes23 = _mm_setzero_pd();
  __m128i notFiniteLanes = _mm_setzero_si128();
  int64_t k = 0;
  for (; k + 4 <= n; k += 4) {
    lanes01 = _mm_max_pd(_mm_and_pd(_mm_loadu_pd(before + k), magnitude), lanes01);
    lanes23 = _mm_max_pd(_mm_and_pd(_mm_loadu_pd(before + k + 2), magnitude), lanes23);
    const __m128i bits01 = _mm_castpd_si128(_mm_loadu_pd(after + k));
    const __m128i bits23 = _mm_castpd_si128(_mm_loadu_pd(after + k + 2));
    notFiniteLanes =
        _mm_or_si128(notFiniteLanes, _mm_add_epi64(_mm_and_si128(bits01, exponent), exponentUnit));
    notFiniteLanes =
        _mm_or_si128(notFiniteLanes, _mm_add_epi64(_mm_and_si128(bits23, exponent), exponentUnit));
  }
  uint64_t notFiniteBits[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(notFiniteBits), notFiniteLanes);
  uint64_t notFinite = notFiniteBits[0] | notFiniteBits[1];
  double largest = 0.0;
  for (; k < n; ++k) {
    notFinite |= (std::bit_cast<uint64_t>(after[k]) & kExponent) + kExponentUnit;
    largest = std::max(largest, std::fabs(before[k]));
  }
  if ((notFinite >> 63) != 0) return false;
  double lane[4];
  _mm_storeu_pd(lane, lanes01);
  _mm_storeu_pd(lane + 2, lanes23);
  largest = std::max(largest, std::max(std::max(lane[0], lane[1]), std::max(lane[2], lane[3])));
  const double bound = relative * largest;
  for (k = 0; k < n; ++k)
    if (std::fabs(after[k] - before[k]) > bound) return false;
  return true;
}

// to = from for n values, the same way.
template <class Order>
[[gnu::always_inline]] inline void copyFor(Order, double* to, const double* from, int64_t n) {
  if constexpr (kConstantOrder<Order>) {
    for (int64_t i = 0; i < n; ++i) to[i] = from[i];
  } else {
    if (n > 0 && to != from) std::memcpy(to, from, static_cast<size_t>(n) * sizeof(double));
  }
}

}  // namespace ssn_detail

namespace ssn_detail {

// out (m values) = M x for the m by n matrix M: ssnMatMul(out, M, x, m, n, 1).
template <class Order>
[[gnu::always_inline]] inline void matrixTimesVector(double* __restrict out,
                                                     const double* __restrict M,
                                                     const double* __restrict x, Order m,
                                                     int32_t n) {
  for (int32_t i = 0; i < m; ++i) {
    const double* row = M + int64_t{i} * n;
    double sum = 0.0;
    for (int32_t l = 0; l < n; ++l) sum += row[l] * x[l];
    out[i] = sum;
  }
}

// The packed m by m product A S B' for m by n A and B and the packed symmetric S of order n:
// ssnPackedSandwich(out, A, S, B, m, n).
template <class Order>
[[gnu::always_inline]] inline void packedSandwich(double* __restrict out,
                                                  const double* __restrict A,
                                                  const double* __restrict S,
                                                  const double* __restrict B, Order m, int32_t n) {
  for (int64_t k = 0; k < packedRowStart(m); ++k) out[k] = 0.0;
  for (int32_t i = 0; i < m; ++i) {
    const double* ai = A + int64_t{i} * n;
    double* oi = out + packedRowStart(i);
    for (int32_t j = 0; j < n; ++j) {
      const double c = packedSymColumnDot(S, n, ai, j);
      for (int32_t k = 0; k <= i; ++k) oi[k] += B[int64_t{k} * n + j] * c;
    }
  }
}

}  // namespace ssn_detail
