// The multiplicative series summary regression: a starting level, an optional slope and season
// factors that scale the trend, for WINTERS and MULTSEASONAL. Each season position gets its own
// least-squares line in t = k + 1; the global level and slope average the positions, and each
// factor is the position's line at t = 1 over the global line there, cleaned of values that are
// not positive and normalised to mean 1. Same masked-series conventions as series_regression.h.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

// Outputs: level and slope (optional), factors (S doubles, required), residuals (optional, n
// doubles). Outputs that are not computed are left as they were. n <= 1: level = y[0], slope 0
// and factors 1 (with a level asked for), else slope = y[0]. S >= n: factors from the ratios of
// the values to their mean (or of y/t to their mean without a level). Otherwise the line fits
// below run. Statuses: 0; 1 an exact fit or a season position left empty (its factor missing);
// -1 no memory; -2 nothing usable, or a season length below 1 (nothing is written).
int32_t esmMultSeriesRegression(HostPool* pool, const double* y, const uint8_t* mask, int64_t n,
                                int32_t seasonLength, double* level, double* slope, double* factors,
                                double* residuals);

// The fits behind it: level and slope; level only (the mean of the position means); slope only,
// or neither (a null slope and level give factors of 1).
int32_t esmMultLevelSlopeFactors(HostPool* pool, const double* y, const uint8_t* mask, int64_t n,
                                 int32_t seasonLength, double* level, double* slope,
                                 double* factors);
int32_t esmMultLevelFactors(HostPool* pool, const double* y, const uint8_t* mask, int64_t n,
                            int32_t seasonLength, double* level, double* factors);
int32_t esmMultSlopeFactors(HostPool* pool, const double* y, const uint8_t* mask, int64_t n,
                            int32_t seasonLength, double* slope, double* factors);
