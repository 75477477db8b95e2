// Standard errors and t values of fitted smoothing weights for SIMPLE, DOUBLE and DAMPTREND:
// s = sqrt(s2·|c|), c the weight's half-diagonal element of the inverted derivative
// cross-product matrix formed by the fit driver, and t = estimate / s as a guarded quotient
// (.I or .M where it would overflow). A missing or negative input gives missing results.
#pragma once

#include <cstdint>

// Both results missing when validCount <= 1.
void esmSimpleWeightTests(const double* halfDiagonal, double variance, int32_t validCount,
                          const double* estimate, double* stdError, double* tValue);

// No count test: the caller checks the count.
void esmDoubleWeightTests(const double* halfDiagonal, double variance, const double* estimate,
                          double* stdError, double* tValue);

// Three weights (α, γ, φ); every result missing when validCount <= 3.
void esmDampTrendWeightTests(const double* halfDiagonal, double variance, int32_t validCount,
                             const double* estimates, double* stdErrors, double* tValues);
