// Recursions of the seasonal models with a linear trend: ADDWINTERS (additive seasons) and
// WINTERS (multiplicative seasons), one set of routines with an additive switch. Weights are
// (α level, γ trend, δ season) in that order everywhere; errors are prediction minus actual.
// They mirror the seasonal recursions, adding the trend state and its derivatives.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

// One step for a valid y with season k: p = (L + T) + S or (L + T)·S, e = p - y,
// L' = (1 - α)(L + T) + α(y - S or y / S), S[k]' = (1 - δ)S + δ(y - L' or y / L'),
// T' = (1 - γ)T + γ(L' - L). Failures as for the seasonal step (L, T and S[k] missing; an
// overflowing y / L' leaves L and T and marks only S[k]). 0, -7 or -9.
int32_t esmWintersStep(double y, double scale, int32_t additive, double alpha, double gamma,
                       double delta, double* level, double* trend, double* seasons, int32_t k,
                       double* prediction, double* error);

// Backcast over n-1..0 from the start values (a missing observation moves L by T), the turn
// (L = L + T, then T = -T), then the forward pass (a missing observation moves L by T);
// *mse = SSE / valid count. 0; -2 for n < 1, nothing valid or a bad season index; -9 for a
// weight beyond STATE LIMIT, a state beyond it, an error beyond HUGE or a sum beyond SUM LIMIT;
// a step's -7 or -9 at once.
int32_t esmWintersObjective(const double* y, const uint8_t* missing, double scale, int32_t n,
                            int32_t seasonLength, int32_t additive, double alpha, double gamma,
                            double delta, double* level, double* trend, double* seasons,
                            const int32_t* seasonIndex, double* mse);

// Derivatives of one step with respect to (α, γ, δ): dLevel, dTrend and dSeason (the three
// derivatives of season k, gathered by the caller) are updated in place; dPrediction gets the
// derivative of the step's prediction from the values before the step. -9 with the affected
// derivatives missing for a derivative beyond HUGE or an overflowing quotient.
int32_t esmWintersDerivStep(double y, double alpha, double gamma, double delta, double levelBefore,
                            double levelAfter, double trendBefore, double seasonBefore,
                            int32_t additive, double* dLevel, double* dTrend,
                            double* const* dSeason, double* dPrediction);

// Start values at the end of the series: level = last valid value, trend 0, neutral seasons;
// with wantRegression, the trend is minus the regression's slope and the season terms are
// stored as for the seasonal start values. 0, -2, -100 or the regression's negative status.
int32_t esmStartWinters(HostPool* pool, const double* y, const uint8_t* missing, int32_t n,
                        int32_t seasonLength, int32_t firstSeason, int32_t additive,
                        int32_t wantRegression, double* level, double* trend, double* seasons);

// Centring of the seasons as esmCenterSeasons, with three derivative arrays (α, γ, δ) and the
// three level derivatives; the trend and its derivatives are not changed.
void esmCenterWintersSeasons(int32_t seasonLength, int32_t additive, double* level,
                             const double* trend, double* seasons, double* dLevel,
                             double* dSeasonAlpha, double* dSeasonGamma, double* dSeasonDelta);

// 1 when, with m = (1 - α)δ: m > EPS, Rα + m > EPS, 2 - α - m > EPS, αγ > EPS and
// αγ < 2 - α - m; else 0.
int32_t esmWintersAdmissible(int32_t seasonLength, double alpha, double gamma, double delta);

// Standard errors and guarded t values of the three weights; all missing when at most 3
// observations were used.
void esmWeightTests3(const double* halfDiagonal, double variance, int32_t used,
                     const double* weights, double* stdErrors, double* tValues);
