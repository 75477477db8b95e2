// The log test: compares a model of a series in levels with the same model of its logarithms
// (a quadratic trend with season terms and AR(1) errors, fitted by weighted Prais-Winsten
// regression) by the discounted one-step errors on the scale of the series. The model manager
// and the diagnosis both decide on the log transform with it.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

// Results of rtLogTest besides 1 (logs fit better), 0 (no decision), -1 (levels fit better, or
// no comparison is possible).
enum : int32_t {
  kRtLogTestNoMemory = -10,
  kRtLogTestTooFew = -11,       // fewer than 6 values, or a fit failed
  kRtLogTestNotPositive = -14,  // a value plus the shift is not positive
};

// Tests the n values of y (missing values allowed) with season length s (used when 1 <= s <= n,
// else 1), shift b added before the logarithm, trend degree c (0, 1 or 2) and discount weight w
// (missing, negative or >= 1: the default exp(-ln 4 / n); 0: equal weights). logs receives the
// n logarithms. Work arrays come from the pool and go back to it before the return.
int32_t rtLogTest(HostPool* pool, const double* y, int64_t n, int32_t s, double b, int32_t c,
                  double w, double* logs);

// Weighted Prais-Winsten regression with AR(1) coefficient phi on a trend of degree c and s
// season columns (one constant column for s < 2); flags mark missing values. coefficients
// receives the quadratic, linear and season coefficients (in that column order, dropped columns
// 0). Returns the number of kept columns, or -11.
int32_t rtLogTestFit(const double* y, const uint8_t* flags, int64_t n, int32_t s, int32_t c,
                     double w, double phi, double* coefficients);

// One-step predictions of the fitted model with AR(1) errors; -11 when every value is flagged.
int32_t rtLogTestPredict(const double* y, const uint8_t* flags, int64_t n, int32_t s, int32_t c,
                         double phi, const double* coefficients, double* predictions);

// Discounted residual variance (over max(u - k, 1)) and mean absolute percent error of b
// against the reference a over the unflagged positions where b is present.
void rtResidualVariance(const double* a, const double* b, const uint8_t* flags, int64_t n,
                        int32_t k, double w, double* variance, double* percentError);
