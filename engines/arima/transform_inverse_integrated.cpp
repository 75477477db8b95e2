// Inverses of a normal forecast under LOGIT and the Box-Cox forms, where the moments of the
// back-transformed value have no closed form: they are integrated over a grid of b nodes per
// standard deviation with the normal weight table (the trapezoidal rule, which converges
// geometrically for a smooth integrand against the normal density), stopping once both tail
// terms fall below a relative tolerance. The moments are accumulated about the point inverse
// p = g(z), which keeps the variance free of the cancellation of E[G²] - E[G]².
#include <cmath>

#include "engines/arima/series_transform.h"
#include "engines/arima/transform_inverse_points.h"
#include "engines/arima/transform_points.h"
#include "runtime/missing.h"

namespace arm_transform {
namespace {

// First and second moments of G - p under the normal law of the forecast.
struct CentralMoments {
  double first = 0.0;
  double second = 0.0;
};

// g at a node x of the forecast z. For λ > 0 a Box-Cox node whose base is not positive lies
// below the values the series can take and carries no mass (G = 0 there). For λ < 0 a node at
// or past the pole, where G goes to infinity, fails the integration: the mean diverges. So does
// any other node where g cannot be formed.
bool nodeValue(int32_t code, double parameter, double z, double x, double* g) {
  if (boxCoxPoleBetween(code, parameter, z, x)) return false;
  switch (inversePoint(code, parameter, x, true, g)) {
    case PointStatus::kOk:
      return std::fabs(*g) < kArmOverflowBound;
    case PointStatus::kTruncated:
      *g = 0.0;
      return true;
    default:
      return false;
  }
}

bool integrate(int32_t code, double parameter, double z, double sigma, double p, int32_t n,
               int32_t b, const double* table, CentralMoments* moments) {
  const double h = sigma / b;
  const double tolerance = kArmSmallErrorRatio / n;
  double offset = 0.0;
  double d1 = 0.0;
  double d2 = 0.0;
  for (int32_t k = 1; k <= n; ++k) {
    offset += h;
    double upper = 0.0;
    double lower = 0.0;
    if (!nodeValue(code, parameter, z, z + offset, &upper)) return false;
    if (!nodeValue(code, parameter, z, z - offset, &lower)) return false;
    const double w = table[k];
    const double du = upper - p;
    const double dl = lower - p;
    d1 += w * du + w * dl;
    d2 += w * du * du + w * dl * dl;
    if (!(d2 <= kArmSecondMomentBound)) return false;
    const double limit = tolerance * std::fabs(p + d1);
    if (std::fabs(w * upper) < limit && std::fabs(w * lower) < limit) break;
  }
  moments->first = d1;
  moments->second = d2;
  return true;
}

// The error of a negligible σ: the delta method |g'(z)|·σ. False when it cannot be formed.
bool negligibleError(int32_t code, double parameter, double z, double sigma, double* error) {
  double slope = 0.0;
  if (inverseSlope(code, parameter, z, &slope) != PointStatus::kOk) return false;
  const double e = slope * sigma;
  if (!std::isfinite(e)) return false;
  *error = e;
  return true;
}

bool negligible(double z, double sigma) { return sigma <= kArmSmallErrorRatio * std::fabs(z); }

}  // namespace

int32_t integratedMedianPoint(int32_t code, double z, double sigma, double parameter, int32_t n,
                              int32_t b, const double* table, double* value, double* error) {
  *error = kRtMissing;
  if (rtIsMissing(z)) {
    *value = code == kArmTransformLogit ? z : kRtMissing;
    return 1;
  }
  double p = 0.0;
  if (!std::isfinite(z) || inversePoint(code, parameter, z, false, &p) != PointStatus::kOk) {
    *value = kRtMissing;
    return 1;
  }
  *value = p;
  if (!usableError(sigma)) return 1;
  if (negligible(z, sigma)) {
    // Not integrated: the point is flagged, with the delta-method error where it can be formed.
    negligibleError(code, parameter, z, sigma, error);
    return 1;
  }
  CentralMoments moments;
  if (!integrate(code, parameter, z, sigma, p, n, b, table, &moments)) return 1;
  // Root mean square error about the median: sqrt((mean - p)² + variance) = sqrt(E[(G-p)²]).
  *error = moments.second > 0.0 ? std::sqrt(moments.second) : 0.0;
  return 0;
}

int32_t integratedMeanPoint(int32_t code, double z, double sigma, double parameter, int32_t n,
                            int32_t b, const double* table, double* value, double* error) {
  *error = kRtMissing;
  if (rtIsMissing(z)) {
    if (code == kArmTransformLogit) {
      *value = z;
      return 1;
    }
    *value = kRtMissing;
    return -1;
  }
  *value = kRtMissing;
  if (!std::isfinite(z)) return 1;
  double p = 0.0;
  if (inversePoint(code, parameter, z, false, &p) != PointStatus::kOk) return -1;
  if (!usableError(sigma)) return -1;
  *value = p;
  if (negligible(z, sigma)) return negligibleError(code, parameter, z, sigma, error) ? -1 : 1;
  CentralMoments moments;
  if (!integrate(code, parameter, z, sigma, p, n, b, table, &moments)) return 1;
  *value = p + moments.first;
  const double variance = moments.second - moments.first * moments.first;
  *error = variance > 0.0 ? std::sqrt(variance) : 0.0;
  return 0;
}

}  // namespace arm_transform
