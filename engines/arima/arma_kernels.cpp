// The small ARMA kernels: theoretical autocovariances from the autocovariance equations, the
// stationary covariance of the ARMA state vector, and the checked dot product. The innovations
// likelihood and the noise series live in their own files beside this one.
#include "engines/arima/arma_kernels.h"

#include <algorithm>

#include "statespace/arma_moments.h"
#include "statespace/dense_algebra.h"
#include "statespace/vector_kernels.h"

namespace {

// psi_0..psi_q of ma(B) / ar(B) with the engine's order of operations: psi_k = (ma_k - ar_k)
// - sum_(i=1..min(k-1,p)) ar_i psi_(k-i), where ssnPolyRatioSeries subtracts ar_k psi_0 last. The
// two orders round differently, and the engine's likelihoods and estimates are those of this one.
void enginePsiWeights(int32_t p, int32_t q, const double* ma, const double* ar, double* psi) {
  psi[0] = 1.0;
  for (int32_t k = 1; k <= q; ++k) {
    double value = ma[k] - (k <= p ? ar[k] : 0.0);
    for (int32_t i = 1; i <= std::min(k - 1, p); ++i) value -= ar[i] * psi[k - i];
    psi[k] = value;
  }
}

}  // namespace

int64_t armArmaCovariancesWorkDoubles(int32_t p) {
  const int64_t order = std::max<int32_t>(p, 0) + 1;
  return order * order + order + ssnSolveLinearWorkDoubles(static_cast<int32_t>(order));
}

void armArmaCovariances(int32_t p, int32_t q, const double* ma, const double* ar, double* gamma,
                        double* maCov, double* cross, double* work) {
  q = std::max(q, 0);
  if (p <= 0) {
    // Without an AR part the cross covariances are the MA part's autocovariances.
    ssnCrossCovariances(q, q + 1, ma, ma, maCov);
    std::copy(maCov, maCov + q + 1, cross);
    gamma[0] = maCov[0];
    return;
  }

  // The psi weights wait in maCov until the cross covariances are formed from them.
  enginePsiWeights(p, q, ma, ar, maCov);
  ssnCrossCovariances(q, q + 1, ma, maCov, cross);
  ssnCrossCovariances(q, q + 1, ma, ma, maCov);

  // The autocovariance equations in gamma(0..p), solved in the work area so that a singular
  // system leaves gamma[1..p] as they were.
  const int32_t order = p + 1;
  double* A = work;
  double* solution = A + static_cast<int64_t>(order) * order;
  double* solverWork = solution + order;
  ssnAutocovSystem(p, ar, A);
  gamma[0] = -1.0;
  if (ssnSolveAutocovSystem(p, q, A, cross, solution, solverWork) == kSolveOk) {
    std::copy(solution, solution + order, gamma);
  }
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
