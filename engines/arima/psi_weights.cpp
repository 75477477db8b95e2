// The psi weights of an ARMA model by the recursion psi_i = -theta_i + sum phi_l psi_(i-l), on
// the engine's sparse lag factors and for dense operators through their sparse form, and their
// integration through the differencing.
#include "engines/arima/psi_weights.h"

#include <algorithm>

void armPsiWeights(const LagFactor& ma, const LagFactor& ar, double* psi, int32_t N) {
  if (N <= 0) return;
  psi[0] = 1.0;
  std::fill(psi + 1, psi + N, 0.0);
  if (ar.termCount <= 0) {
    for (int32_t k = 0; k < ma.termCount; ++k) {
      const int32_t l = ma.lags[k];
      if (l >= 1 && l < N) psi[l] -= ma.coefficients[k];
    }
    return;
  }
  for (int32_t i = 1; i < N; ++i) {
    double value = 0.0;
    for (int32_t k = 0; k < ma.termCount; ++k) {
      if (ma.lags[k] == i) value -= ma.coefficients[k];
    }
    for (int32_t k = 0; k < ar.termCount && ar.lags[k] <= i; ++k) {
      if (ar.lags[k] >= 1) value += ar.coefficients[k] * psi[i - ar.lags[k]];
    }
    psi[i] = value;
  }
}

void armPsiWeightsOfOperators(const double* ar, int32_t p, const double* ma, int32_t q,
                              int32_t* lags, double* coefficients, double* psi, int32_t N) {
  p = std::max(p, 0);
  q = std::max(q, 0);
  // Both factors read the lags 1, 2, ... from one array; only their coefficients differ.
  LagFactor arFactor{0, lags, coefficients};
  LagFactor maFactor{0, lags, coefficients + p};
  armSparseFromDense(ar, p, &arFactor);
  armSparseFromDense(ma, q, &maFactor);
  armPsiWeights(maFactor, arFactor, psi, N);
}

void armIntegratePsiWeights(const int32_t* lags, int32_t lagCount, double* psi, int32_t N) {
  for (int32_t k = 0; k < lagCount; ++k) {
    const int32_t d = lags[k];
    if (d <= 0 || d >= N) continue;
    for (int32_t j = d; j < N; ++j) psi[j] += psi[j - d];
  }
}
