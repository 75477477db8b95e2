// The error models of an external forecast: from the errors e_t = actual - predicted over the
// fit span they give the standard error of the forecast at each step ahead, and the estimates
// that the model reports (the error standard deviation and the autocorrelation rho with its
// least-squares inference). Pure numerics: no object, no allocation beyond the caller's span.
#pragma once

#include <cstdint>
#include <span>

// Error models (the EXTSpec's method codes; any other code is treated as NONE).
enum : int32_t {
  kExtErrorNone = 0,
  kExtErrorWhiteNoise = 1,
  kExtErrorAuto = 2,
  kExtErrorAutocorrelated = 3,
  kExtErrorPerfectAuto = 4,
};

// Statuses of the fit.
enum : int32_t {
  kExtErrorFitOk = 0,
  kExtErrorTooFewErrors = -10,  // no error for WHITENOISE, fewer than 3 for the AR(1) models
};

// What a fit estimates; missing where the model has no such quantity.
struct ExtErrorFit {
  int32_t method = kExtErrorNone;
  int64_t errorCount = 0;  // the errors the fit used
  double sigma;            // the innovation standard deviation
  double rho;              // the AR(1) coefficient (1 for PERFECTAUTO, which fixes it)
  double rhoStdErr;        // ERRORAUTO and AUTOCORRELATED: the regression's inference on rho
  double rhoTValue;
  double rhoPValue;
  int32_t estimatedParameters = 0;  // rho when the model estimates it
};

// Fits the model to the errors in time order (neighbours in the span are neighbours in time):
//   NONE           nothing to estimate.
//   WHITENOISE     sigma^2 = sum e^2 / n.
//   ERRORAUTO,     e_t = rho e_t-1 + a_t, rho by least squares without intercept over the n - 1
//   AUTOCORRELATED pairs, sigma_a^2 = SSR / (n - 1); the standard error of rho is the ordinary
//                  regression one, sqrt(SSR / (n - 2) / sum e_t-1^2), with t and the two-sided
//                  p value on n - 2 degrees of freedom.
//   PERFECTAUTO    rho = 1 (random-walk errors): sigma_d^2 = sum (e_t - e_t-1)^2 / (n - 1).
// Gives kExtErrorFitOk or kExtErrorTooFewErrors (the fit then holds missing values).
int32_t extFitErrorModel(int32_t method, std::span<const double> errors, ExtErrorFit* fit);

// The standard error h >= 1 steps ahead:
//   WHITENOISE     sigma;
//   ERRORAUTO      the h-step prediction-error standard deviation of the AR(1) process,
//                  sigma sqrt(sum_{j<h} rho^(2j));
//   AUTOCORRELATED the stationary standard deviation sigma / sqrt(1 - rho^2) at every step (the
//                  ERRORAUTO form when |rho| >= 1);
//   PERFECTAUTO    sigma sqrt(h).
// Missing for NONE or without a fitted sigma.
double extStepStandardError(const ExtErrorFit& fit, int64_t h);
