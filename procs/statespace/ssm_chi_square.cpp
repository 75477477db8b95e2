// Chi-square tail, quantile and candidate orderings of the shock and outlier summaries.
#include "procs/statespace/ssm_chi_square.h"

#include <algorithm>
#include <cmath>

#include "interval/probability.h"
#include "procs/statespace/ssm_out_conventions.h"
#include "procs/statespace/ssm_peak_search.h"
#include "statespace/special_functions.h"

namespace ssm {

double sspChiSqPValue(double x, int32_t dof) {
  if (sspOutNotFinite(x) || dof < 1) return sspOutMissing();
  if (x <= 0) return 1.0;
  return ivlChiSquareUpperTail(x, dof);
}

namespace {

constexpr double kSmallestNormal = 2.225073858507202e-308;
constexpr int32_t kQuantilePasses = 11;

}  // namespace

// Works on the gamma variate x = c / 2 of shape a = df / 2: a normal-quantile Wilson-Hilferty
// start (or (p Gamma(a + 1))^(1/a) where the cube root goes negative), then at most 11
// Newton-type steps chosen by the region of p, until the lower tail at x is within 1e-7 of the
// smaller tail probability.
int32_t sspChiSquareQuantile(double p, double df, double* quantile) {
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
    if (ssnIncompleteGamma(x, a, &lower, &upper, &density) != kSsnGammaOk) return 1;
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

int32_t sspChiSquareCritical(double alpha, double df, double* critical) {
  if (!(alpha > 0 && alpha < 1)) return 1;
  return sspChiSquareQuantile(1 - alpha, df, critical);
}

void sspSortDescending(std::vector<SspRankedValue>& values) {
  std::stable_sort(values.begin(), values.end(),
                   [](const SspRankedValue& a, const SspRankedValue& b) { return a.value > b.value; });
}

std::vector<SspRankedValue> sspRankLargest(const std::vector<SspRankedValue>& values,
                                           double critical) {
  const int32_t n = static_cast<int32_t>(values.size());
  std::vector<int32_t> rows(values.size()), peakRows(values.size());
  std::vector<double> keys(values.size()), peakKeys(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    rows[i] = values[i].row;
    keys[i] = values[i].value;
  }
  const int32_t count = sspRankLargest(rows.data(), keys.data(), n, critical, peakRows.data(),
                                       peakKeys.data(), nullptr);
  std::vector<SspRankedValue> kept(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) kept[i] = {peakKeys[i], peakRows[i]};
  return kept;
}

}  // namespace ssm
