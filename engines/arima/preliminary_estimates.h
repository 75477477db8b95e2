// Moment start values of an ARIMA model before its iterative fit: the mean of the differenced
// dependent series for MU, one cross-covariance regression per input for its scale, Yule-Walker
// autoregressions for the AR factors and inverted autoregressions for the MA factors, the
// constant term and the innovation variance. Work memory comes from the caller's pool.
#pragma once

#include <cstdint>

#include "engines/arima/arima_model.h"
#include "engines/arima/series_preparation.h"
#include "tidemark/host/abi.h"

// Statuses of the start values besides those of arima_status.h.
enum : int32_t {
  kArmStatusConstantSeries = 2102,       // variance only of rounding (dependent or input)
  kArmStatusNotPositiveDefinite = 2104,  // autocorrelations that cannot be made positive definite
  kArmStatusStartValuesFailed = 2501,    // the ARMA start values failed
  kArmStatusInputNoOverlap = 2503,       // an input whose valid span does not meet the dependent's
};

// Start values of every parameter, written into the model in place: MU and constValue (the mean
// of the differenced series when MU is missing and the model has a mean), the scale of each input
// whose scale is missing (cross-covariance at the input's delay over the input's variance), 0.1
// for every other missing coefficient, the AR and MA factors pulled into the stationary region
// (unless parmSet), then the ARMA start values. tolerance is the sweep tolerance ("singular").
// 0; 1101 out of memory; 2101 too few observations (also an input whose overlap with the
// dependent is too short to reach its delay); 2102 a variance below 1e-12; 2503 an input that
// does not overlap the dependent series; 2501 the ARMA start values failed.
int32_t armPreliminaryEstimates(ArimaModel* model, const ArimaSeriesInput* series, FitSpan span,
                                double tolerance, HostPool* pool);

// Yule-Walker (AR) and inverted-autoregression (MA) start values of the dependent part's factors
// when their lists have the accepted shape (no factor; one factor with lags l, 2l, ..., nl; or
// one nonseasonal and one seasonal such factor), the inputs' denominator factors pulled into the
// stationary region, constValue scaled by the AR factors and the innovation variance. Returns 0
// at once, changing nothing, for lists outside the shape or seasonal periods that differ.
// 0, 1101, 2101 (too few observations for the lags needed) or 2104.
int32_t armArmaStartValues(ArimaDependentPart* dependent, int32_t inputCount,
                           ArimaInputPart* inputs, const ArimaSeriesInput* series, FitSpan span,
                           double tolerance, HostPool* pool);

// Doubles of the armMaFromAutocov work area for MA order q.
constexpr int64_t armMaFromAutocovWorkDoubles(int32_t q) { return q <= 0 ? 2 : 2 * int64_t{q} + 2; }

// MA(q) start values from autocovariances: gamma (q + m + 1 values) is filtered by the AR
// polynomial a (a[1..m]; a[0] is set to -1) into g_0..g_q, which go to `filtered` and over
// gamma[0..q]; an autoregression of order q on g (sweeps of `packed`, order q + 1, with `flags`
// of q + 1 characters and `lags` of q ints) is inverted into theta[1..q] of 1 - sum theta_i B^i,
// pulled into the invertible region; theta[0] = -1 and *variance = g_0 / (1 + sum theta_i^2).
// work holds armMaFromAutocovWorkDoubles(q) doubles. Nothing allocates.
void armMaFromAutocov(double tolerance, int32_t m, int32_t q, double* packed, double* gamma,
                      double* filtered, char* flags, int32_t* lags, double* work, double* a,
                      double* theta, double* variance);
