// DOUBLE exponential smoothing (model code 4): Brown's double smoothing with one weight w,
// written in level-and-trend form. States S (smoothed value) and T; the one-step prediction is
// S + T/w, which equals Brown's 2S - S2 + w(S - S2)/(1 - w) with S2 the doubly smoothed series
// and T = w(S - S2)/(1 - w). Step, derivative step and objective; errors are prediction minus
// actual. Plain functions over caller-owned arrays; nothing is allocated.
#pragma once

#include <cstdint>

// Doubles per record of esmDoubleObjective: actual, prediction, error, S after, T after.
inline constexpr int32_t kEsmDoubleRecordWidth = 5;

// One step for a valid y: S or T beyond STATE LIMIT, or the prediction S + T/w (delivered
// first) above 10000·A or not a number, sets S missing and returns -9. Else *error = p - y,
// S' = w·y + (1 - w)·S and T' = (1 - w)·T + w·(S' - S).
int32_t esmDoubleStep(double y, double scale, double w, double* smoothed, double* trend,
                      double* prediction, double* error);

// Derivatives with respect to w, from S and T before the step and S' after it:
// d(prediction) = dS + (dT - T/w)/w; dS' = y - S + (1 - w)·dS;
// dT' = w·(dS' - dS) + (S' - S) - T + (1 - w)·dT. Either beyond HUGE sets both missing, -9.
int32_t esmDoubleDerivStep(double y, double w, double smoothedBefore, double smoothedAfter,
                           double trendBefore, double* dSmoothed, double* dTrend,
                           double* dPrediction);

// Backcast from (S, T) over n-1..0 (a missing observation takes S = S + T), the turn
// (S = S + T, then T = -T), then the forward pass over 0..n-1. *mse = SSE/N. Optional
// predictions[n] and records[5n]; a missing observation's prediction is S + T/w formed before
// its missing-like step. 0; -2 for n < 1 or nothing valid; -9 for |w| above STATE LIMIT or
// below TINY, divergence, or an error or sum too large.
int32_t esmDoubleObjective(const double* y, const uint8_t* missing, double scale, int32_t n,
                           double w, double* smoothed, double* trend, double* mse,
                           double* predictions, double* records);

// The missing-like step S = S + T (T kept) under the step's guards; *prediction = S + T/w
// formed before it. 0, or -9 with S missing.
int32_t esmDoubleMissingStep(double scale, double w, double* smoothed, double* trend,
                             double* prediction);
