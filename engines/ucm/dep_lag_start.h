// Start values of the dependent-lag coefficients from the data: the coefficients of the lag
// groups and of the k inputs that minimise the sum over t >= L of
// (w_t - sum_j beta_j X_tj)^2, with w the series passed through the product of the groups'
// polynomials (1 - sum phi B^lag) and L the degree of that product.
#pragma once

#include <cstdint>

#include "engines/ucm/ucm_description.h"
#include "tidemark/host/abi.h"

// Writes the estimated coefficients into the lag groups and out[t] = w_t - sum_j beta_j X_tj
// for t >= L (out[t] = w_t before). `inputs` is n by k row-major (null when k is 0); x has no
// missing values. The sum of squares is minimised by Gauss-Newton steps from zero, each step
// halved while the sum does not fall; with one lag group the problem is linear and the first
// step solves it. Returns 0, kUcmNoMemory, or kUcmDepLagStartFailed (L plus the coefficient
// count reaches n, or the series cannot be filtered at the start).
int32_t ucmDepLagStartValues(UvDepLags& lags, const double* x, const double* inputs, int32_t k,
                             int32_t n, double* out, HostPool* pool);
