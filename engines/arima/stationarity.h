// Stationarity of lag polynomials: the factor by which a factor's roots must be pulled out to
// lie outside the unit circle (a backward Durbin-Levinson step-down), the shrink that applies
// it, and the test over the AR/MA or denominator factor lists that every estimation step uses.
#pragma once

#include <cstdint>

#include "engines/arima/lag_polynomial.h"

// Shrink factor s in (0, 1] of 1 + sum a_j z^l_j (n ascending positive lags; note the "+"
// sign): scaling each a_j by s^l_j moves every root outward by 1/s, and s = 1 means the
// polynomial already has all roots outside the unit circle with every partial coefficient r of
// the step-down satisfying 1 - r^2 > 1e-9. work holds 2·l_n doubles. The coefficients are not
// changed. Returns 1 for n <= 0 and 0 when the largest lag is not positive.
double armStationaryShrink(const int32_t* lags, const double* a, int32_t n, double* work);

// Pulls one factor 1 - sum c_j B^l_j into the stationary region: c_j ← c_j · s^l_j when its
// shrink factor s is below 1; otherwise the coefficients come back unchanged. work holds 2·l_n
// doubles.
void armShrinkToStationary(const int32_t* lags, double* c, int32_t n, double* work);

// *notStationary = 0, then tests every factor of the second list and then of the first,
// stopping at the first whose shrink factor is below 1, which sets it to 1. The coefficients
// are unchanged afterwards. work holds 2·(largest lag of any factor) doubles. The model passes
// (AR factors, MA factors); an input passes (its denominator factors, none).
void armCheckFactorStability(int32_t firstCount, LagFactor* first, int32_t secondCount,
                             LagFactor* second, double* work, int32_t* notStationary);
