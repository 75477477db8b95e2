// Two numeric utilities of the engine library: a series passed through the lag polynomials of
// a transfer function or an ARMA-type operator (moving filters, then recursive ones, with a
// pre-sample level standing in for the values before the start), and the generalized inverse
// of a packed symmetric matrix in place with its rank deficiency.
#pragma once

#include <cstdint>

#include "engines/ucm/ucm_description.h"

// z = (g) prod(numerators) / prod(denominators) applied to y of length T, numerators first.
// A term whose lag reaches before the start uses the pre-sample level x when x is nonzero and
// ends that time point's terms when x is 0. After each numerator factor x becomes x (g_i - sum
// c); each denominator factor divides it by 1 - sum c. With gainFlag 1 the first numerator
// factor multiplies the series by g (g_0 = g), else g_0 = 1. y and z may be the same array.
// Returns 0, or kUcmLagFilterFailed when a denominator has unit gain while x is nonzero or a
// value exceeds 1.3407807929943e154 (z then holds a partial result).
int32_t ucmLagFilterSeries(double x, const double* y, int32_t T, int32_t numeratorCount,
                           const UvFilter* numerators, int32_t denominatorCount,
                           const UvFilter* denominators, int32_t gainFlag, double g, double* z);

// Replaces the packed symmetric A of order m by its generalized inverse (pivots swept by size,
// tolerance tol) and returns the rank deficiency m - rank. `work` holds 2m + m(m+1)/2 doubles,
// `pivotFlags` m characters ('1' for a swept pivot).
int32_t ucmSymInverseInPlace(double* A, int32_t m, double* work, double tol, char* pivotFlags);
