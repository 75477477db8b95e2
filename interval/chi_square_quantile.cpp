// The chi-square quantile, found on the gamma variate x = c / 2 of shape a = df / 2.
#include <algorithm>
#include <cmath>

#include "interval/probability.h"
#include "runtime/numeric_limits.h"

namespace {

constexpr double kSmallestNormal = kRtSmallestNormalRounded;
constexpr int32_t kQuantilePasses = 11;

}  // namespace

// Works on the gamma variate x = c / 2 of shape a = df / 2: a normal-quantile Wilson-Hilferty
// start (or (p Gamma(a + 1))^(1/a) where the cube root goes negative), then at most 11
// Newton-type steps chosen by the region of p, until the lower tail at x is within 1e-7 of the
// smaller tail probability.
int32_t ivlChiSquareQuantile(double p, double df, double* quantile) {
  if (!(p >= 0) || p >= 0.9999999999999 || !(df > 0) || df >= 1e14) return 1;
  if (p == 0) {
    *quantile = 0;
    return 0;
  }
  const double a = df / 2;
  const double q = p > 0.5 ? 1 - p : p;
  const double tolerance = 1e-7 * q;
  const double t = std::sqrt(-2 * std::log(q));
  const double z = t - (2.30753 + 0.27061 * t) / (1 + 0.99229 * t + 0.04481 * t * t);
  const double signedZ = p < 0.5 ? -z : z;
  const double w = 1 - 1 / (9 * a) + signedZ / std::sqrt(9 * a);
  double x = w > 0 ? a * w * w * w : 0;
  if (x <= 0) x = std::exp((ivlLogGamma(a) + std::log(a * p)) / a);
  if (!(x > kSmallestNormal)) x = a;
  for (int32_t pass = 0; pass < kQuantilePasses; ++pass) {
    if (!(x > kSmallestNormal)) return 1;
    double lower = 0, upper = 0, density = 0;
    if (ivlIncompleteGamma(x, a, &lower, &upper, &density) != kIvlGammaOk) return 1;
    // Out in a tail where the density underflows: move towards the body first.
    if (upper == 0 || density == 0) {
      x /= 2;
      continue;
    }
    if (lower == 0) {
      x *= 2;
      continue;
    }
    if (lower == 1) return 1;
    if (p < 0.2)
      x *= std::pow(p / lower, lower / (x * density));
    else if (p > 0.8)
      x -= (1 - lower) * ivlLog1p((lower - p) / (1 - lower)) / density;
    else
      x += (p - lower) / (density + 0.5 * (std::max(a - 1, 0.0) / x - 1) * (p - lower));
    if (std::fabs(p - lower) <= tolerance) {
      *quantile = 2 * x;
      return 0;
    }
  }
  return 1;
}
