// Covariance post-processing on packed symmetric matrices: the sandwich P Q P of a robust
// covariance, covariance to correlation, scaling by row and column factors, and the small
// vector routines they and the sweep use.
#include <cmath>

#include "interval/packed_index.h"
#include "procs/limdep/numeric/sweep.h"

namespace {
// 500 times the double epsilon: a quotient this small is taken as rounding left over from a zero
// covariance.
constexpr double kZeroCorrelation = 1.110223024625157e-13;
}

int32_t ldvMaxAbsIndex(const double* values, int32_t count) {
  int32_t best = 0;
  // Starting below every magnitude lets an all-zero vector select index 0. The strict comparison
  // keeps the first of equals, so -3, 3, 1 also gives 0.
  double largest = -1;
  for (int32_t k = 0; k < count; ++k) {
    const double a = std::fabs(values[k]);
    if (a > largest) {
      largest = a;
      best = k;
    }
  }
  return best;
}

double ldvTripleDot(const double* a, const double* b, const double* c, int32_t n) {
  double sum = 0;
  for (int32_t k = 0; k < n; ++k) sum += a[k] * b[k] * c[k];
  return sum;
}

double ldvPackedRowDot(const double* P, int32_t i, const double* Q, int32_t j, int32_t n) {
  double sum = 0;
  // k runs on both sides of the diagonal, so this relies on ivlPackedIndex taking its two indices
  // in either order.
  for (int32_t k = 0; k < n; ++k) sum += P[ivlPackedIndex(i, k)] * Q[ivlPackedIndex(k, j)];
  return sum;
}

void ldvComputeQuadraticForms(int32_t n, const double* P, const double* Q, double* R,
                              double* rowWork) {
  for (int32_t i = 0; i < n; ++i) {
    // By symmetry, column i of Q P is row i of P Q. Holding it in rowWork makes each element of R
    // a single sum over l, and the whole product cubic in n. P and Q are still read after the
    // first rows of R are stored, which is why R may not overlap them.
    for (int32_t j = 0; j < n; ++j) rowWork[j] = ldvPackedRowDot(Q, j, P, i, n);  // (Q P)(j, i)
    for (int32_t k = 0; k <= i; ++k) {
      double sum = 0;
      for (int32_t l = 0; l < n; ++l) sum += rowWork[l] * P[ivlPackedIndex(l, k)];
      R[ivlPackedIndex(i, k)] = sum;
    }
  }
}

void ldvCovarianceToCorrelation(int32_t n, double* matrix, double* sd) {
  for (int32_t i = 0; i < n; ++i) {
    const double v = matrix[ivlPackedIndex(i, i)];
    sd[i] = v > 0 ? std::sqrt(v) : 0;
  }
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < i; ++j) {
      double& x = matrix[ivlPackedIndex(i, j)];
      // Variances 4 and 9 with covariance 3 give 3 / (2 * 3) = 0.5. Testing both deviations first
      // avoids a division by zero.
      x = (sd[i] != 0 && sd[j] != 0) ? x / (sd[i] * sd[j]) : 0;
      if (std::fabs(x) <= kZeroCorrelation) x = 0;
    }
    matrix[ivlPackedIndex(i, i)] = sd[i] != 0 ? 1 : 0;
  }
}

int32_t ldvScalePackedBySides(double* dst, const double* left, const double* src,
                              const double* right, int32_t n) {
  if (n <= 0) return 0;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j <= i; ++j) {
      // Each packed slot is read and written once, at the same offset, which is what permits dst
      // to be src.
      const int32_t p = ivlPackedIndex(i, j);
      dst[p] = left[i] * src[p] * right[j];
    }
  return n;
}
