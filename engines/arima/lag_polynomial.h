// Lag-polynomial operations of the ARIMA engine on sparse factors (LagFactor: 1 - sum c_j B^l_j):
// the degree of a factor list, the expansion of a differencing list into one polynomial, the
// product of a polynomial with one more factor, and differencing a series in place.
#pragma once

#include <cstdint>

#include "statespace/arma_moments.h"

// One lag factor: termCount ascending positive lags and their coefficients, standing for
// 1 - c_1 B^l_1 - c_2 B^l_2 - ... The layout is the state-space kernels' FactorPolynomial, so
// the engine's factors go to those kernels as they are.
using LagFactor = FactorPolynomial;

// degree = sum over the factors of their largest lag; termProduct = product over the factors of
// (term count + 1). Both 0 without factors. Factors with no terms add 0 to the degree.
void armFactorDegree(int32_t factorCount, const LagFactor* factors, int32_t* degree,
                     int32_t* termProduct);

// The product of (1 - B^lag) over the positive lags, written as one sorted factor in
// `polynomial` (its arrays hold at least 2^m - 1 terms, m the number of positive lags). Equal
// lags are merged; a merged coefficient of zero keeps its term. Non-positive lags are skipped.
void armExpandDifferencing(const int32_t* lags, int32_t lagCount, LagFactor* polynomial);

// Multiplies `polynomial` (p terms) in place by the factor of termCount terms; the polynomial's
// arrays hold at least p + t + p·t terms. The result is sorted by lag with equal lags merged.
void armMultiplyFactor(int32_t termCount, const int32_t* lags, const double* coefficients,
                       LagFactor* polynomial);

// The sparse factor of a dense operator 1 + a_1 B + ... + a_d B^d (a[0] not read): lags
// 1 .. degree, each coefficient -a_l (zeros kept), into the factor's arrays (degree entries);
// termCount = degree.
void armSparseFromDense(const double* dense, int32_t degree, LagFactor* factor);

// Differences *values (length *length) in place by (1 - B^d) for each positive lag d in list
// order. With a mask, a difference touching an invalid position becomes the ordinary missing
// value and the mask the AND of both positions. Each lag drops its first d values: *values (and
// *mask) advance by d and *length shrinks by d. A lag not below the remaining length leaves
// nothing (length 0). mask may be null.
void armApplyDifferencing(double** values, int32_t* length, int32_t lagCount, const int32_t* lags,
                          uint8_t** mask);
