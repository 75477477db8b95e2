// The exact (unconditional) Gaussian prediction-error decomposition of a zero-mean stationary
// ARMA process: one-step predictions from the stationary start, standardized innovations, their
// variance ratios, the pieces of the concentrated likelihood and forecasts. The ULS and ML
// objective, the forecasting core and the model attributes run it on the noise series.
#pragma once

#include <cstdint>

#include "engines/arima/arma_recursion_records.h"

// Both forms take theta(B) and phi(B) with lags at least 1 (terms with a lag below 1 are
// ignored, repeated lags add up); p and q are the largest AR and MA lags and the state has
// r = max(p, q + 1) components. Without AR and MA terms the innovations are w itself, every
// variance ratio is 1 and the forecasts are 0.

// Doubles of the work array of either form for AR degree p and MA degree q.
int64_t armExactRecursionWorkDoubles(int32_t p, int32_t q);

// Series without missing values, by the fast (Chandrasekhar-type) Kalman filter that carries two
// gain vectors, switching to the steady-state recursion once F_t has fallen to 1.00001. Fails
// with kBadRequest, kSeriesNotUsable or kNoStationaryStart, writing nothing. An overflow of the
// sum of squares raises the host's trap.
ExactRecursionResult armFastRecursion(const FastRecursionRequest& request);

// Series with a validity mask, by the full Kalman filter with a packed state covariance that is
// frozen while F_t stays at or below 1.00001. A skipped position gets no update and adds nothing
// to sse or sumLogF, and the covariance is propagated again from there. Fails with kBadRequest
// or kNoStationaryStart (nothing written), kVarianceNotPositive or kSumNotFinite.
ExactRecursionResult armCoreRecursion(const CoreRecursionRequest& request);
