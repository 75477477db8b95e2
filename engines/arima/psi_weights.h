// The psi weights of an ARMA model: the coefficients of theta(B)/phi(B) as a power series, and
// those of the integrated model. The forecast-error variances of every ARIMA forecast (from the
// data or from a stored state) are sums of their squares, so the engine computes them here.
#pragma once

#include <cstdint>

#include "engines/arima/lag_polynomial.h"

// psi_0 .. psi_(N-1) of theta(B)/phi(B) for sparse products (1 - sum c B^l form, lags ascending
// and distinct): psi_0 = 1, psi_i = -theta_i + sum phi_l psi_(i-l). Nothing is written for
// N <= 0.
void armPsiWeights(const LagFactor& ma, const LagFactor& ar, double* psi, int32_t N);

// The same weights for dense operators written 1 + c_1 B + ... + c_p B^p (AR, `ar`) and
// 1 + d_1 B + ... + d_q B^q (MA, `ma`), entry 0 not read, as a stored state keeps them: the
// weights of d(B)/c(B). `lags` holds max(p, q) ints and `coefficients` p + q doubles of scratch.
void armPsiWeightsOfOperators(const double* ar, int32_t p, const double* ma, int32_t q,
                              int32_t* lags, double* coefficients, double* psi, int32_t N);

// The psi weights of the integrated model: psi_0 .. psi_(N-1) times 1 / (1 - B^d) for each
// positive lag d in turn (psi_j += psi_(j-d)), in place.
void armIntegratePsiWeights(const int32_t* lags, int32_t lagCount, double* psi, int32_t N);
