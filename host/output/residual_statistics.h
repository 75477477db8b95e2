// What the residual diagnostics graphs draw, computed from the residual column: sample
// autocorrelations with their two-standard-error band, partial autocorrelations, Ljung-Box
// white-noise test probabilities, normal quantiles of the ordered residuals, and a histogram
// with its normal density. Missing residuals are dropped before anything is computed. The
// serial correlation comes from interval/serial_correlation; these are its vector front ends.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

// The usable values of a column (missing, infinite and NaN values dropped).
std::vector<double> usableValues(const std::vector<double>& values);

// Autocorrelations r_1..r_m about the mean, each autocovariance divided by n.
std::vector<double> sampleAutocorrelations(const std::vector<double>& x, int32_t m);
// Bartlett's standard errors of r_1..r_m under a moving average of the lags before each:
// sqrt((1 + 2 sum_{j<k} r_j^2) / n).
std::vector<double> bartlettStandardErrors(const std::vector<double>& r, int32_t n);
// Partial autocorrelations phi_11..phi_mm from the autocorrelations (Durbin-Levinson).
std::vector<double> partialAutocorrelations(const std::vector<double>& r);
// Ljung-Box statistics Q_k = n (n + 2) sum_{j<=k} r_j^2 / (n - j) for k = 1..m and their upper
// chi-square probabilities with k - parameters degrees of freedom (missing while that is not
// positive).
void ljungBox(const std::vector<double>& r, int32_t n, int32_t parameters,
              std::vector<double>& statistics, std::vector<double>& probabilities);
// Normal quantiles for the ordered sample of size n at Blom's positions (i - 3/8) / (n + 1/4).
std::vector<double> normalScores(int32_t n);

// Moment tests of normality of a sample: the biased skewness g1 = m3 / m2^1.5 and kurtosis
// b2 = m4 / m2^2 (central moments over n), the Jarque-Bera statistic n/6 (g1^2 + (b2 - 3)^2 / 4)
// and its upper chi-square(2) probability exp(-JB / 2). Missing (and every field after n
// missing) with fewer than three values or no spread.
struct NormalityTests {
  int32_t n = 0;
  double mean = 0, standardDeviation = 0;  // the deviation with n - 1
  double skewness = 0, kurtosis = 0, jarqueBera = 0, probability = 0;
};
NormalityTests normalityTests(const std::vector<double>& x);

struct Histogram {
  std::vector<double> edges;    // bins [edges[k], edges[k+1])
  std::vector<double> percent;  // share of the values in each bin, in percent
};
// Bins of round width over the values' range (about 1 + log2 n of them).
Histogram histogram(const std::vector<double>& x);

}  // namespace host
