// Statistics of fit of a predicted series against an actual series: the full FitStatistics
// record, one statistic chosen by its selection code, the smaller record of a forecast span, the
// summary of one series, and the error series, R-square forms and guarded division under them.
// Pure functions over caller-owned arrays; built on the series statistics (series_statistics.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/operation_records_abi.h"
#include "framework/series_statistics.h"
#include "runtime/numeric_limits.h"
#include "tidemark/host/layout_pins.h"

// Warnings of the statistics of fit (the failures are the kMoStat* statuses).
enum : int32_t {
  kMoStatQuotientMissing = 3,   // an error series holds a quotient that could not be formed
  kMoStatCriterionMissing = 4,  // an information criterion is undefined for this fit
};

// Thresholds shared by the statistics of fit.
inline constexpr double kMoTinyError = kRtHalfEpsilonRounded;  // an error below it counts as 0
inline constexpr double kMoMinimumNaiveChange = kRtSqrtHalfEpsilonRounded;  // floor of a MASE step

// Error series of moErrorSeries; a = actual, f = predicted, e = a - f, b the benchmark forecast.
enum class ErrorKind : int32_t {
  kError = 1,                           // e
  kAbsoluteError = 2,                   // |e|
  kSquaredError = 3,                    // e^2, saturating at the largest double
  kPercentError = 5,                    // e / a
  kAbsolutePercentError = 6,            // |e / a|
  kPredictedPercentError = 7,           // e / f
  kAbsolutePredictedPercentError = 8,   // |e / f|
  kSymmetricPercentError = 9,           // e / ((a + f) / 2)
  kAbsoluteSymmetricPercentError = 10,  // |e / ((a + f) / 2)|
  kRelativeError = 11,                  // e / (a - b)
  kAbsoluteRelativeError = 12,          // |e / (a - b)|
  kStdDevScaledError = 15,              // |e / s|, s the standard deviation of the actual values
  kNaiveScaledError = 16,               // |e| / q, q the mean absolute one-step change of a
};

// Selection-statistic codes of moFitStatistic, named by their statistic keywords.
enum class FitStatisticCode : int32_t {
  SSE = 1,
  MSE = 2,
  RMSE = 3,
  UMSE = 4,
  URMSE = 5,
  RSQUARE = 10,
  ADJ_RSQ = 11,
  A_ADJ_RSQ = 12,
  RW_RSQ = 13,
  AIC = 20,
  SBC = 21,
  APC = 22,
  AICC = 23,
  MINERR = 30,
  MAXERR = 31,
  ME = 32,
  MAE = 33,
  MINPE = 40,
  MAXPE = 41,
  MPE = 42,
  MAPE = 43,
  MDAPE = 44,
  GMAPE = 45,
  MINSPE = 50,
  MAXSPE = 51,
  MSPE = 52,
  SMAPE = 53,
  MDASPE = 54,
  GMASPE = 55,
  MINRE = 60,
  MAXRE = 61,
  MRE = 62,
  MRAE = 63,
  MDRAE = 64,
  GMRAE = 65,
  MINPPE = 70,
  MAXPPE = 71,
  MPPE = 72,
  MAPPE = 73,
  MDAPPE = 74,
  GMAPPE = 75,
  MINAPES = 80,
  MAXAPES = 81,
  MAPES = 82,
  MDAPES = 83,
  GMAPES = 84,
  MASE = 85,
};

// The statistics of a forecast span (what the model manager asks for over a holdout).
struct ForecastSpanStatistics {
  int32_t dfError, nobsSpan, nobs, nmissActual, nmissPredicted, nparms;
  double ussActual, cssActual;
  double SSE, MSE, RMSE, UMSE, URMSE;
  double MAPE, MAE;
  double RSQUARE, ADJ_RSQ, A_ADJ_RSQ, RW_RSQ;
  double AIC, SBC, APC;
  double MAXERR, MINERR, MAXPE, MINPE, ME, MPE;
};
TM_PIN_OFFSET(ForecastSpanStatistics, ussActual, 24);
TM_PIN_OFFSET(ForecastSpanStatistics, RSQUARE, 96);
TM_PIN_OFFSET(ForecastSpanStatistics, MPE, 192);
TM_PIN_SIZE(ForecastSpanStatistics, 200);

// The summary of one series (kept with every variable's data).
struct SeriesSummary {
  int32_t nobs, nonmissing, nmiss, minMissingRun, maxMissingRun;
  double minimum, maximum, mean, stdDev, sum;
};
TM_PIN_OFFSET(SeriesSummary, minimum, 24);
TM_PIN_SIZE(SeriesSummary, 64);

// Every statistic of fit of predicted[0..n) against actual[0..n) for a model of k parameters.
// b0 is the benchmark forecast of every observation, or missing for the one-step naive forecast
// (the last present actual value before each observation). work holds at least 2n doubles.
// Most statistics cover the span (first to last present predicted value); the relative errors,
// RW_RSQ and MASE cover the whole arrays. Returns 0, -99 for absent arrays or n < 0 or k < 0,
// -3 when n is 0 or the span has no actual value, else the last failure of a statistic (its
// field then stays missing; every other field is still filled).
int32_t moFitStatistics(double* work, double b0, const double* actual, const double* predicted,
                        int32_t n, int32_t k, FitStatistics* out);

// One statistic of fit chosen by code over the whole arrays into *out (ordinary missing unless it
// succeeds). work holds at least n doubles. Returns 0, kMoStatCriterionMissing when AIC, SBC or
// AICC is undefined for a fit whose sum of squared errors is fine, or the failure of the error
// series or of its statistic (which AIC, SBC and AICC pass on as well), -2 for UMSE, URMSE and
// APC when k is not below the number of errors, -4 when APC would overflow.
int32_t moFitStatistic(double b0, const double* actual, const double* predicted, int32_t n,
                       int32_t k, FitStatisticCode code, double* work, double* out);

// The statistics of a forecast span from its own accumulators. b0 is the actual value just before
// the span (0 when there is none to give); it starts the one-step differences of RW_RSQ. A sum
// that trips the overflow guard leaves the statistics built on it missing. Returns the number of
// present actual values (over all n), or -99 for absent arrays or output or k < 0.
int32_t moForecastStatistics(double b0, const double* actual, const double* predicted, int32_t n,
                             int32_t k, ForecastSpanStatistics* out);

// The summary of values[0..n): counts, runs of missing values, minimum, maximum, mean, standard
// deviation (missing for a single value) and sum. Absent values or n <= 0 give the summary of an
// empty series; an absent out is ignored. A sum that overflows leaves the doubles that depend on
// it missing.
void moSeriesSummary(const double* values, int32_t n, SeriesSummary* out);

// The error series of the given kind into out[0..n). Returns 0, kMoStatQuotientMissing when a
// quotient could not be formed (that value is missing, ".I" or ".M"), -99 for absent arrays,
// n <= 0 or an unknown kind, and for kNaiveScaledError -2 when there is no pair of consecutive
// present actual values or -4 when their changes overflow (out then holds missing values).
int32_t moErrorSeries(double b0, const double* actual, const double* predicted, int32_t n,
                      ErrorKind kind, double* out);

// One R-square form (RSQUARE, ADJ_RSQ, A_ADJ_RSQ or RW_RSQ) over the arrays into *out. Returns
// 0, -99, -3 with no present actual value, -2 when the ratio cannot be formed or there are too
// few values, -4 on overflow; *out stays missing on failure.
int32_t moRSquare(double b0, const double* actual, const double* predicted, int32_t n, int32_t k,
                  FitStatisticCode code, double* out);

// numerator / denominator into *out, or -2 with ordinary missing when either is missing or the
// denominator is 0, ".I" for an overflowing quotient of positive sign and ".M" for a negative
// one. -99 when out is absent. It is rtGuardedRatio with a status, except that a zero
// denominator gives the ordinary missing value where rtGuardedRatio gives .I or .M for a
// nonzero numerator, and a zero numerator over a not-a-number denominator gives 0.
int32_t moSafeRatio(double numerator, double denominator, double* out);
