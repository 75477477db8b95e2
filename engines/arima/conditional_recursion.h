// The conditional ARMA recursion of models fitted by conditional least squares: residuals with
// zero pre-sample values, multi-step forecasts and the variance ratios (sigma^2 = 1) of the
// predictions and forecasts, with or without a validity mask. The forecasting core and the
// model attributes run it on the noise series.
#pragma once

#include <cstdint>

// theta(B) = 1 - sum theta_l B^l (maCount terms) and phi(B) = 1 - sum phi_l B^l (arCount
// terms), lags ascending and at least 1 (terms with a lag below 1 are ignored). out and ratio
// hold n + h values each.
//
// Without a mask: out_t (t < n) is the residual, out_(n+j) the forecast of lead j + 1, ratio_t
// is 1 for the residuals and 1 + psi_1^2 + ... + psi_j^2 for lead j + 1, psi the weights of
// theta(B)/phi(B).
//
// With a mask (1 = observed, anything else = missing): out_t is the residual at observed
// positions and the one-step prediction at missing ones, computed with each missing w_t
// replaced by its prediction; w's missing positions are set back to the ordinary missing value
// at the end. ratio_t = 1 + psi_1^2 + ... + psi_k^2 with k the run of missing positions just
// before t; the forecasts of a series that ends in a run of k missing positions are (k + j)-step
// predictions and their ratios continue the sum from psi_(k+1) on.
//
// Nothing is done when n or h is negative or an array is null.
void armConditionalRecursion(double* w, int32_t n, const double* maCoefficients,
                             const int32_t* maLags, int32_t maCount, const double* arCoefficients,
                             const int32_t* arLags, int32_t arCount, int32_t h, double* out,
                             double* ratio, const uint8_t* mask);
