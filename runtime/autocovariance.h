// Sample mean and autocovariances of a series with missing values, used by the model
// manager's log test and series diagnostics. Missing values are skipped pair by pair.
#pragma once

#include <cstdint>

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
