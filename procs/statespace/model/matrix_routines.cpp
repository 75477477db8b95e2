// Packed and dense matrix routines of the state space procedure.
#include "procs/statespace/model/matrix_routines.h"

#include <algorithm>
#include <cmath>

#include "runtime/trap_math.h"
#include "statespace/packed_symmetric.h"

namespace ssm {

namespace {

// Needs j <= i, as nothing here swaps the two. Rows 0 to i - 1 hold i(i + 1) / 2 elements, so (2,
// 1) is at 3 + 1 = 4. The 64-bit arithmetic keeps the product from overflowing at large orders.
inline int64_t packedIndex(int64_t i, int64_t j) { return i * (i + 1) / 2 + j; }

double factorial(int32_t k) {
  double product = 1;
  for (int32_t m = 2; m <= k; ++m) product *= m;
  return product;
}

}  // namespace

void sspUnpackLowerRows(const double* packed, double* dense, int32_t rows, int32_t columns,
                        bool zeroFirst) {
  if (columns < 1 || rows < columns) return;
  // Without zeroFirst the elements above the diagonal keep what dense held.
  if (zeroFirst) std::fill_n(dense, static_cast<int64_t>(rows) * columns, 0.0);
  for (int32_t i = 0; i < rows; ++i) {
    // With 4 rows and 2 columns the packed rows hold 1, 2, 2 and 2 elements, 7 in all.
    const int32_t length = std::min(i + 1, columns);
    std::copy_n(packed, length, dense + static_cast<int64_t>(i) * columns);
    packed += length;
  }
}

void sspPackLowerRows(const double* dense, double* packed, int32_t rows, int32_t columns) {
  if (columns < 1 || rows < columns) return;
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t length = std::min(i + 1, columns);
    packed = std::copy_n(dense + static_cast<int64_t>(i) * columns, length, packed);
  }
}

void sspPackedSubBlock(double* target, int32_t first, const double* source, int32_t order) {
  // With first >= 0 each element moves to an equal or lower index and both sides run upward, so
  // target may be source itself.
  for (int32_t i = 0; i < order; ++i)
    for (int32_t j = 0; j <= i; ++j)
      target[packedIndex(i, j)] = source[packedIndex(first + i, first + j)];
}

void sspPackedInsertBlock(double* target, int32_t first, const double* block, int32_t size) {
  for (int32_t i = 0; i < size; ++i)
    for (int32_t j = 0; j <= i; ++j)
      target[packedIndex(first + i, first + j)] = block[packedIndex(i, j)];
}

void sspPackedToFull(const double* packed, int32_t n, double* dense) {
  for (int32_t i = 0; i < n; ++i)
    ssnUnpackSymRow(dense + static_cast<int64_t>(i) * n, packed, i, n);
}

void sspPackedSymSum(double* target, const double* dense, int32_t n) {
  for (int64_t i = 0; i < n; ++i)
    for (int64_t j = 0; j <= i; ++j)
      target[packedIndex(i, j)] = dense[i * n + j] + dense[j * n + i];
}

void sspPackedSetLowerBlock(double* target, int32_t n, const double* dense) {
  // Row n + i also holds i + 1 elements of the lower right block after these n, and they are left
  // alone. For n = 2 the copies start at 3 and 6.
  for (int64_t i = 0; i < n; ++i) std::copy_n(dense + i * n, n, target + packedIndex(n + i, 0));
}

void sspIntegratedWienerCov(double* target, int32_t offset, int32_t order, double interval,
                            double scale) {
  const int32_t k = order;
  for (int32_t i = 0; i < k; ++i)
    for (int32_t j = 0; j <= i; ++j) {
      // For order 2 and interval h the powers are 3, 2 and 1, which gives h^3 / 3, h^2 / 2 and h,
      // each times scale. The last state is the Wiener process itself.
      const int32_t power = 2 * k - 1 - i - j;
      target[packedIndex(offset + i, offset + j)] =
          scale * rtPow(interval, power) / (factorial(k - 1 - i) * factorial(k - 1 - j) * power);
    }
}

bool sspPackedNegativeDiagonal(const double* packed, int32_t n) {
  if (packed == nullptr) return false;
  double largest = 0.0, lowest = 0.0;
  // The step reads i before it is raised, so `at` visits the diagonal at 0, 2, 5, 9.
  for (int64_t i = 0, at = 0; i < n; at += i + 2, ++i) {
    largest = std::fmax(largest, std::fabs(packed[at]));
    lowest = std::fmin(lowest, packed[at]);
  }
  // The comparison is strict, so an all-zero diagonal passes. With a largest magnitude of 1e6,
  // entries down to -1e-6 pass as rounding.
  return lowest < -1e-12 * largest;
}

}  // namespace ssm
