// Order statistics, percentile definitions and autocorrelations for the posterior summaries of
// sampled chains: the bracket (two positions and a weight) a percentile definition asks for, the
// selection of many order statistics of an unsorted sample in one pass, and the autocovariances
// and autocorrelations of a series with missing values.
#pragma once

#include <cstdint>

namespace limdep {

// The percentile of fraction p under `definition` (1 to 6) of a sample of n values is
// (1 - weight) x(lower) + weight x(upper), x(k) the order statistic at zero-based position k.
double ldvQuantileBracket(int32_t definition, double n, double p, double* lower, double* upper);

// For each of `count` non-decreasing zero-based positions, valueAt[i] receives the order
// statistic of rank ceil(position + 1) and nextAfter[i] (when not null) the next one in sorted
// order (the largest value again at the top). `values` (not missing) is reordered in place.
// 0, or -1 for bad arguments (outputs untouched).
int32_t ldvQuantiles(int32_t n, double* values, int32_t count, const double* positions,
                     double* valueAt, double* nextAfter);

// Autocovariances gamma(0..maxLag) over the pairs in which neither value is missing, with
// pairs(k) the number of such pairs. With `mean` not null the mean of the non-missing values is
// stored there and subtracted from x in place (fewer than two non-missing values: returns their
// number at once). Returns 0 when gamma(0) is missing, else the number of non-missing values.
int32_t ldvAutocovariances(double* x, int32_t n, int32_t maxLag, double* mean, double* gamma,
                           int32_t* pairs);

// Autocorrelations rho(0..maxLag) and their Bartlett standard errors (when not null).
// 0; -10 when the series has no usable values; -12 when it is constant.
int32_t ldvAutocorrelations(double* x, int32_t n, int32_t maxLag, double* mean, double* gamma,
                            int32_t* pairs, double* rho, double* standardErrors);

}  // namespace limdep
