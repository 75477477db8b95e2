// Gaussian kernel density estimates of a sample, as the Bayesian density graphs draw them: the
// rule-of-thumb bandwidth 0.9 min(sd, IQR / 1.34) n^(-1/5) and the kernel sum on an even grid
// that reaches three bandwidths past the extremes.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

// The rule-of-thumb bandwidth of the usable values of `x` (missing values dropped; the IQR from
// linearly interpolated quartiles). When that spread is 0 it falls back to sd, then to |x_1|,
// then to 1, so a constant chain still gets a spike. 0 when `x` holds fewer than two usable
// values.
double ruleOfThumbBandwidth(const std::vector<double>& x);

struct KernelDensity {
  double bandwidth = 0;
  std::vector<double> at, density;
};

// The density of the usable values of `x` at `points` even grid points from min - cut h to
// max + cut h. Empty when fewer than two values are usable.
KernelDensity gaussianKernelDensity(const std::vector<double>& x, int32_t points = 512,
                                    double cut = 3);

// The density at the given points with bandwidth h: the exact kernel sum up to 4096 usable
// values, over linearly binned values beyond.
std::vector<double> gaussianKernelDensityAt(const std::vector<double>& x, double h,
                                            const std::vector<double>& points);

}  // namespace host
