// DAMPTREND smoothing (damped trend, model code 3): level L and trend T with weights α, γ and
// the damping weight φ, prediction L + φT. Step, derivative step (with respect to α, γ, φ),
// objective and the admissibility test on the roots of the model's moving-average polynomial.
// Records as for LINEAR (kEsmTrendRecordWidth). Nothing is allocated.
#pragma once

#include <cstdint>

// One step for a valid y: L or φT beyond STATE LIMIT, or p = L + φT (delivered first) above
// 10000·A, sets L and T missing and returns -9. Else *error = p - y,
// L' = α·y + (1 - α)·p and T' = (1 - γ)·φT + γ·(L' - L).
int32_t esmDampTrendStep(double y, double scale, double alpha, double gamma, double phi,
                         double* level, double* trend, double* prediction, double* error);

// Derivatives of the step with respect to (α, γ, φ); dLevel, dTrend and dPrediction hold
// triples. Any of the new dL or φ·dT beyond HUGE sets all six states missing and returns -9.
int32_t esmDampTrendDerivStep(double y, double alpha, double gamma, double phi, double levelBefore,
                              double levelAfter, double trendBefore, double* dLevel, double* dTrend,
                              double* dPrediction);

// Backcast over n-1..0 (a missing observation takes T = φT, then L = L + T), the turn
// (L = L + φT and T = -φT), then the forward pass; *mse = SSE/N. Optional predictions[n] and
// records[5n]. Statuses as esmLinearObjective.
int32_t esmDampTrendObjective(const double* y, const uint8_t* missing, double scale, int32_t n,
                              double alpha, double gamma, double phi, double* level, double* trend,
                              double* mse, double* predictions, double* records);

// 1 when both roots of z² + B·z + φ(1 - α), B = -(1 + φ - α - αγφ), lie strictly inside the
// unit circle, else 0.
int32_t esmDampTrendAdmissible(double alpha, double gamma, double phi);

// The missing-like step T = φT, then L = L + T, under the step's guards; *prediction = L + φT
// formed before it. 0, or -9 with L and T missing.
int32_t esmDampTrendMissingStep(double scale, double phi, double* level, double* trend,
                                double* prediction);
