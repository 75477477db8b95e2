// LDLᵀ factorisation of a packed symmetric matrix without pivoting, and the inverse from the
// factors column by column (forward substitution, scaling by D, back substitution), worked in
// the output's own storage.
#include "engines/esm/packed_ldlt.h"

#include <cmath>

#include "interval/packed_index.h"

int32_t esmPackedLdlt(double* a, int32_t m, double eps) {
  const int32_t size = m * (m + 1) / 2;
  double largest = 0.0;
  for (int32_t i = 0; i < size; ++i) largest = std::fmax(largest, std::fabs(a[i]));
  const double tolerance = eps * largest;
  if (!(tolerance != 0.0)) return 1;
  for (int32_t j = 0; j < m; ++j) {
    double d = a[ivlPackedIndex(j, j)];
    for (int32_t k = 0; k < j; ++k) {
      const double l = a[ivlPackedIndex(j, k)];
      d -= l * l * a[ivlPackedIndex(k, k)];
    }
    if (!(std::fabs(d) >= tolerance)) return j + 1;
    a[ivlPackedIndex(j, j)] = d;
    for (int32_t i = j + 1; i < m; ++i) {
      double s = a[ivlPackedIndex(i, j)];
      for (int32_t k = 0; k < j; ++k) {
        s -= a[ivlPackedIndex(i, k)] * a[ivlPackedIndex(j, k)] * a[ivlPackedIndex(k, k)];
      }
      a[ivlPackedIndex(i, j)] = s / d;
    }
  }
  return 0;
}

void esmPackedLdltInverse(const double* factors, double* inverse, int32_t m) {
  auto L = [factors](int32_t i, int32_t k) { return factors[ivlPackedIndex(i, k)]; };
  for (int32_t j = 0; j < m; ++j) {
    // Column j of the inverse, entries j..m-1, held at inverse(i, j) while it is solved.
    auto x = [inverse, j](int32_t i) -> double& { return inverse[ivlPackedIndex(i, j)]; };
    for (int32_t i = j; i < m; ++i) {  // z = L⁻¹ e_j
      double z = i == j ? 1.0 : 0.0;
      for (int32_t k = j; k < i; ++k) z -= L(i, k) * x(k);
      x(i) = z;
    }
    for (int32_t i = j; i < m; ++i) x(i) /= L(i, i);  // w = D⁻¹ z
    for (int32_t i = m - 1; i >= j; --i) {            // x = L⁻ᵀ w
      double v = x(i);
      for (int32_t k = i + 1; k < m; ++k) v -= L(k, i) * x(k);
      x(i) = v;
    }
  }
}
