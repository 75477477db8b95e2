// Least squares through the eigen-decomposition of the cross products: the coefficients of x on
// the columns of D by the pseudo-inverse of D'D, so that a rank-deficient design still gives a
// fit (directions whose eigenvalue is at most 1.053671212772351e-8 are dropped).
#pragma once

#include <cstdint>

// beta (p values) = (D'D)^+ D'x for the n by p row-major design D. `work` holds p (2p + 2)
// doubles. Returns 0 or the decomposition's status; `dropped`, when given, receives the number
// of directions dropped.
int32_t ucmLeastSquares(const double* D, const double* x, int32_t n, int32_t p, double* beta,
                        double* work, int32_t* dropped = nullptr);
