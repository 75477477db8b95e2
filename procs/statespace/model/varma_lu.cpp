// Gaussian elimination by columns with partial pivoting (the row interchange is applied to the
// columns still to be reduced, the multipliers stay where they were formed), and the inverse
// formed as inv(U) inv(L) with the interchanges undone as column swaps, last first.
#include "procs/statespace/model/varma_lu.h"

#include <cmath>
#include <utility>

namespace ssm {

int32_t sspLuFactor(int32_t n, int32_t ld, double tolerance, double* a, int32_t* pivots) {
  if (n <= 0) return 0;
  const auto at = [a, ld](int64_t i, int64_t j) -> double& { return a[i * ld + j]; };
  int32_t singular = 0;
  for (int32_t k = 0; k + 1 < n; ++k) {
    int32_t l = k;
    double largest = std::fabs(at(k, k));
    for (int32_t i = k + 1; i < n; ++i)
      if (std::fabs(at(i, k)) > largest) {
        largest = std::fabs(at(i, k));
        l = i;
      }
    pivots[k] = l;
    // Written so that a pivot that is not a number counts as singular too.
    if (!(std::fabs(at(l, k)) > tolerance)) {
      ++singular;
      continue;
    }
    if (l != k) std::swap(at(l, k), at(k, k));
    const double scale = -1.0 / at(k, k);
    for (int32_t i = k + 1; i < n; ++i) at(i, k) *= scale;
    for (int32_t j = k + 1; j < n; ++j) {
      const double t = at(l, j);
      if (l != k) {
        at(l, j) = at(k, j);
        at(k, j) = t;
      }
      if (t == 0.0) continue;
      for (int32_t i = k + 1; i < n; ++i) at(i, j) += t * at(i, k);
    }
  }
  pivots[n - 1] = n - 1;
  if (!(std::fabs(at(n - 1, n - 1)) > tolerance)) ++singular;
  return singular;
}

void sspLuInverse(int32_t n, int32_t ld, double* a, const int32_t* pivots, double* work) {
  const auto at = [a, ld](int64_t i, int64_t j) -> double& { return a[i * ld + j]; };
  // inv(U) in place of U.
  for (int32_t k = 0; k < n; ++k) {
    at(k, k) = 1.0 / at(k, k);
    const double t = -at(k, k);
    for (int32_t i = 0; i < k; ++i) at(i, k) *= t;
    for (int32_t j = k + 1; j < n; ++j) {
      const double u = at(k, j);
      at(k, j) = 0.0;
      if (u == 0.0) continue;
      for (int32_t i = 0; i <= k; ++i) at(i, j) += u * at(i, k);
    }
  }
  // inv(U) inv(L): the multipliers of step k, then its interchange, from the last step back.
  for (int32_t k = n - 2; k >= 0; --k) {
    for (int32_t i = k + 1; i < n; ++i) {
      work[i] = at(i, k);
      at(i, k) = 0.0;
    }
    for (int32_t j = k + 1; j < n; ++j) {
      const double t = work[j];
      if (t == 0.0) continue;
      for (int32_t i = 0; i < n; ++i) at(i, k) += t * at(i, j);
    }
    const int32_t l = pivots[k];
    if (l != k)
      for (int32_t i = 0; i < n; ++i) std::swap(at(i, k), at(i, l));
  }
}

}  // namespace ssm
