// Forecast passes of SIMPLE, DOUBLE, LINEAR and DAMPTREND: each re-runs the model's recursion
// over the series (backcast and turn unless handed the states at the turn), writes one
// per-step record per observation from r0 to nLast, re-estimates the error variance, and
// writes one record per lead with the model's prediction-error variance and normal limits.
//
// Records (esmRecordWidth of the model: 7 for SIMPLE, 8 for the others): actual, prediction
// or forecast, upper limit, lower limit, prediction minus actual, standard error, level column,
// trend column. Records hold nLast + 1 - r0 in-sample records, then `leads` lead records.
// Statuses: 0; -2 for n < 1, arguments outside the series, or no valid observation in the
// forward pass (the records written stay); -9 for an unusable weight or a failed guard.
#pragma once

#include <cstdint>

// One trend forecast pass: the series, the model's weights and states, the records wanted and
// where the results go. Each pass reads the weights and states of its model only.
struct EsmTrendPassRequest {
  const double* series = nullptr;    // y
  const uint8_t* missing = nullptr;  // nonzero flags: missing or invalid; null: none
  double scale = 0.0;                // A, the largest absolute valid value
  int32_t count = 0;                 // n
  // The weights: w of SIMPLE and DOUBLE or alpha of LINEAR and DAMPTREND, then gamma and phi.
  double levelWeight = 0.0;
  double trendWeight = 0.0;
  double damping = 0.0;
  // The states (in/out): the level (DOUBLE's smoothed value S) and the trend (not SIMPLE).
  double* level = nullptr;
  double* trend = nullptr;
  int32_t firstRecord = 0;  // r0, the first observation that gets a record
  int32_t lastObs = 0;      // nLast, the last one
  int32_t leads = 0;
  double variance = 0.0;         // the given error variance v (missing: none)
  double significance = 0.05;    // alpha of the 1 - alpha limits
  bool useInitial = false;       // the states are those before observation 0 (no backcast, no turn)
  double* reestimate = nullptr;  // out: SSE/(N - p) (p = number of weights) when N > p, else SSE
  double* records = nullptr;     // out; null: none written
};

int32_t esmForecastSimple(const EsmTrendPassRequest& request);
int32_t esmForecastDouble(const EsmTrendPassRequest& request);
int32_t esmForecastLinear(const EsmTrendPassRequest& request);
int32_t esmForecastDampTrend(const EsmTrendPassRequest& request);
