// The conditional ARMA recursion of models fitted by conditional least squares: residuals with
// zero pre-sample values, multi-step forecasts and the variance ratios (sigma^2 = 1) of the
// predictions and forecasts, with or without a validity mask. The forecasting core and the
// model attributes run it on the noise series.
#pragma once

#include "engines/arima/arma_recursion_records.h"

// Terms with a lag below 1 are ignored.
//
// Without a mask: the residuals, then the forecast of each lead; the ratio is 1 for the
// residuals and 1 + psi_1^2 + ... + psi_j^2 for lead j + 1, psi the weights of theta(B)/phi(B).
//
// With a mask: the residual at observed positions and the one-step prediction at missing ones,
// computed with each missing w_t replaced by its prediction. The ratio at t is
// 1 + psi_1^2 + ... + psi_k^2 with k the run of missing positions just before t; the forecasts
// of a series that ends in a run of k missing positions are (k + j)-step predictions and their
// ratios continue the sum from psi_(k+1) on.
//
// Fails with kBadRequest, writing nothing.
ArmaRecursionStatus armConditionalRecursion(const ConditionalRecursionRequest& request);
