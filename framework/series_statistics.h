// Descriptive statistics of a series chosen by code (minimum, maximum, sum, mean, median,
// geometric mean), skipping missing values, and the selection of order statistics without
// sorting, on which the medians of the statistics of fit and of the engines are built.
#pragma once

#include <cstdint>

// Codes of moSeriesStatistic.
enum : int32_t {
  kMoStatMinimum = 1,
  kMoStatMaximum = 2,
  kMoStatSum = 3,
  kMoStatMean = 4,
  kMoStatMedian = 5,
  kMoStatGeometricMean = 6,
};

// Statuses of the descriptive and fit statistics (0 success, negative failure, positive
// warning).
enum : int32_t {
  kMoStatOk = 0,
  kMoStatBadArguments = -99,  // absent array or output, bad count, code or kind
  kMoStatNoRatio = -2,        // a ratio that cannot be formed, too few values for it
  kMoStatNoValues = -3,       // no non-missing value to work on
  kMoStatOverflow = -4,       // the guarded accumulation refused a term
  kMoStatNegativeLog = -5,    // a negative value in a geometric mean
};

// One statistic of values[0..n) by code, over the non-missing values. compact (n doubles; may
// be `values` itself, which is then overwritten) is needed by the median. *out receives the
// result and *used the number of values it came from; unless the statistic succeeds *out is
// the ordinary missing value and *used 0. Returns a status above. The minimum and maximum
// start from the first value (an infinity is its own extreme); a NaN that is not a missing
// value makes the minimum, maximum, sum, mean and median NaN. A geometric mean whose mean
// logarithm reaches ln(largest double) is reported as overflow (-4) and never traps.
int32_t moSeriesStatistic(const double* values, int32_t n, int32_t code, double* compact,
                          double* out, int32_t* used);

// Order statistics of values[0..n) (permuted in place) for the m non-decreasing 0-based ranks:
// out[i] = the value of rank ranks[i] (a fractional rank selects rank ceil(r)) and, when outNext
// is not null, outNext[i] = the value of the following rank. Rank -1 gives the minimum with
// the minimum as following value; rank n - 1 is followed by itself. Any number of ranks is
// accepted. Returns 0, or -1 for a bad count, an absent array, a decreasing rank list, a first
// rank below -1, a last rank above n - 1 or a NaN rank (the outputs and the array are then
// untouched). NaN values have no rank: with them the answers are unspecified, but the call
// still stays inside the array and returns. `out` must not overlap `ranks`.
int32_t moSelectOrderStatistic(int32_t n, double* values, int32_t m, const double* ranks,
                               double* out, double* outNext);
