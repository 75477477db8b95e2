// LDLᵀ factorisation of a packed symmetric matrix (lower triangle row by row) and the inverse
// from its factors, for the small season systems of the seasonality test. In place; nothing
// allocates.
#pragma once

#include <cstdint>

// Factors A = L D Lᵀ in place (unit L below the diagonal, D on it). The tolerance is
// t = eps · (largest absolute element of A): 1 when t is 0, i + 1 when pivot d_i (i from 0)
// has |d_i| < t, 0 on success. On failure A is partly overwritten.
int32_t esmPackedLdlt(double* a, int32_t m, double eps);

// The packed inverse of A into `inverse` (m(m+1)/2 doubles, not overlapping `factors`) from the
// factors esmPackedLdlt left.
void esmPackedLdltInverse(const double* factors, double* inverse, int32_t m);
