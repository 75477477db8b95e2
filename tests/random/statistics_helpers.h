// Test statistics for the generator battery and the distribution tests: the regularized
// incomplete gamma function (series and continued fraction, Numerical Recipes' gammp/gammq
// scheme) for chi-square p-values and gamma distribution functions, the Kolmogorov-Smirnov
// statistic, and a chi-square goodness-of-fit p-value.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

// P(a, x), the regularized lower incomplete gamma function.
inline double lowerGammaP(double a, double x) {
  if (x <= 0) return 0;
  const double logPrefix = a * std::log(x) - x - std::lgamma(a);
  if (x < a + 1) {
    double term = 1 / a;
    double sum = term;
    for (int n = 1; n < 10000 && std::fabs(term) > 1e-17 * std::fabs(sum); ++n) {
      term *= x / (a + n);
      sum += term;
    }
    return sum * std::exp(logPrefix);
  }
  // Lentz's continued fraction for Q(a, x).
  double b = x + 1 - a;
  double c = 1e300;
  double d = 1 / b;
  double h = d;
  for (int i = 1; i < 10000; ++i) {
    const double an = -i * (i - a);
    b += 2;
    d = an * d + b;
    if (std::fabs(d) < 1e-300) d = 1e-300;
    c = b + an / c;
    if (std::fabs(c) < 1e-300) c = 1e-300;
    d = 1 / d;
    const double delta = d * c;
    h *= delta;
    if (std::fabs(delta - 1) < 1e-16) break;
  }
  return 1 - std::exp(logPrefix) * h;
}

// Upper tail of a chi-square variable with df degrees of freedom at x.
inline double chiSquareTail(double x, double df) { return 1 - lowerGammaP(df / 2, x / 2); }

// sqrt(n) times the largest distance between the sample's and the given distribution function.
inline double scaledKolmogorovSmirnov(std::vector<double> sample,
                                      const std::function<double(double)>& cdf) {
  std::sort(sample.begin(), sample.end());
  const double n = static_cast<double>(sample.size());
  double d = 0;
  for (size_t i = 0; i < sample.size(); ++i) {
    const double f = cdf(sample[i]);
    d = std::max({d, (i + 1) / n - f, f - i / n});
  }
  return d * std::sqrt(n);
}

// Chi-square p-value of observed counts against expected counts (bins with small expected
// counts merged into their neighbour so every bin expects at least 5).
inline double goodnessOfFit(const std::vector<double>& observed,
                            const std::vector<double>& expected) {
  double chi = 0;
  int bins = 0;
  double o = 0;
  double e = 0;
  for (size_t i = 0; i < observed.size(); ++i) {
    o += observed[i];
    e += expected[i];
    if (e >= 5 || i + 1 == observed.size()) {
      if (e > 0) {
        chi += (o - e) * (o - e) / e;
        ++bins;
      }
      o = 0;
      e = 0;
    }
  }
  return chiSquareTail(chi, bins - 1);
}
