#include "host/output/kernel_density.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "host/output/residual_statistics.h"
#include "host/sampler/column_quantiles.h"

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
  if (!(spread > 0)) spread = sd > 0 ? sd : std::fabs(first);
  if (!(spread > 0)) spread = 1;
  return 0.9 * spread * std::pow(static_cast<double>(n), -0.2);
}

namespace {

constexpr size_t kExactLimit = 4096;  // larger samples are binned first
constexpr size_t kBins = 4096;

// The kernel sum over (centre, weight) pairs at each point, terms past 40 bandwidths left out
// (they underflow to 0 anyway).
std::vector<double> kernelSum(const std::vector<double>& centres,
                              const std::vector<double>& weights, double h, double total,
                              const std::vector<double>& points) {
  std::vector<double> density(points.size(), 0.0);
  const double scale = 1.0 / (total * h * std::sqrt(2 * std::numbers::pi));
  for (size_t k = 0; k < points.size(); ++k) {
    double sum = 0;
    for (size_t i = 0; i < centres.size(); ++i) {
      const double z = (points[k] - centres[i]) / h;
      if (std::fabs(z) < 40) sum += weights[i] * std::exp(-0.5 * z * z);
    }
    density[k] = sum * scale;
  }
  return density;
}

}  // namespace

std::vector<double> gaussianKernelDensityAt(const std::vector<double>& x, double h,
                                            const std::vector<double>& points) {
  const std::vector<double> v = usableValues(x);
  if (v.empty() || !(h > 0)) return std::vector<double>(points.size(), 0.0);
  const auto n = static_cast<double>(v.size());
  if (v.size() <= kExactLimit)
    return kernelSum(v, std::vector<double>(v.size(), 1.0), h, n, points);
  // Long chains: the draws are shared linearly between the two nearest of 4096 even bin
  // centres over their range; with bins far narrower than the bandwidth the estimate moves by
  // a part in 10^5 or so, and a chain of 10^5 draws costs 4096 terms per point instead.
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  const double from = *lo, width = (*hi - *lo) / static_cast<double>(kBins - 1);
  if (!(width > 0)) return kernelSum({from}, {n}, h, n, points);
  std::vector<double> centres(kBins), weights(kBins, 0.0);
  for (size_t b = 0; b < kBins; ++b) centres[b] = from + width * static_cast<double>(b);
  for (double value : v) {
    const double position = (value - from) / width;
    const auto b = std::min(kBins - 2, static_cast<size_t>(position));
    const double share = position - static_cast<double>(b);
    weights[b] += 1 - share;
    weights[b + 1] += share;
  }
  return kernelSum(centres, weights, h, n, points);
}

KernelDensity gaussianKernelDensity(const std::vector<double>& x, int32_t points, double cut) {
  KernelDensity out;
  const std::vector<double> v = usableValues(x);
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
