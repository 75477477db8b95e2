// The vector kernels: plain loops with several partial sums for the reductions, and the
// scaled additions, strided dot product, absolute sum and largest magnitude through BLAS
// level 1 (CBLAS, serial OpenBLAS), each call inside the floating-point guard; the checked
// scaled additions update short vectors by a loop whose finite results need no guard.
#include "statespace/vector_kernels.h"

#include <cblas.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "runtime/missing.h"
#include "statespace/fp_guard.h"

namespace {

// The BLAS reads a vector with a negative increment from its far end; handing it the lowest
// address keeps element i at x[i * inc] of the caller's pointer for every sign of inc.
template <class T>
T* blasBase(T* x, int32_t inc, int32_t n) {
  return inc < 0 ? x + static_cast<std::ptrdiff_t>(n - 1) * inc : x;
}

void guardedAxpy(int32_t n, double a, const double* x, int32_t incx, double* y, int32_t incy) {
  ssnFpGuarded([&] { cblas_daxpy(n, a, blasBase(x, incx, n), incx, blasBase(y, incy, n), incy); });
}

using ssn_detail::kCheckedLoopLimit;
using ssn_detail::kExponent;
using ssn_detail::kExponentUnit;

// The contiguous y += a x of the checked kernels. Short vectors are updated by a loop once every
// new element is known to be finite, with no flag to read: a scaled addition raises overflow or
// an invalid operation only where an element comes out infinite or NaN, and a vector with such
// an element goes through the flag-guarded BLAS call instead, which reports exactly what it
// raises (missing values, NaNs themselves, take that path too). Longer vectors scaled by another
// factor always take it: there the guard's cost is small beside the call's work.
void checkedAxpy(int32_t n, double a, const double* x, double* y) {
  // With a factor of magnitude 1 the product is exact, so a fused multiply-add rounds as the
  // plain sum does and the loop gives the BLAS's bits at every length.
  if (n < kCheckedLoopLimit || a == 1.0 || a == -1.0) {
    uint64_t anyNotFinite = 0;
    for (int32_t i = 0; i < n; ++i)
      anyNotFinite |= (std::bit_cast<uint64_t>(y[i] + a * x[i]) & kExponent) + kExponentUnit;
    if ((anyNotFinite >> 63) == 0) {
      for (int32_t i = 0; i < n; ++i) y[i] += a * x[i];
      return;
    }
  }
  guardedAxpy(n, a, x, 1, y, 1);
}

std::ptrdiff_t at(int32_t i, int32_t inc) { return static_cast<std::ptrdiff_t>(i) * inc; }

}  // namespace

void ssnVecAdd(double* z, const double* x, const double* y, int32_t n) {
  if (n <= 0) return;
  if (z == x) {
    if (n <= 2) {
      z[0] += y[0];
      if (n == 2) z[1] += y[1];
      return;
    }
    guardedAxpy(n, 1.0, y, 1, z, 1);
    return;
  }
  for (int32_t i = 0; i < n; ++i) z[i] = x[i] + y[i];
}

void ssnVecAddChecked(double* z, const double* y, int32_t n) {
  if (n <= 0) return;
  if (n <= 2) {
    z[0] += y[0];
    if (n == 2) z[1] += y[1];
    return;
  }
  checkedAxpy(n, 1.0, y, z);
}

double ssnDotStrided(const double* x, int32_t incx, const double* y, int32_t n) {
  return ssn_detail::partialSums(n, [&](int32_t i) { return x[at(i, incx)] * y[i]; });
}

double ssnDotBothStrided(const double* x, int32_t incx, const double* y, int32_t incy, int32_t n) {
  if (n <= 0) return 0.0;
  return ssnFpGuarded(
      [&] { return cblas_ddot(n, blasBase(x, incx, n), incx, blasBase(y, incy, n), incy); });
}

void ssnVecAxpy(double* z, const double* x, const double* y, int32_t n, double a) {
  if (n <= 0) return;
  if (z == x) {
    if (a == 0.0) return;
    if (n <= 2) {
      z[0] += a * y[0];
      if (n == 2) z[1] += a * y[1];
      return;
    }
    guardedAxpy(n, a, y, 1, z, 1);
    return;
  }
  if (a != 0.0) {
    for (int32_t i = 0; i < n; ++i) z[i] = x[i] + a * y[i];
  } else if (n < 13) {
    for (int32_t i = 0; i < n; ++i) z[i] = x[i];
  } else {
    std::memmove(z, x, static_cast<size_t>(n) * sizeof(double));
  }
}

void ssnAxpyContiguous(double* y, const double* x, int32_t n, double a) {
  if (n <= 0 || a == 0.0) return;
  if (n <= 2) {
    y[0] += a * x[0];
    if (n == 2) y[1] += a * x[1];
    return;
  }
  guardedAxpy(n, a, x, 1, y, 1);
}

void ssnAxpyContiguousChecked(double* y, const double* x, int32_t n, double a) {
  if (n <= 0 || a == 0.0) return;
  if (n <= 2) {
    y[0] += a * x[0];
    if (n == 2) y[1] += a * x[1];
    return;
  }
  checkedAxpy(n, a, x, y);
}

void ssnAxpyStrided(double* y, int32_t incy, const double* x, int32_t incx, int32_t n, double a) {
  if (n <= 0 || a == 0.0) return;
  if (n <= 2) {
    y[0] += a * x[0];
    if (n == 2) y[at(1, incy)] += a * x[at(1, incx)];
    return;
  }
  guardedAxpy(n, a, x, incx, y, incy);
}

void ssnAxpyCopy(double* z, const double* p, const double* q, int32_t n, double a) {
  if (n <= 0) return;
  if (a == 0.0) {
    for (int32_t i = 0; i < n; ++i) z[i] = p[i];
    return;
  }
  for (int32_t i = 0; i < n; ++i) z[i] = p[i] + a * q[i];
}

double ssnAbsSumStrided(const double* x, int32_t incx, int32_t n) {
  if (n <= 0) return 0.0;
  return ssnFpGuarded([&] {
    // The BLAS sums nothing for a non-positive increment: the sum does not depend on the
    // order, so a negative increment walks the same elements upwards, and a zero one is n
    // copies of x[0].
    if (incx == 0) return std::fabs(x[0]) * n;
    return cblas_dasum(n, blasBase(x, incx, n), incx < 0 ? -incx : incx);
  });
}

double ssnVecMaxAbs(const double* x, int32_t n) {
  if (n <= 0) return 0.0;
  const size_t k = ssnFpGuarded([&] { return cblas_idamax(n, x, 1); });
  return std::fabs(x[k < static_cast<size_t>(n) ? k : 0]);
}

double ssnVectorSum(const double* x, int32_t n) {
  return ssn_detail::partialSums(n, [&](int32_t i) { return x[i]; });
}

double ssnVecSumStrided(const double* x, int32_t inc, int32_t n) {
  return ssn_detail::partialSums(n, [&](int32_t i) { return x[at(i, inc)]; });
}

void ssnVecAddScalar(double* y, const double* x, int32_t n, double c) {
  for (int32_t i = 0; i < n; ++i) y[i] = x[i] + c;
}

void ssnVecScale(double* y, const double* x, int32_t n, double c) {
  for (int32_t i = 0; i < n; ++i) y[i] = c * x[i];
}

double ssnVecMax(const double* x, int32_t n) {
  if (n < 1) return kRtMissing;
  double best = x[0];
  for (int32_t i = 1; i < n; ++i) {
    if (x[i] > best) best = x[i];
  }
  return best;
}

double ssnVecMin(const double* x, int32_t n) {
  if (n < 1) return kRtMissing;
  double best = x[0];
  for (int32_t i = 1; i < n; ++i) {
    if (x[i] < best) best = x[i];
  }
  return best;
}

void ssnCopyStrided(double* dst, int32_t dstStep, const double* src, int32_t srcStep, int32_t n) {
  // Copied as 8-byte items so that missing-value and other NaN patterns pass bit for bit.
  for (int32_t i = 0; i < n; ++i) std::memcpy(dst + at(i, dstStep), src + at(i, srcStep), 8);
}

void ssnGatherStrided(double* out, const double* src, int32_t step, int32_t n) {
  for (int32_t i = 0; i < n; ++i) out[i] = src[at(i, step)];
}

void ssnPlaneRotate(double* x, int32_t incx, double* y, int32_t incy, int32_t n, double c,
                    double s) {
  for (int32_t i = 0; i < n; ++i) {
    const double xi = x[at(i, incx)];
    const double yi = y[at(i, incy)];
    x[at(i, incx)] = c * xi + s * yi;
    y[at(i, incy)] = c * yi - s * xi;
  }
}
