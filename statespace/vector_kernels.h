// Double-precision vector kernels shared by the filter, the dense and packed algebra, the
// engines and the procedures: sums, dot products, scaled additions, copies, extremes, a plane
// rotation and the sweep of a packed symmetric matrix on one pivot. The scaled additions, the
// strided dot product, the absolute sum and the largest magnitude go through the BLAS inside
// the floating-point guard of fp_guard.h (the checked scaled additions only when a result is not
// finite, or the vector is long and scaled); the rest are plain loops. Nothing allocates.
#pragma once

#include <bit>
#include <cstdint>

// Counts are element counts; a count <= 0 means no work and the neutral result (0, or the
// ordinary missing value for the extremes). Strides count elements and may be negative or
// zero: element i is always x[i * inc] from the pointer given.

// z = x + y. z may be x (in place).
void ssnVecAdd(double* z, const double* x, const double* y, int32_t n);

namespace ssn_detail {

// Four partial sums of f(i), i < n, added at the end: the order of every reduction of these
// kernels. Always inline: the filters' and smoothers' scalar loops take it of one value at
// every step, where a call outside the loop's registers costs more than the sum itself.
template <class Term>
[[gnu::always_inline]] inline double partialSums(int32_t n, Term term) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    s0 += term(i);
    s1 += term(i + 1);
    s2 += term(i + 2);
    s3 += term(i + 3);
  }
  for (; i < n; ++i) s0 += term(i);
  return (s0 + s1) + (s2 + s3);
}

}  // namespace ssn_detail

// Dot product of x and y. Always inline: the filters take it of a few state values at every
// step, where a call costs as much as the products (and a caller with n a constant gets the
// loop unrolled).
[[gnu::always_inline]] inline double ssnVecDot(const double* x, const double* y, int32_t n) {
  return ssn_detail::partialSums(n, [&](int32_t i) { return x[i] * y[i]; });
}

// Sum of x[i * incx] * y[i].
double ssnDotStrided(const double* x, int32_t incx, const double* y, int32_t n);

// Sum of x[i * incx] * y[i * incy].
double ssnDotBothStrided(const double* x, int32_t incx, const double* y, int32_t incy, int32_t n);

// z = x + a y. z may be x: then nothing happens when a = 0. When z is not x and a = 0, x is
// copied into z.
void ssnVecAxpy(double* z, const double* x, const double* y, int32_t n, double a);

// y = a x + y; nothing when a = 0.
void ssnAxpyContiguous(double* y, const double* x, int32_t n, double a);

// The in-place scaled additions in their checked form, for a computation that keeps the
// caller's exception flags once around itself (an FpFlagScope of fp_guard.h around a filter
// pass) instead of around each call. The results are those of the guarded kernels bit for bit,
// and so are the traps: a call that would overflow or make an invalid operation goes through
// the guarded BLAS call and traps there; a short vector, or one added with a factor of 1 or
// -1, whose new elements are all finite is updated by a loop without reading any flag. The flags
// that loop raises (inexact, underflow) are left to the caller's scope. z += y.
void ssnVecAddChecked(double* z, const double* y, int32_t n);
// y += a x; nothing when a = 0.
void ssnAxpyContiguousChecked(double* y, const double* x, int32_t n, double a);

namespace ssn_detail {

// Below this count the BLAS kernel in use forms each y + a x as a plain product and sum (its
// fused multiply-add blocks start at 16 elements), so a loop gives the same bits.
inline constexpr int32_t kCheckedLoopLimit = 16;

// Bit 63 of (exponent bits + one exponent unit) is set only for an all-ones exponent (an
// infinity or NaN): or-ed over new elements, it tests them all without a branch or a
// floating-point comparison.
inline constexpr uint64_t kExponent = 0x7FF0000000000000ull;
inline constexpr uint64_t kExponentUnit = 0x0010000000000000ull;

inline bool apart(const double* a, const double* b, int32_t n) { return a + n <= b || b + n <= a; }

}  // namespace ssn_detail

// y += a1 x1, then y += a2 x2: two ssnAxpyContiguousChecked calls, in one pass over y when the
// vector is short and neither step makes an element infinite or NaN. Always inline: the gradient
// filter's steps make one for each parameter at every step.
[[gnu::always_inline]] inline void ssnAxpyTwiceContiguousChecked(double* y, const double* x1,
                                                                 double a1, const double* x2,
                                                                 double a2, int32_t n) {
  using ssn_detail::apart;
  using ssn_detail::kCheckedLoopLimit;
  using ssn_detail::kExponent;
  using ssn_detail::kExponentUnit;
  // The single pass covers what both calls would do by their loops: 3 to 15 elements, neither
  // factor zero, every intermediate and final element finite. Anything else (or a y that
  // shares memory with x1 or x2) takes the two calls, from the untouched y.
  if (n > 2 && n < kCheckedLoopLimit && a1 != 0.0 && a2 != 0.0 && apart(y, x1, n) &&
      apart(y, x2, n)) {
    double result[kCheckedLoopLimit];
    uint64_t anyNotFinite = 0;
    for (int32_t i = 0; i < n; ++i) {
      const double first = y[i] + a1 * x1[i];
      result[i] = first + a2 * x2[i];
      anyNotFinite |= (std::bit_cast<uint64_t>(first) & kExponent) + kExponentUnit;
      anyNotFinite |= (std::bit_cast<uint64_t>(result[i]) & kExponent) + kExponentUnit;
    }
    if ((anyNotFinite >> 63) == 0) {
      for (int32_t i = 0; i < n; ++i) y[i] = result[i];
      return;
    }
  }
  ssnAxpyContiguousChecked(y, x1, n, a1);
  ssnAxpyContiguousChecked(y, x2, n, a2);
}

// y[i * incy] += a x[i * incx]; nothing when a = 0.
void ssnAxpyStrided(double* y, int32_t incy, const double* x, int32_t incx, int32_t n, double a);

// z = p + a q; a = 0 copies p into z.
void ssnAxpyCopy(double* z, const double* p, const double* q, int32_t n, double a);

// Sum of |x[i * incx]|.
double ssnAbsSumStrided(const double* x, int32_t incx, int32_t n);

// |x[k]| for the first k of largest magnitude.
double ssnVecMaxAbs(const double* x, int32_t n);

// Sum of x.
double ssnVectorSum(const double* x, int32_t n);

// Sum of x[i * inc].
double ssnVecSumStrided(const double* x, int32_t inc, int32_t n);

// y = x + c element by element (y may be x).
void ssnVecAddScalar(double* y, const double* x, int32_t n, double c);

// y = c x element by element (y may be x).
void ssnVecScale(double* y, const double* x, int32_t n, double c);

// Largest / smallest element; the ordinary missing value when n < 1.
double ssnVecMax(const double* x, int32_t n);
double ssnVecMin(const double* x, int32_t n);

// dst[i * dstStep] = src[i * srcStep].
void ssnCopyStrided(double* dst, int32_t dstStep, const double* src, int32_t srcStep, int32_t n);

// out[i] = src[i * step].
void ssnGatherStrided(double* out, const double* src, int32_t step, int32_t n);

// Plane rotation: x' = c x + s y, y' = c y - s x, both from the old values.
void ssnPlaneRotate(double* x, int32_t incx, double* y, int32_t incy, int32_t n, double c,
                    double s);

// Sweeps the packed symmetric matrix A of order n on pivot k. `state` holds one character per
// row, '1' for a swept row and '0' for one that is not; the sweep toggles state[k]. `work`
// holds n doubles. With d = A[k][k]: the sweep is skipped (nothing changes, not even the
// state) when tol >= 0 and d <= tol, when tol < 0 and |d| <= -tol, or when d or tol is NaN;
// so a zero pivot is never divided by. A k outside 0..n-1 changes nothing.
void ssnPackedSweep(double* A, int32_t k, int32_t n, char* state, double* work, double tol);
