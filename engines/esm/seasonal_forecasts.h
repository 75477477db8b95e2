// Forecast passes of SEASONAL, MULTSEASONAL and WINTERS/ADDWINTERS: the fitted recursion runs over
// the series once more (after a backcast unless the states are ready), writing one row per
// observation, then one row per future period with the forecast, its standard error and
// normal limits. Rows: actual, prediction, upper, lower, prediction - actual, standard error,
// level, [trend,] season factor (8 doubles for MULTSEASONAL, 9 for Winters).
#pragma once

#include <cstdint>

// One seasonal forecast pass: the series, the fitted weights and states, the rows wanted and
// where the results go. All three passes take it; each reads the fields of its model.
struct EsmSeasonalPassRequest {
  const double* series = nullptr;
  const uint8_t* missing = nullptr;  // nonzero flags: missing; null: none missing
  double scale = 0.0;
  int32_t count = 0;
  int32_t seasonLength = 0;
  int32_t additive = 0;
  double alpha = 0.0;
  double gamma = 0.0;  // the trend weight (Winters only)
  double delta = 0.0;
  double* level = nullptr;
  double* trend = nullptr;  // Winters only
  double* seasons = nullptr;
  const int32_t* seasonIndex = nullptr;
  int32_t firstRow = 0;
  int32_t lastFiltered = 0;
  int32_t lead = 0;
  double variance = 0.0;  // missing: none given
  double significance = 0.05;
  int32_t statesReady = 0;
  double* passVariance = nullptr;  // out; null: not wanted
  double* rows = nullptr;          // out; null: none written
};

// The MULTSEASONAL pass over the request's series, weights alpha and delta, level and seasons
// (start values at the end of the series, or with statesReady set the states before
// observation 0), season indexes and rows (firstRow..lastFiltered, then `lead` future periods);
// gamma and trend are not read. Out the pass's error variance: SSE / (m - 2) for MULTSEASONAL,
// SSE / (m - 3) for Winters, m the valid count, or the plain SSE for small m.
// 0; -2 for n < 1, positions outside the series or nothing valid; -9 for a weight beyond
// STATE LIMIT; a step's -7 or -9 (rows written so far stay).
int32_t esmForecastMultSeasonal(const EsmSeasonalPassRequest& request);

// The same with the trend weight gamma and the trend state.
int32_t esmForecastWinters(const EsmSeasonalPassRequest& request);

// The SEASONAL pass: the additive MULTSEASONAL pass (the request's additive switch is not read)
// with SEASONAL's own variance factor (esmSeasonalLeadFactor); SSE / (m - 2) as the pass's
// variance.
int32_t esmForecastSeasonal(const EsmSeasonalPassRequest& request);

// SEASONAL's variance factor of the h-step forecast error: with c = (1 - α)δ,
// 1 + (h - 1)α² for h <= s, and 1 + (h - 1)α² + k·c(2α + c) beyond, k = (h - 1) div s the whole
// cycles within the lead (the additive factor of esmSeasonalVarianceFactor without a trend).
double esmSeasonalLeadFactor(int32_t h, int32_t seasonLength, double alpha, double delta);

// Variance factor of the h-step forecast error: 1 + sum over j = 1..h-1 of (ratio_j c_j)^2,
// with c_j = α (MULTSEASONAL, gamma missing) or α + jαγ (Winters), plus (1 - α)δ when j
// is a multiple of R; ratio_j = S[t] / S[t - j] (cyclic) for multiplicative seasons, 1 for
// additive ones. An overflowing ratio makes the factor .I, .M or missing. Costs R steps whatever h.
double esmSeasonalVarianceFactor(int32_t h, int32_t seasonLength, int32_t additive, double alpha,
                                 double gamma, double delta, const double* seasons, int32_t t);
