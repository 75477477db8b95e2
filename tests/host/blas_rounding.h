// What the installed BLAS's scaled addition does with rounding, for tests that compare bits
// with it: the kernels built for machines with fused multiply-add (the AVX-512 ones among
// them) round a x + y once, where a plain product and sum round twice.
#pragma once

#include <cblas.h>

#include <vector>

// With a = x = 1 + 2^-30 and y = -(1 + 2^-29) the product's last bit, 2^-60, survives only a
// fused operation.
inline bool blasFusesMultiplyAdd() {
  std::vector<double> x(8, 1.0 + 0x1p-30), y(8, -(1.0 + 0x1p-29));
  cblas_daxpy(8, 1.0 + 0x1p-30, x.data(), 1, y.data(), 1);
  return y[0] != 0.0;
}
