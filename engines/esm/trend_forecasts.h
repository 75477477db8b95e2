// Forecast passes of SIMPLE, DOUBLE, LINEAR and DAMPTREND: each re-runs the model's recursion
// over the series (backcast and turn unless handed the states at the turn), writes one
// per-step record per observation from r0 to nLast, re-estimates the error variance, and
// writes one record per lead with the model's prediction-error variance and normal limits.
//
// Records (esmRecordWidth of the model: 7 for SIMPLE, 8 for the others): actual, prediction
// or forecast, upper limit, lower limit, prediction minus actual, standard error, level column,
// trend column. Records hold nLast + 1 - r0 in-sample records, then `leads` lead records.
// Arguments shared by every pass:
//   y, missing   the series and its flags (nonzero: missing or invalid; null: none)
//   scale, n     the scale A (largest absolute valid value) and the count
//   firstRecord  r0, the first observation that gets a record; lastObs nLast, the last one
//   variance     the given error variance v (missing: none); alpha the significance level
//   useInitial   nonzero: the states are those before observation 0 (no backcast, no turn)
//   reestimate   receives SSE/(N - p) (p = number of weights) when N > p, else the SSE
// Statuses: 0; -2 for n < 1, arguments outside the series, or no valid observation in the
// forward pass (the records written stay); -9 for an unusable weight or a failed guard.
#pragma once

#include <cstdint>

int32_t esmForecastSimple(const double* y, const uint8_t* missing, double scale, int32_t n,
                          double w, double* level, int32_t firstRecord, int32_t lastObs,
                          int32_t leads, double variance, double alpha, int32_t useInitial,
                          double* reestimate, double* records);

int32_t esmForecastDouble(const double* y, const uint8_t* missing, double scale, int32_t n,
                          double w, double* smoothed, double* trend, int32_t firstRecord,
                          int32_t lastObs, int32_t leads, double variance, double alpha,
                          int32_t useInitial, double* reestimate, double* records);

int32_t esmForecastLinear(const double* y, const uint8_t* missing, double scale, int32_t n,
                          double alphaWeight, double gamma, double* level, double* trend,
                          int32_t firstRecord, int32_t lastObs, int32_t leads, double variance,
                          double alpha, int32_t useInitial, double* reestimate, double* records);

int32_t esmForecastDampTrend(const double* y, const uint8_t* missing, double scale, int32_t n,
                             double alphaWeight, double gamma, double phi, double* level,
                             double* trend, int32_t firstRecord, int32_t lastObs, int32_t leads,
                             double variance, double alpha, int32_t useInitial, double* reestimate,
                             double* records);
