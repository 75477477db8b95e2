// The Kalman state of an ARMA noise series with missing values at the end of the data: the
// exact filter of the masked recursion run over the series, handing out its last state and
// covariance so that a forecast made later (the score state) continues where it stopped.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

// Runs the exact Kalman filter of the ARMA process ar(B) w_t = ma(B) a_t (dense coefficient
// arrays of degrees p and q, entry 0 not read, entry k = -coefficient at lag k; Var(a) = 1)
// over noise[0..n), from the stationary start; missing values are skipped. The state is that
// of predictions (w_t, w_(t+1|t), ..., w_(t+r-1|t)), r = max(p, q + 1). Writes the state after
// the last position into state (r values: the filtered state when the last value is present,
// else the predicted one) and the covariance the filter holds then into covariance (packed
// lower triangle, r (r + 1) / 2 values). *steady is 1 when that covariance was frozen at its
// steady value (the variance ratio fell to 1.00001 or below after the last missing value): it
// is then already the covariance predicted for the next position. p = q = 0 gives the state
// (0) and covariance (1) and leaves *steady alone.
// Returns 0; kArmStatusNoMemory (work from workPool); kArmStatusFilterFailed when the process
// has no positive stationary variance or the filter predicts a variance that is not positive;
// kArmStatusTooFewObservations for a negative length, a negative degree or a null array.
int32_t armKalmanEndState(const double* noise, int32_t n, const double* ar, int32_t p,
                          const double* ma, int32_t q, double* state, double* covariance,
                          HostPool* workPool, uint8_t* steady);
