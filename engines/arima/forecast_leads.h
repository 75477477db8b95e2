// The leads of the engine's own forecast: what the ARMA recursion leaves at the end of the data
// (the last noise values and residuals, or the Kalman state) filled into a stored state, and
// the forecasts beyond the data made from it by the stored-state forecast, as a score is.
#pragma once

#include <cstdint>

#include "engines/arima/arima_forecast.h"
#include "engines/arima/noise_recursion.h"
#include "engines/arima/stored_state_forecast.h"

// Where the recursion over the fit positions f .. t - 1 ended.
struct ArimaLeadOrigin {
  const ArimaDependentPart* dependent = nullptr;
  const ArimaForecastArrays* arrays = nullptr;  // noise and P over f .. t - 1, X over the leads
  const ArimaForecastPolynomials* polynomials = nullptr;  // the AR and MA products it ran
  const uint8_t* mask = nullptr;                          // its validity mask, or null
  const ArimaNoiseEnd* end = nullptr;                     // the exact recursions' end state
  int32_t method = 0;                                     // 0 conditional, else exact
  int32_t f = 0;
  int32_t t = 0;
};

// The stored state of that end for `lead` forecasts: the operators, the mean, the last noise
// values with their predictions (conditional) or the Kalman state (exact), and the inputs'
// effects X over the leads as one input. Taken before the work arrays are used for anything
// else. Its error variance is 1, so that forecasts come with variance ratios.
ArimaStoredModel armLeadState(const ArimaLeadOrigin& origin, int32_t lead);

// Fills P and V at t .. t + lead - 1 with the forecasts from `state` (the mean and the inputs'
// effects X added) and their variance ratios. With `response` (the total differencing order of
// undifferenced values before t, right-aligned) the forecasts and ratios are integrated through
// the dependent's differencing; without, they are those of the differenced series. 0, or the
// status of the stored-state forecast.
int32_t armForecastLeads(ArimaStoredModel& state, const ArimaLeadOrigin& origin,
                         const double* response, int32_t lead);
