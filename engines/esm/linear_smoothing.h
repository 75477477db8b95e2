// LINEAR smoothing (Holt's linear trend, model code 2): level L and trend T with weights α and
// γ, prediction L + T. Step, derivative step (with respect to α, then γ), objective and the
// admissibility test that the fit drivers apply to trial weights. Errors are prediction minus
// actual. Plain functions over caller-owned arrays; nothing is allocated.
#pragma once

#include <cstdint>

// Doubles per record of the LINEAR and DAMPTREND objectives: actual, prediction, error, level
// after the step, trend after the step.
inline constexpr int32_t kEsmTrendRecordWidth = 5;

// One step for a valid y: L or T beyond STATE LIMIT, or p = L + T (delivered first) above
// 10000·A, sets L and T missing and returns -9. Else *error = p - y,
// L' = α·y + (1 - α)·p and T' = (1 - γ)·T + γ·(L' - L).
int32_t esmLinearStep(double y, double scale, double alpha, double gamma, double* level,
                      double* trend, double* prediction, double* error);

// Derivatives of the step with respect to (α, γ), from L, T before and L' after the step;
// dLevel, dTrend and dPrediction hold pairs. Any new derivative state beyond HUGE sets all
// four missing and returns -9.
int32_t esmLinearDerivStep(double y, double alpha, double gamma, double levelBefore,
                           double levelAfter, double trendBefore, double* dLevel, double* dTrend,
                           double* dPrediction);

// Backcast over n-1..0 (a missing observation takes L = L + T), the turn (L = L + T, then
// T = -T), then the forward pass; *mse = SSE/N. Optional predictions[n] and records[5n]; a
// missing observation's prediction is L + T formed before its missing-like step. 0; -2 for
// n < 1 or nothing valid; -9 for a weight above STATE LIMIT, divergence, or an error or sum
// too large.
int32_t esmLinearObjective(const double* y, const uint8_t* missing, double scale, int32_t n,
                           double alpha, double gamma, double* level, double* trend, double* mse,
                           double* predictions, double* records);

// 1 when 0 < α < 2, γ >= 0 and γ < 4/α - 2 (the invertibility region of the model's
// moving-average polynomial), else 0.
int32_t esmLinearAdmissible(double alpha, double gamma);

// The missing-like step L = L + T under the step's guards; *prediction = L + T formed before
// it. 0, or -9 with L and T missing.
int32_t esmLinearMissingStep(double scale, double* level, double* trend, double* prediction);
