// The noise part of a fitted ARIMA model's predictions, which the forecasting core and the
// component decomposition share: the inputs through their transfer functions, the noise series
// the mean and the inputs leave, and the ARMA recursion of the fit method run on it.
#pragma once

#include <cstdint>

#include "engines/arima/arima_forecast.h"
#include "engines/arima/arma_recursion_records.h"
#include "tidemark/host/abi.h"

// The mean the noise is taken around: the model's mean, 0 without an intercept or a mean.
double armNoiseMean(const ArimaDependentPart& dependent);

// Adds each input's transfer-function output into X over the input's first usable position ..
// last - 1; a missing input value, filter factor or X makes X missing there. With `effects`,
// input i's output is also written to effects[i] over the same positions. 0, or the status of
// armFilterInput for the first input that fails (kArmStatusInputFilterFailed).
int32_t armAddInputEffects(const ArimaModel& model, const ArimaSeriesSet& set, int32_t last,
                           double* X, double* const* effects, HostPool* pool);

// Where an exact recursion stands after the last fit position, for forecasts made from there:
// the state (r = max(p, q + 1) values), and for the masked form its covariance (packed lower
// triangle, r (r + 1) / 2 values) and whether that covariance was frozen. The arrays are the
// caller's; `written` says whether the recursion filled them (it does not without AR and MA
// terms, nor under the conditional recursion).
struct ArimaNoiseEnd {
  double* state = nullptr;
  double* covariance = nullptr;
  uint8_t frozen = 0;
  bool written = false;
};

// On the fit positions f = span.first .. t - 1 (t = span.end) the noise series
// noise_i = z_i - armNoiseMean - X_i, missing where z_i or X_i is; a mask is rewritten to mark
// exactly the positions where it is present. Then the AR and MA products of the dependent part
// into the polynomials, and the recursion of the method over the noise with n =
// span.leadAvailable leads: method 0 the conditional one, any other the exact one (the masked
// form with a mask, the fast form without). It leaves in P the prediction errors on the fit
// positions (the predictions at masked ones) and the noise forecasts on t .. t + n - 1, and in
// V the variance ratio of each of them. On a failure of the recursion P and V are missing on
// f .. t + n - 1. With `end` (and an exact method) the recursion's end state goes there.
ArmaRecursionStatus armNoiseRecursion(const ArimaDependentPart& dependent, const double* z,
                                      UsableSpan span, const ArimaForecastArrays& arrays,
                                      ArimaForecastPolynomials& polynomials, uint8_t* mask,
                                      int32_t method, ArimaNoiseEnd* end = nullptr);
