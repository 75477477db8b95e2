// Small series and cross-product routines that the order search, the unit-root regressions and
// the regressor selection share: a missing-value test, differencing by a lag list, missing-value
// filling by simple exponential smoothing, a fit statistic over a span, and the accumulation
// and sweeping of packed cross products. Pure functions over caller arrays: nothing allocates.
#pragma once

#include <cstdint>

#include "engines/arima/arima_model.h"

// 1 when any of the n values is missing, else 0.
int32_t dgsHasMissing(const double* values, int64_t n);

// Copies the n source values into target and differences them in place by each lag of the
// list in turn (its delay word is not used) (a missing operand gives a missing difference); each
// pass drops its first L values, so the result starts at target[sum of lags] and *length is reduced
// by that sum. A length at or below zero means the series is too short for the lags.
void dgsDifferenceSeries(const double* source, int64_t n, double* target, int64_t* length,
                         const DifferenceList& lags);

// Fills the missing values of the n source values into target by one-step simple exponential
// smoothing with weight w: the level starts at the mean of the valid values among the first
// (missing count + 2) observations and a missing observation gets the level, which then stays
// until the next valid value. With no valid value the target is untouched. Returns 0.
int32_t dgsFillMissing(const double* source, int64_t n, double w, double* target);

// The fit statistic of the given code (FitStatisticCode) over the span [s, e) of the actual and
// predicted series into *out. The statistics that need the values before the span (RW_RSQ, the
// relative-error statistics MAXRE .. GMRAE and MASE) are taken over [0, e) with the first s
// predictions missing. work holds at least 2e doubles (its upper half is the masked prediction
// copy). Returns the status of moFitStatistic.
int32_t dgsSpanStatistic(int64_t s, int64_t e, const double* actual, const double* predicted,
                         int32_t parameters, int32_t code, double* work, double* out);

// Sweeps the first k pivots of the packed symmetric matrix of order m, each with the tolerance
// f times its original diagonal; flags receives m characters ('1' swept). work holds the k
// diagonal values at its head and, from place m on, m doubles of sweep scratch. Returns how
// many of the k leading pivots are swept: the numerical rank of the leading block.
int32_t dgsSweepRank(double* packed, int32_t k, int32_t m, char* flags, double f, double* work);

// Accumulates the cross products of (1, x1, .., xk) over the n rows of the k columns (column
// after column, n values each; a row with a missing regressor is skipped), sweeps the constant,
// then sweeps pivots 1..k in order, each with the tolerance 1.053671212772351e-8 times its
// centred sum of squares (its diagonal right after the constant's sweep), so a column collinear
// with the constant and the columns before it keeps its '0' whatever its level; a column whose
// centred sum of squares is below 1e-12 of its raw one is constant and keeps its '0' too. work
// receives, in order, the k+1 reference sums of squares (the row count, then the centred ones),
// k+1 doubles of scratch and the swept packed matrix of order k+1; flags (k+1 characters) end
// with '1' at the constant's place (always taken) and '1' at each regressor swept.
void dgsCrossProductSweep(const double* columns, int64_t n, int32_t k, double* work, char* flags);
