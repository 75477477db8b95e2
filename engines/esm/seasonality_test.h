// The seasonality test with which a BEST smoothing request becomes BESTS or BESTN (the model
// manager and the diagnosis engine carry the same routine): an autoregression around the mean
// against season means estimated by generalised least squares under AR(1) errors plus the
// autoregression, compared by an information criterion and by the F test that all season
// means are equal.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

// Statuses of esmSeasonalityTest besides 1 (seasonal) and 0 (not seasonal).
enum : int32_t {
  kEsmSeasTestNoMemory = -1,
  kEsmSeasTestTooFew = -11,     // n < 6, too few values after differencing, no residual variance
  kEsmSeasTestBadLags = -12,    // a differencing lag below 1, or lags summing beyond n - 6
  kEsmSeasTestBadOrder = -13,   // lags + s + p beyond n - 7, or p < 0
  kEsmSeasTestBadSeason = -14,  // s < 0, or lags + s beyond n - 6
};

struct EsmSeasonalityResult {
  double criterionWithoutSeasons;  // 2(p + 1) + N ln σ0², or -DBL_MAX when σ0² <= 0
  double criterionWithSeasons;     // 2(s + p - k) + N ln σ1², or -DBL_MAX when σ1² <= 0
  double pValue;                   // upper tail of the F statistic, or 0.9999999 / 1e-7
};

// The series y[0..n) (missing values allowed) is differenced by each of the lagCount lags in
// turn (lags may be null when lagCount is 0), trimmed of leading and trailing missing values,
// and tested with autoregressive order p (none for s >= 52) and season length s. tolerance is
// the singularity tolerance of the autocorrelations and factorisations, significance the level
// of the F test. 1 when the seasonal model has the smaller criterion and the p-value is at most
// the significance; 0 when not, or when the data are degenerate (except a series its season
// means explain exactly: 1); negative statuses above. The result record is written as the
// steps reach it. Work arrays come from the pool and go back to it before the return.
int32_t esmSeasonalityTest(HostPool* pool, const double* y, int32_t n, const int32_t* lags,
                           int32_t lagCount, int32_t order, int32_t seasonLength, double tolerance,
                           double significance, EsmSeasonalityResult* result);
