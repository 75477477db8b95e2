// SIMPLE exponential smoothing (model code 1): one level L smoothed with weight w, prediction
// L. The one-step update, its derivative recursion for the fit drivers' Gauss-Newton steps,
// and the backcast-plus-forward objective (mean squared one-step error). Errors are
// prediction minus actual. Plain functions over caller-owned arrays; nothing is allocated.
#pragma once

#include <cstdint>

// Doubles per record of esmSimpleObjective: actual, prediction, error, level after the step.
inline constexpr int32_t kEsmSimpleRecordWidth = 4;

// One step for a valid y: *prediction = L; L beyond STATE LIMIT or the prediction above
// 10000·A sets L missing and returns -9; else *error = L - y and L = w·y + (1 - w)·L.
int32_t esmSimpleStep(double y, double scale, double w, double* level, double* prediction,
                      double* error);

// Derivative with respect to w: *dPrediction = dL; dL = y - L + (1 - w)·dL with L the level
// before the step. dL beyond HUGE becomes missing and the status is -9.
int32_t esmSimpleDerivStep(double y, double w, double levelBefore, double* dLevel,
                           double* dPrediction);

// Backcast from *level over n-1..0 (valid observations only), then the forward pass over
// 0..n-1 summing squared errors. *mse = SSE/N (N valid observations; missing when the sum is
// not a number). Optional predictions[n] and records[4n]. On return *level is the level after
// the last observation. 0; -2 for n < 1 or nothing valid; -9 for |w| above STATE LIMIT,
// divergence, or an error or sum too large.
int32_t esmSimpleObjective(const double* y, const uint8_t* missing, double scale, int32_t n,
                           double w, double* level, double* mse, double* predictions,
                           double* records);
