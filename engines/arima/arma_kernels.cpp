// The small ARMA kernels: theoretical autocovariances from the autocovariance equations, the
// stationary covariance of the ARMA state vector, and the checked dot product. The innovations
// likelihood and the noise series live in their own files beside this one.
#include "engines/arima/arma_kernels.h"

#include <algorithm>

#include "statespace/arma_moments.h"
#include "statespace/dense_algebra.h"
#include "statespace/vector_kernels.h"

int64_t armArmaCovariancesWorkDoubles(int32_t p) {
  const int64_t order = std::max<int32_t>(p, 0) + 1;
  return order * order + order + ssnSolveLinearWorkDoubles(static_cast<int32_t>(order));
}

void armArmaCovariances(int32_t p, int32_t q, const double* ma, const double* ar, double* gamma,
                        double* maCov, double* cross, double* work) {
  q = std::max(q, 0);
  auto maAt = [&](int32_t j) { return j == 0 ? 1.0 : ma[j]; };
  auto arAt = [&](int32_t j) { return j == 0 ? 1.0 : ar[j]; };

  // Autocovariances of the MA part alone.
  for (int32_t k = 0; k <= q; ++k) {
    double sum = 0.0;
    for (int32_t j = 0; j + k <= q; ++j) sum += maAt(j) * maAt(j + k);
    maCov[k] = sum;
  }
  if (p <= 0) {
    std::copy(maCov, maCov + q + 1, cross);
    gamma[0] = maCov[0];
    return;
  }

  // Psi weights of ma(B)/ar(B) up to lag q, kept reversed in cross (psi_k at cross[q - k]).
  for (int32_t k = 0; k <= q; ++k) {
    double psi = k == 0 ? 1.0 : maAt(k) - (k <= p ? ar[k] : 0.0);
    for (int32_t i = 1; i <= std::min(k - 1, p); ++i) psi -= ar[i] * cross[q - (k - i)];
    cross[q - k] = psi;
  }
  // cross[k] = sum_i psi_i ma_(i+k) = Cov(ar(B)x_t, x_(t-k)); step k reads positions k.. only.
  for (int32_t k = 0; k <= q; ++k) {
    double sum = 0.0;
    for (int32_t i = 0; i + k <= q; ++i) sum += cross[q - i] * maAt(i + k);
    cross[k] = sum;
  }

  // Row k: sum_i ar_i gamma(|k - i|) = cross[k] (0 beyond q), unknowns gamma(0..p).
  const int32_t order = p + 1;
  double* A = work;
  double* b = A + static_cast<int64_t>(order) * order;
  double* solverWork = b + order;
  std::fill(A, A + static_cast<int64_t>(order) * order, 0.0);
  for (int32_t k = 0; k <= p; ++k) {
    b[k] = k <= q ? cross[k] : 0.0;
    double* row = A + static_cast<int64_t>(k) * order;
    for (int32_t j = 0; j <= p; ++j) {
      if (k + j <= p) row[j] = arAt(k + j);
      if (j >= 1 && j <= k) row[j] += arAt(k - j);
    }
  }
  gamma[0] = -1.0;
  if (ssnSolveLinear(A, b, order, 1, solverWork, 0) == kSolveOk) std::copy(b, b + order, gamma);
}

void armArmaStateCovariance(const double* ar, const double* ma, double* psi, double* mean,
                            double* cov, const double* gamma, int32_t n, int32_t p, int32_t q) {
  if (n < 0) return;
  ssnPolyRatioSeries(p, q, n, ar, ma, psi);
  std::fill(mean, mean + n, 0.0);
  for (int32_t r = 0; r < n; ++r) {
    double* row = cov + static_cast<int64_t>(r) * (r + 1) / 2;
    row[0] = gamma[r];
    for (int32_t c = 1; c <= r; ++c) {
      double value = gamma[r - c];
      for (int32_t f = 0; f < c; ++f) value -= psi[f] * psi[f + r - c];
      row[c] = value;
    }
  }
}

double armDotProduct(const double* x, const double* y, int32_t n) {
  if (n < 1) return 0.0;
  // The guarded BLAS dot product turns the first of overflow, division by zero and invalid
  // operation raised by the sum into the host trap.
  return ssnDotBothStrided(x, 1, y, 1, n);
}
