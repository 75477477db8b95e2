// Fills the output record of one BY group from the UCM engine's forecast run: the forecast
// span with its one-step-ahead predictions, errors and variances, the forecasts, and the
// filtered and smoothed components. The same run serves as the estimation span when the two
// spans coincide. The record points into the forecast's arrays.
#pragma once

#include "engines/ucm/forecast_driver.h"
#include "procs/ucm/output_model.h"

namespace ucm {

// `y` holds the span's n values; `times` n + lead ID values or null. Names, requests and the
// fit are the caller's to fill.
void ucpOutputFromForecast(const UcmForecast& forecast, const double* y, const double* times,
                           UcpOutputGroup& out);

}  // namespace ucm
