// The outlier search on a fitted regression model with ARIMA errors: the model's noise series
// (the transformed, differenced dependent series less the intercept and the effects of every
// input) is handed with the expanded AR and MA polynomials and the differencing lags to the
// outlier scan, which returns the most significant outliers.
#pragma once

#include <cstdint>

#include "diagnose/outlier_scan.h"
#include "engines/arima/arima_model.h"
#include "engines/arima/series_preparation.h"
#include "tidemark/host/abi.h"

// Searches the fitted model (its estimates in the factor lists, the intercept and the inputs'
// scales) over the span of the series. Work arrays come from the pool and stay there. Returns
// 0 (found may be empty); 1101 no memory; 2106 when the series cannot be transformed; the
// status of the series preparation; the status of an input whose effect cannot be formed
// (2504, an input missing at its first prepared position among them); 2505 when the scan fails
// (a non-stationary AR part, or nothing usable to filter).
int32_t dgsOutlierSearch(const ArimaModel& fitted, const ArimaSeriesInput& series, FitSpan span,
                         HostPool* pool, const OutlierSearchOptions& options,
                         DiagOutlierList* found);

inline constexpr int32_t kDgsOutlierScanFailed = 2505;
