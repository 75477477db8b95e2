// The tail guard of the probability terms: -log P for probabilities above the guard's epsilon,
// its tangent at epsilon below it, and the matching derivative factor d(-log P)/dP.
#pragma once

#include <cmath>

inline double ldvGuardedNegLog(const double tailGuard[3], double p) {
  return p > tailGuard[0] ? -std::log(p) : tailGuard[1] * p + tailGuard[2];
}

inline double ldvGuardedNegLogFactor(const double tailGuard[3], double p) {
  return p > tailGuard[0] ? -1 / p : tailGuard[1];
}
