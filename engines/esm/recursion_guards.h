// The divergence guards shared by the smoothing recursions: a state beyond STATE LIMIT (or
// missing), a prediction above 10000 times the series scale, and a one-step error or running
// sum of squares beyond what can still be squared and added. Header-only, library-internal.
#pragma once

#include <cmath>

#include "engines/esm/esm_conventions.h"

// A state that must end the pass: missing, not a number, or beyond STATE LIMIT in magnitude.
inline bool esmStateOutOfRange(double state) {
  return rtIsMissing(state) || !(std::fabs(state) <= kEsmStateLimit);
}

// A prediction that must end the pass: above 10000·A (signed: large negative predictions
// pass) or not a number.
inline bool esmPredictionDiverges(double prediction, double scale) {
  return std::isnan(prediction) || prediction > kEsmDivergenceFactor * scale;
}

// An error whose square must not be added: |e| above HUGE, or a sum already above SUM LIMIT.
inline bool esmErrorOverflows(double error, double sse) {
  return std::fabs(error) > kEsmHuge || sse > kEsmSumLimit;
}

// A derivative state that must end the pass: beyond HUGE in magnitude or not a number.
inline bool esmDerivativeOutOfRange(double d) { return !(std::fabs(d) <= kEsmHuge); }

// The objective SSE/N, missing when the sum is not a number (an unflagged missing value).
inline double esmMeanSquare(double sse, int32_t valid) {
  return std::isnan(sse) ? kRtMissing : sse / static_cast<double>(valid);
}
