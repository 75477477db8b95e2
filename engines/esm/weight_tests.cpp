// Weight tests of the one-weight models and of DAMPTREND: one standard error and t value per
// weight from the fit driver's half-diagonal and the error variance.
#include "engines/esm/weight_tests.h"

#include <cmath>

#include "engines/esm/esm_conventions.h"

namespace {

// Turns a weight's half-diagonal element and the error variance into a standard error and a t
// value, with one helper behind all three entry points. The entry points differ in their count
// test and in the number of weights they pass on. The helper writes both outputs on every path.
// With variance 4 and c = 0.25 the standard error is 1, so an estimate of 0.3 gives t = 0.3.
void weightTest(double c, double variance, double estimate, double* stdError, double* tValue) {
  // The negated comparison also catches a NaN variance, which a plain variance < 0.0 would let
  // through.
  if (rtIsMissing(c) || rtIsMissing(variance) || rtIsMissing(estimate) || !(variance >= 0.0) ||
      std::isnan(c) || std::isnan(estimate)) {
    *stdError = kRtMissing;
    *tValue = kRtMissing;
    return;
  }
  // The magnitude of c keeps the root real when the element is negative.
  const double s = std::sqrt(variance * std::fabs(c));
  *stdError = s;
  *tValue = esmGuardedQuotient(estimate, s);
}

}  // namespace

void esmSimpleWeightTests(const double* halfDiagonal, double variance, int32_t validCount,
                          const double* estimate, double* stdError, double* tValue) {
  if (validCount <= 1) {
    *stdError = kRtMissing;
    *tValue = kRtMissing;
    return;
  }
  weightTest(*halfDiagonal, variance, *estimate, stdError, tValue);
}

void esmDoubleWeightTests(const double* halfDiagonal, double variance, const double* estimate,
                          double* stdError, double* tValue) {
  weightTest(*halfDiagonal, variance, *estimate, stdError, tValue);
}

void esmDampTrendWeightTests(const double* halfDiagonal, double variance, int32_t validCount,
                             const double* estimates, double* stdErrors, double* tValues) {
  for (int k = 0; k < 3; ++k) {
    if (validCount <= 3) {
      stdErrors[k] = kRtMissing;
      tValues[k] = kRtMissing;
    } else {
      weightTest(halfDiagonal[k], variance, estimates[k], &stdErrors[k], &tValues[k]);
    }
  }
}
