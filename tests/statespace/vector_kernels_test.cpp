// Tests of the vector kernels: results against hand calculations and naive loops written
// here, the count-0 and negative-count neutral results, the aliasing rules of the scaled
// additions, and strides of every sign.
#include "statespace/vector_kernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "runtime/missing.h"
#include "statespace/small_kernels.h"

namespace {

// Strides are element counts from the pointer given; a negative stride walks down from it.
TEST(VectorKernelsTest, DotProductsAndSums) {
  const double x[] = {1, 2, 3, 4, 5, 6, 7};
  const double y[] = {7, 6, 5, 4, 3, 2, 1};
  // sum i (8 - i), i = 1..7 = 8 * 28 - 140 = 84.
  EXPECT_EQ(ssnVecDot(x, y, 7), 84.0);
  EXPECT_EQ(ssnVectorSum(x, 7), 28.0);
  EXPECT_EQ(ssnVecSumStrided(x, 2, 4), 1.0 + 3 + 5 + 7);
  EXPECT_EQ(ssnVecSumStrided(x + 6, -3, 3), 7.0 + 4 + 1);
  // x[0], x[2], x[4] with y[0..2]: 1*7 + 3*6 + 5*5 = 50.
  EXPECT_EQ(ssnDotStrided(x, 2, y, 3), 50.0);
  // Both strided through the BLAS: x[0], x[3], x[6] with y[0], y[2], y[4]: 7 + 20 + 21 = 48.
  EXPECT_EQ(ssnDotBothStrided(x, 3, y, 2, 3), 48.0);
  // Negative stride: x[6], x[5], x[4] with y[0], y[1], y[2]: 49 + 36 + 25 = 110.
  EXPECT_EQ(ssnDotBothStrided(x + 6, -1, y, 1, 3), 110.0);
  // Zero stride repeats x[1]: 2 * (7 + 6 + 5) = 36.
  EXPECT_EQ(ssnDotBothStrided(x + 1, 0, y, 1, 3), 36.0);
  // Long enough for every partial sum and the tail: sum of i^2, i = 1..7 = 140.
  EXPECT_EQ(ssnVecDot(x, x, 7), 140.0);
}

TEST(VectorKernelsTest, AbsoluteSumAndLargestMagnitude) {
  const double x[] = {1, -8, 3, -4, 8, -2};
  EXPECT_EQ(ssnAbsSumStrided(x, 1, 6), 26.0);
  EXPECT_EQ(ssnAbsSumStrided(x, 2, 3), 1.0 + 3 + 8);
  EXPECT_EQ(ssnAbsSumStrided(x + 5, -2, 3), 2.0 + 4 + 8);
  EXPECT_EQ(ssnAbsSumStrided(x + 1, 0, 3), 24.0);
  // -8 and 8 tie; the first of them is reported (both give 8).
  EXPECT_EQ(ssnVecMaxAbs(x, 6), 8.0);
  EXPECT_EQ(ssnVecMaxAbs(x + 2, 2), 4.0);
  EXPECT_EQ(ssnVecMax(x, 6), 8.0);
  EXPECT_EQ(ssnVecMin(x, 6), -8.0);
}

// Count 0 or negative: outputs untouched, 0 returned, and the ordinary missing value for the
// extremes.
TEST(VectorKernelsTest, EmptyAndNegativeCountsDoNothing) {
  for (int32_t n : {0, -3}) {
    double x[3] = {1, 2, 3};
    double y[3] = {4, 5, 6};
    double z[3] = {7, 8, 9};
    ssnVecAdd(z, x, y, n);
    ssnVecAdd(x, x, y, n);
    ssnVecAxpy(z, x, y, n, 2.0);
    ssnAxpyContiguous(y, x, n, 2.0);
    ssnAxpyStrided(y, 1, x, 1, n, 2.0);
    ssnAxpyCopy(z, x, y, n, 2.0);
    ssnVecAddScalar(z, x, n, 1.0);
    ssnVecScale(z, x, n, 2.0);
    ssnCopyStrided(z, 1, x, 1, n);
    ssnGatherStrided(z, x, 1, n);
    ssnPlaneRotate(x, 1, y, 1, n, 0.0, 1.0);
    EXPECT_EQ(ssnVecDot(x, y, n), 0.0);
    EXPECT_EQ(ssnDotStrided(x, 1, y, n), 0.0);
    EXPECT_EQ(ssnDotBothStrided(x, 1, y, 1, n), 0.0);
    EXPECT_EQ(ssnAbsSumStrided(x, 1, n), 0.0);
    EXPECT_EQ(ssnVecMaxAbs(x, n), 0.0);
    EXPECT_EQ(ssnVectorSum(x, n), 0.0);
    EXPECT_EQ(ssnVecSumStrided(x, 1, n), 0.0);
    EXPECT_EQ(std::bit_cast<uint64_t>(ssnVecMax(x, n)), std::bit_cast<uint64_t>(kRtMissing));
    EXPECT_EQ(std::bit_cast<uint64_t>(ssnVecMin(x, n)), std::bit_cast<uint64_t>(kRtMissing));
    EXPECT_EQ(x[0] + x[1] + x[2], 6.0);
    EXPECT_EQ(y[0] + y[1] + y[2], 15.0);
    EXPECT_EQ(z[0] + z[1] + z[2], 24.0);
  }
}

// The in-place forms take different paths for one, two and more elements (the last through
// the BLAS); every length must give the same element-wise result.
TEST(VectorKernelsTest, InPlaceAdditionsForEveryLength) {
  for (int32_t n = 1; n <= 17; ++n) {
    std::vector<double> x(n), y(n), expectAdd(n), expectAxpy(n);
    for (int32_t i = 0; i < n; ++i) {
      x[i] = 0.5 * i - 3;
      y[i] = 2.0 - i;
      expectAdd[i] = x[i] + y[i];
      expectAxpy[i] = x[i] - 1.5 * y[i];
    }
    std::vector<double> z = x;
    ssnVecAdd(z.data(), z.data(), y.data(), n);
    EXPECT_EQ(z, expectAdd) << "n = " << n;
    z = x;
    ssnVecAxpy(z.data(), z.data(), y.data(), n, -1.5);
    EXPECT_EQ(z, expectAxpy) << "n = " << n;
    z = x;
    ssnAxpyContiguous(z.data(), y.data(), n, -1.5);
    EXPECT_EQ(z, expectAxpy) << "n = " << n;
    std::vector<double> separate(n, 99.0);
    ssnVecAxpy(separate.data(), x.data(), y.data(), n, -1.5);
    EXPECT_EQ(separate, expectAxpy) << "n = " << n;
    ssnAxpyCopy(separate.data(), x.data(), y.data(), n, -1.5);
    EXPECT_EQ(separate, expectAxpy) << "n = " << n;
    ssnVecAdd(separate.data(), x.data(), y.data(), n);
    EXPECT_EQ(separate, expectAdd) << "n = " << n;
  }
}

// The checked loop that the small systems' passes take for the in-place sums of scale 1 and -1
// (small_kernels.h): the guarded kernels' bits at every length of the packed covariances of
// orders 1 to 8, on values of mixed magnitudes whose sums round, and the guarded kernel itself
// for a sum that is not finite.
TEST(VectorKernelsTest, CheckedLoopOfUnitScaleGivesTheGuardedKernelsBits) {
  for (int32_t n = 1; n <= 36; ++n) {
    std::vector<double> x(n), y(n);
    for (int32_t i = 0; i < n; ++i) {
      x[i] = std::sin(1.7 * i + 0.3) * std::pow(10.0, i % 7 - 3);
      y[i] = std::cos(0.9 * i) / 3.0 * std::pow(10.0, 2 - i % 5);
    }
    for (const double c : {1.0, -1.0}) {
      std::vector<double> loop = x, kernel = x;
      int32_t fallbacks = 0;
      ssn_detail::addScaledShort(loop.data(), y.data(), n, c, [&] { ++fallbacks; });
      if (c == 1.0)
        ssnVecAdd(kernel.data(), kernel.data(), y.data(), n);
      else
        ssnVecAxpy(kernel.data(), kernel.data(), y.data(), n, -1.0);
      EXPECT_EQ(fallbacks, 0);
      for (int32_t i = 0; i < n; ++i)
        EXPECT_EQ(std::bit_cast<uint64_t>(loop[i]), std::bit_cast<uint64_t>(kernel[i]))
            << "n = " << n << ", scale " << c << ", element " << i;
    }
  }
  std::vector<double> x = {1.0, 1.7e308, 2.0}, y = {1.0, 1.7e308, 3.0};
  int32_t fallbacks = 0;
  ssn_detail::addScaledShort(x.data(), y.data(), 3, 1.0, [&] { ++fallbacks; });
  EXPECT_EQ(fallbacks, 1);
  EXPECT_EQ(x[0], 1.0);  // left to the guarded kernel
}

// a = 0: a separate output receives a copy of x (loop below 13 elements, block copy from 13);
// in place nothing changes. ssnAxpyCopy with a = 0 copies too.
TEST(VectorKernelsTest, ZeroFactorCopiesOrLeavesAlone) {
  for (int32_t n : {3, 12, 13, 20}) {
    std::vector<double> x(n), y(n, 1.0), z(n, -7.0);
    for (int32_t i = 0; i < n; ++i) x[i] = i * 1.25;
    ssnVecAxpy(z.data(), x.data(), y.data(), n, 0.0);
    EXPECT_EQ(z, x);
    std::vector<double> same = x;
    ssnVecAxpy(same.data(), same.data(), y.data(), n, 0.0);
    EXPECT_EQ(same, x);
    ssnAxpyContiguous(same.data(), y.data(), n, 0.0);
    EXPECT_EQ(same, x);
    std::vector<double> w(n, -1.0);
    ssnAxpyCopy(w.data(), x.data(), y.data(), n, 0.0);
    EXPECT_EQ(w, x);
  }
}

// y[i * incy] += a x[i * incx] against a naive loop, for positive, negative and mixed strides
// and for the one- and two-element shortcuts.
TEST(VectorKernelsTest, StridedScaledAddition) {
  struct Case {
    int32_t n, incy, incx;
  };
  const Case cases[] = {{1, 2, 3},  {2, 2, 3},   {2, -2, 1}, {4, 2, 3},
                        {4, -1, 2}, {3, -2, -3}, {5, 1, -1}};
  for (const Case& c : cases) {
    std::vector<double> xs(32), ys(32);
    for (int i = 0; i < 32; ++i) {
      xs[i] = 1.0 + i;
      ys[i] = 100.0 - 2 * i;
    }
    // Start in the middle so that negative strides stay inside the arrays.
    double* y = ys.data() + 16;
    const double* x = xs.data() + 16;
    std::vector<double> expect = ys;
    for (int32_t i = 0; i < c.n; ++i) expect[16 + i * c.incy] += 0.5 * x[i * c.incx];
    ssnAxpyStrided(y, c.incy, x, c.incx, c.n, 0.5);
    EXPECT_EQ(ys, expect) << "n " << c.n << " incy " << c.incy << " incx " << c.incx;
  }
}

TEST(VectorKernelsTest, ElementwiseCopiesAndRotation) {
  const double x[] = {1, 2, 3, 4, 5, 6};
  double out[6] = {};
  ssnVecAddScalar(out, x, 3, 0.5);
  EXPECT_EQ(out[0], 1.5);
  EXPECT_EQ(out[2], 3.5);
  double scaled[6] = {1, 2, 3, 4, 5, 6};
  ssnVecScale(scaled, scaled, 6, -2.0);
  EXPECT_EQ(scaled[5], -12.0);
  double gathered[3];
  ssnGatherStrided(gathered, x + 1, 2, 3);
  EXPECT_EQ(gathered[0], 2.0);
  EXPECT_EQ(gathered[1], 4.0);
  EXPECT_EQ(gathered[2], 6.0);
  // Copies move the bits: a lettered missing value survives unchanged.
  double src[3] = {rtMissingWithCode(kRtMissingCodeLetterA), 2.0, 3.0};
  double dst[6] = {};
  ssnCopyStrided(dst + 4, -2, src, 1, 3);
  EXPECT_EQ(std::bit_cast<uint64_t>(dst[4]), std::bit_cast<uint64_t>(src[0]));
  EXPECT_EQ(dst[2], 2.0);
  EXPECT_EQ(dst[0], 3.0);
  // Rotation by 30 degrees: c = sqrt(3)/2, s = 1/2. (1, 0) -> x' = c, y' = -s; (0, 2) -> x' = 2s,
  // y' = 2c. The y vector is read with stride 2.
  const double c = std::sqrt(3.0) / 2, s = 0.5;
  double xs[2] = {1, 0};
  double ys[4] = {0, 99, 2, 99};
  ssnPlaneRotate(xs, 1, ys, 2, 2, c, s);
  EXPECT_DOUBLE_EQ(xs[0], c);
  EXPECT_DOUBLE_EQ(ys[0], -s);
  EXPECT_DOUBLE_EQ(xs[1], 1.0);
  EXPECT_DOUBLE_EQ(ys[2], 2 * c);
  EXPECT_EQ(ys[1], 99.0);
}

}  // namespace
