// Closed-form inverses of a normal forecast under LOG and SQRT. Under LOG the value is
// lognormal: median e^z - c, mean e^z·w - c with w = e^(σ²/2), standard deviation
// e^z·w·sqrt(w² - 1). Under SQRT it is a shifted square of a normal: mean z² + σ² - c and
// variance (4z² + 2σ²)·σ². The MEDIAN error is the root mean square error about the median.
#include <cmath>

#include "engines/arima/series_transform.h"
#include "engines/arima/transform_inverse_points.h"
#include "engines/arima/transform_points.h"
#include "runtime/missing.h"

namespace arm_transform {
namespace {

int32_t missingPoint(double* value, double* error, int32_t result) {
  *value = kRtMissing;
  *error = kRtMissing;
  return result;
}

int32_t missingError(double* error) {
  *error = kRtMissing;
  return 1;
}

// sqrt(4z² + 2σ²)·σ, formed without overflowing on the way.
double squareStandardDeviation(double z, double sigma) {
  return std::hypot(2.0 * z, std::sqrt(2.0) * sigma) * sigma;
}

}  // namespace

bool usableError(double sigma) {
  return !rtIsMissing(sigma) && std::isfinite(sigma) && sigma >= 0.0;
}

int32_t logMedianPoint(double z, double sigma, double shift, double* value, double* error) {
  if (rtIsMissing(z) || !std::isfinite(z) || z > kArmExpLimit) {
    return missingPoint(value, error, 1);
  }
  const double m = guardedExp(z);
  *value = m - shift;
  if (!usableError(sigma)) return missingError(error);
  const double halfVariance = sigma * sigma / 2.0;
  if (std::fmax(z, 0.0) + halfVariance > kArmExpLimit) return missingError(error);
  const double w = std::exp(halfVariance);
  if (m > kArmOverflowBound || w > kArmOverflowBound || m * w > kArmOverflowBound) {
    return missingError(error);
  }
  // expm1 keeps w² - 1 and w - 1 accurate for small σ.
  const double sd = m * w * std::sqrt(std::expm1(sigma * sigma));
  const double bias = m * std::expm1(halfVariance);
  if (!(sd <= kArmOverflowBound) || !(std::fabs(bias) <= kArmOverflowBound)) {
    return missingError(error);
  }
  *error = std::hypot(bias, sd);
  return 0;
}

int32_t logMeanPoint(double z, double sigma, double shift, double* value, double* error) {
  if (rtIsMissing(z)) return missingPoint(value, error, -1);
  if (!std::isfinite(z) || z > kArmExpLimit) return missingPoint(value, error, 1);
  const double m = guardedExp(z);
  if (!usableError(sigma)) return missingPoint(value, error, 1);
  const double halfVariance = sigma * sigma / 2.0;
  if (std::fmax(z, 0.0) + halfVariance > kArmExpLimit) return missingPoint(value, error, 1);
  const double w = std::exp(halfVariance);
  if (m > kArmOverflowBound || w > kArmOverflowBound) return missingPoint(value, error, 1);
  const double mean = m * w;
  *value = mean - shift;
  if (!(mean <= kArmOverflowBound)) return missingError(error);
  const double sd = mean * std::sqrt(std::expm1(sigma * sigma));
  if (!std::isfinite(sd)) return missingError(error);
  *error = sd;
  return 0;
}

int32_t sqrtMedianPoint(double z, double sigma, double shift, double* value, double* error) {
  if (rtIsMissing(z) || !(std::fabs(z) <= kArmOverflowBound)) {
    return missingPoint(value, error, 1);
  }
  const double median = z * z - shift;
  if (!std::isfinite(median)) return missingPoint(value, error, 1);
  *value = median;
  if (!usableError(sigma) || sigma > kArmOverflowBound) return missingError(error);
  // The mean lies σ² above the median.
  const double rmse = std::hypot(sigma * sigma, squareStandardDeviation(z, sigma));
  if (!std::isfinite(rmse)) return missingError(error);
  *error = rmse;
  return 0;
}

int32_t sqrtMeanPoint(double z, double sigma, double shift, double* value, double* error) {
  if (rtIsMissing(z)) return missingPoint(value, error, -1);
  if (!(std::fabs(z) <= kArmOverflowBound)) return missingPoint(value, error, 1);
  if (!usableError(sigma) || sigma > kArmOverflowBound) return missingPoint(value, error, 1);
  const double mean = z * z - shift + sigma * sigma;
  if (!std::isfinite(mean)) return missingPoint(value, error, 1);
  *value = mean;
  const double sd = squareStandardDeviation(z, sigma);
  if (!std::isfinite(sd)) return missingError(error);
  *error = sd;
  return 0;
}

}  // namespace arm_transform
