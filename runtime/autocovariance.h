// Sample mean and autocovariances of a series with missing values, used by the model
// manager's log test and series diagnostics, and the lagged-product sum under every sample
// autocovariance and autocorrelation of the libraries. Missing values are skipped pair by pair.
#pragma once

#include <cstdint>

// Sum of (x[t] - centre)(x[t+k] - centre) over the pairs t = 0..n-k-1 whose members are both
// present, into the return value, with the number of those pairs in *pairs (0 and 0 when
// k >= n). Present means valid in the mask (byte 1) when one is given, not missing otherwise.
double rtLaggedProductSum(const double* x, const uint8_t* mask, int64_t n, int64_t k, double centre,
                          int64_t* pairs);

// Autocovariances of lags 0..m of series[0..n).
//
// With `mean` non-null the non-missing values are counted; with fewer than two the count is
// given back, the series is left as it was and every lag is marked as not computed (missing,
// pair count 0). Otherwise their mean is stored in *mean and subtracted from every non-missing
// value, in place. With `mean` null the series is taken as already centred and left unchanged.
//
// For lag k the products of the pairs (x[t], x[t+k]) without a missing value are summed.
// When every one of the n - k pairs has a missing value (or there is no pair, k >= n) the
// autocovariance is the missing value and its pair count 0. Otherwise the pair count is the
// number of complete pairs and the sum is divided by n when all pairs were complete, and by
// the number of complete pairs when some were not.
//
// Gives the number of non-missing values, or 0 when autocovariance 0 is missing or the
// arguments are unusable (n or m negative, a null array).
int64_t rtMeanVariance(double* series, int64_t n, int64_t m, double* mean, double* autocovariances,
                       int64_t* pairCounts);
