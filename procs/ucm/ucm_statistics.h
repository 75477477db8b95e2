// Statistics helpers of the procedure's tables: the stationary variance of a cycle of a given
// order.
#pragma once

#include <cstdint>

namespace ucm {

// The stationary variance of a stochastic cycle of order n with damping factor rho and
// disturbance variance s: s (1 + sum_{i=1}^{n-1} C(n-1, i)^2 rho^(2i)) / (1 - rho^2)^(2n-1).
double ucpHarmonicSum(int32_t order, double rho, double variance);

}  // namespace ucm
