// Recursions of the seasonal models without trend: SEASONAL (level plus season) and
// MULTSEASONAL (level times season). One-step update, backcast objective, derivative step with
// respect to (α, δ), start values, season centring, admissibility and weight tests. Errors are
// prediction minus actual. The SEASONAL routines are the additive branch of the MULTSEASONAL ones.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

// Statuses of the seasonal routines beyond those of esm_state.h.
inline constexpr int32_t kEsmBelowScale = -7;  // a multiplicative state fell below 1e-12·scale
inline constexpr int32_t kEsmNoMemory = -100;  // the pool had no room for a work array

// Smallest multiplicative prediction, level or factor, relative to the series scale.
inline constexpr double kEsmSmallFactor = 1e-12;

// One step for a valid y with season k: p = L + S or L·S (stored first), e = p - y,
// L' = (1 - α)L + α(y - S or y / S), S[k]' = (1 - δ)S + δ(y - L' or y / L'). -9 (with L and
// S[k] missing) for a state beyond STATE LIMIT, p above 1e4·scale or an overflowing y / S;
// -9 with only S[k] missing for an overflowing y / L'. Multiplicative: -7 with L and S[k]
// missing for p below 1e-12·scale; -7 with the new states kept when L' or S[k]' is below it.
int32_t esmMultSeasonalStep(double y, double scale, int32_t additive, double alpha, double delta,
                            double* level, double* seasons, int32_t k, double* prediction,
                            double* error);
int32_t esmSeasonalStep(double y, double scale, double alpha, double delta, double* level,
                        double* seasons, int32_t k, double* prediction, double* error);

// Backcast from the start values (the states at the end of the series) over n-1..0, then the
// forward pass over 0..n-1; missing observations change nothing. *mse = SSE / valid count.
// 0; -2 for n < 1, nothing valid or a season index outside 0..R-1; -9 for a weight beyond
// STATE LIMIT, an error beyond HUGE or a sum beyond SUM LIMIT; a step's -7 or -9 at once.
int32_t esmMultSeasonalObjective(const double* y, const uint8_t* missing, double scale, int32_t n,
                                 int32_t seasonLength, int32_t additive, double alpha, double delta,
                                 double* level, double* seasons, const int32_t* seasonIndex,
                                 double* mse);
int32_t esmSeasonalObjective(const double* y, const uint8_t* missing, double scale, int32_t n,
                             int32_t seasonLength, double alpha, double delta, double* level,
                             double* seasons, const int32_t* seasonIndex, double* mse);

// Derivatives of one step with respect to (α, δ). dLevel = (Lα, Lδ) and the season pair
// (*dSeasonAlpha, *dSeasonDelta) of season k are updated in place; dPrediction receives the
// derivative of the step's prediction, formed from the values before the step. Any derivative
// beyond HUGE, or an overflowing quotient, sets the derivatives affected missing and gives -9.
int32_t esmMultSeasonalDerivStep(double y, double alpha, double delta, double levelBefore,
                                 double levelAfter, double seasonBefore, int32_t additive,
                                 double* dLevel, double* dSeasonAlpha, double* dSeasonDelta,
                                 double* dPrediction);
int32_t esmSeasonalDerivStep(double y, double alpha, double delta, double levelBefore,
                             double levelAfter, double seasonBefore, double* dLevel,
                             double* dSeasonAlpha, double* dSeasonDelta, double* dPrediction);

// Start values at the end of the series: the last valid value as level and neutral seasons
// (0 or 1); with wantRegression set, the season terms of the series regression (additive) or
// ratio regression (multiplicative), stored from season firstSeason on. 0; -2 when no valid
// value follows the first position; -100 without room for R doubles; the regression's
// negative status.
int32_t esmStartMultSeasonal(HostPool* pool, const double* y, const uint8_t* missing, int32_t n,
                             int32_t seasonLength, int32_t firstSeason, int32_t additive,
                             int32_t wantRegression, double* level, double* seasons);
int32_t esmStartSeasonal(HostPool* pool, const double* y, const uint8_t* missing, int32_t n,
                         int32_t seasonLength, int32_t firstSeason, int32_t wantRegression,
                         double* level, double* seasons);

// How the start routines use a regression of status g (g >= 0): level and seasons from the
// last valid value, the regression's level and its R terms (term j is the season of the j-th
// observation and goes to season (firstSeason + j) mod R). g = 0 stores the terms; g = 1
// additive also takes the regression's level; g = 1 multiplicative stores each term times
// f = regression level / last value (a missing term stores f); other g keep neutral seasons.
// Missing terms store the neutral value. Shared with the Winters start values.
void esmStoreSeasonStart(int32_t g, int32_t additive, double lastValue, double regressionLevel,
                         const double* terms, int32_t seasonLength, int32_t firstSeason,
                         double* level, double* seasons);

// Centres the seasons on 0 (additive) or 1 (multiplicative) without changing any prediction:
// the mean moves into the level, and the derivative arrays (either may be null, dLevel too)
// follow. Nothing happens when the mean is within CENTRE TOLERANCE of the neutral value.
void esmCenterSeasons(int32_t seasonLength, int32_t additive, double* level, double* seasons,
                      double* dLevel, double* dSeasonAlpha, double* dSeasonDelta);

// 1 when m = δ(1 - α) > EPS, Rα + m > EPS and 2 - α - m > EPS, else 0.
int32_t esmSeasonalAdmissible(int32_t seasonLength, double alpha, double delta);

// Standard error sqrt(|h_i|·s²) and t value w_i / se (guarded quotient) of two weights; all
// missing when at most 2 observations were used or an input is missing.
void esmWeightTests2(const double* halfDiagonal, double variance, int32_t used,
                     const double* weights, double* stdErrors, double* tValues);
