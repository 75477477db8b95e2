// Stationarity scaling of autoregressive polynomials: the factor g in (0, 1] by which
// coefficient k is multiplied as g^k so that a Durbin-Levinson recursion over the damped
// coefficients stays inside the unit interval. Used by the engines' preliminary estimates.
#pragma once

#include <cstdint>

// `coefficients` holds n + 1 doubles, elements 1..n being the autoregressive coefficients
// (element 0 is not read); `work` is scratch of 3n doubles. Gives 1 when n <= 0 or when the
// coefficients already pass; otherwise a passing factor found by bisection, within 0.05 of a
// failing one. A coefficient that is not finite (a missing value among them) gives the ordinary
// missing value, which no caller takes for a factor below 1. The coefficients are not changed.
double ivlStationaryScale(const double* coefficients, int32_t n, double* work);
