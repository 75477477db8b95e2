/*
 * Estimates a smooth density from a sample by centring a normal curve on each usable value and
 * averaging the curves. The grid routine takes its bandwidth from the rule of thumb, lays equally
 * spaced points from `cut` bandwidths below the smallest value to `cut` above the largest, and
 * passes them to the routine that evaluates at given points. Each routine filters its input
 * through usableValues, so callers can pass unfiltered data.
 */
#include "host/kernel_density.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "host/residual_statistics.h"
#include "host/vxrowan_quantiles.h"

namespace host {

double ruleOfThumbBandwidth(const std::vector<double>& x) {
  std::vector<double> v = usableValues(x);
  const size_t n = v.size();
  if (n < 2) return 0;
  double mean = 0;
  for (double value : v) mean += value;
  mean /= static_cast<double>(n);
  double ss = 0;
  for (double value : v) ss += (value - mean) * (value - mean);
  const double sd = std::sqrt(ss / static_cast<double>(n - 1));
  const double first = v.front();
  std::sort(v.begin(), v.end());
  const double iqr = quantiles::linearQuantile(v, 0.75) - quantiles::linearQuantile(v, 0.25);
  double spread = std::min(sd, iqr / 1.34);
  // Heavy ties can make the quartiles equal while sd is positive, so sd takes over; if sd is zero
  // too, the size of the first value does, and 1 if that is zero. Four values of 5 give 0.9 * 5 *
  // 4^-0.2, about 3.41.
  if (!(spread > 0)) spread = sd > 0 ? sd : std::fabs(first);
  if (!(spread > 0)) spread = 1;
  return 0.9 * spread * std::pow(static_cast<double>(n), -0.2);
}

std::vector<double> gaussianKernelDensityAt(const std::vector<double>& x, double h,
                                            const std::vector<double>& points) {
  const std::vector<double> v = usableValues(x);
  std::vector<double> density(points.size(), 0.0);
  if (v.empty() || !(h > 0)) return density;
  const double scale = 1.0 / (static_cast<double>(v.size()) * h * std::sqrt(2 * std::numbers::pi));
  for (size_t k = 0; k < points.size(); ++k) {
    double sum = 0;
    for (double value : v) {
      const double z = (points[k] - value) / h;
      // Terms past 40 bandwidths underflow to 0 anyway; skipping them saves the exponential.
      if (std::fabs(z) < 40) sum += std::exp(-0.5 * z * z);
    }
    density[k] = sum * scale;
  }
  return density;
}

KernelDensity gaussianKernelDensity(const std::vector<double>& x, int32_t points, double cut) {
  KernelDensity out;
  const std::vector<double> v = usableValues(x);
  // With one point the grid formula below would divide by zero.
  if (v.size() < 2 || points < 2) return out;
  out.bandwidth = ruleOfThumbBandwidth(v);
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  const double from = *lo - cut * out.bandwidth, to = *hi + cut * out.bandwidth;
  out.at.resize(static_cast<size_t>(points));
  for (int32_t k = 0; k < points; ++k)
    out.at[static_cast<size_t>(k)] = from + (to - from) * k / (points - 1);
  out.density = gaussianKernelDensityAt(v, out.bandwidth, out.at);
  return out;
}

}  // namespace host
