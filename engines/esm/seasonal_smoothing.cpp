// SEASONAL and MULTSEASONAL recursions. Every routine has one body with an additive switch;
// the SEASONAL entry points call it with the switch on. The backcast smooths from the start
// values at the end of the series back to the first observation, so the forward pass starts
// from states that the data, not a guess, produced.
#include "engines/esm/seasonal_smoothing.h"

#include <cmath>

#include "engines/esm/esm_conventions.h"
#include "engines/esm/esm_state.h"
#include "engines/esm/recursion_guards.h"
#include "engines/esm/season_support.h"
#include "engines/esm/series_regression.h"

// Updates a level and an array of season factors in place, one observation at a time, and scores a
// pair of weights by the mean squared one-step error. The start values are stored first; the
// objective then runs the same step backward and forward over those two arrays, so the caller's
// start values give way to the final states. The derivative step changes no state: it needs the
// level before and after a step and the season before it, so these have to be saved around the
// state step. The objective stops at the first nonzero status.
int32_t esmMultSeasonalStep(double y, double scale, int32_t additive, double alpha, double delta,
                            double* level, double* seasons, int32_t k, double* prediction,
                            double* error) {
  double& L = *level;
  double& S = seasons[k];
  // Writes through the references into the caller's memory, so the level and season k are lost
  // while the other seasons keep their values.
  auto fail = [&](int32_t status) {
    L = kRtMissing;
    S = kRtMissing;
    return status;
  };
  if (esmStateOutOfRange(L) || esmStateOutOfRange(S)) return fail(kEsmDiverged);
  // Both states are still the old ones here. The prediction reaches the caller even when one of
  // the next two tests fails, but the error is then left unwritten.
  const double p = additive != 0 ? L + S : L * S;
  *prediction = p;
  // Zero and negative products fall here too. Additive predictions may have either sign and skip
  // the test.
  if (additive == 0 && p < kEsmSmallFactor * scale) return fail(kEsmBelowScale);
  if (esmPredictionDiverges(p, scale)) return fail(kEsmDiverged);
  *error = p - y;
  if (additive == 0 && esmQuotientOverflows(y, S)) return fail(kEsmDiverged);
  const double deseasonalised = additive != 0 ? y - S : y / S;
  // Multiplicative example: L = 80, S = 1.25, y = 150, α = 0.5, δ = 0.2 give p = 100, e = -50, y /
  // S = 120, L' = 100, y / L' = 1.5 and S' = 1.0 + 0.3 = 1.3.
  const double newLevel = (1.0 - alpha) * L + alpha * deseasonalised;
  // L has not been assigned yet, so on this exit the caller keeps the level from before the step.
  if (additive == 0 && esmQuotientOverflows(y, newLevel)) {
    S = kRtMissing;
    return kEsmDiverged;
  }
  // The season is updated against the new level, not the old one; the derivative step relies on
  // this order.
  const double detrended = additive != 0 ? y - newLevel : y / newLevel;
  L = newLevel;
  S = (1.0 - delta) * S + delta * detrended;
  if (additive == 0 && (L < kEsmSmallFactor * scale || S < kEsmSmallFactor * scale)) {
    return kEsmBelowScale;
  }
  return kEsmOk;
}

int32_t esmSeasonalStep(double y, double scale, double alpha, double delta, double* level,
                        double* seasons, int32_t k, double* prediction, double* error) {
  return esmMultSeasonalStep(y, scale, 1, alpha, delta, level, seasons, k, prediction, error);
}

// The two passes share level and seasons. The backward pass only moves the states and its errors
// are dropped; what it leaves after observation 0 starts the forward pass, whose errors alone are
// summed. On a failing return *mse is not written.
int32_t esmMultSeasonalObjective(const double* y, const uint8_t* missing, double scale, int32_t n,
                                 int32_t seasonLength, int32_t additive, double alpha, double delta,
                                 double* level, double* seasons, const int32_t* seasonIndex,
                                 double* mse) {
  if (n <= 0) return kEsmNoData;
  // Weights are tested ahead of the pointers, so an unusable weight gives -9 even when an array is
  // null.
  if (esmWeightUnusable(alpha) || esmWeightUnusable(delta)) return kEsmDiverged;
  if (y == nullptr || level == nullptr || seasons == nullptr || mse == nullptr ||
      !esmSeasonIndexesValid(seasonIndex, n, seasonLength)) {
    return kEsmNoData;
  }
  double p = 0.0, e = 0.0;
  for (int32_t i = n - 1; i >= 0; --i) {
    if (esmIsFlagged(missing, i)) continue;
    const int32_t status = esmMultSeasonalStep(y[i], scale, additive, alpha, delta, level, seasons,
                                               seasonIndex[i], &p, &e);
    if (status != kEsmOk) return status;
  }
  double sse = 0.0;
  int32_t valid = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (esmIsFlagged(missing, i)) continue;
    const int32_t status = esmMultSeasonalStep(y[i], scale, additive, alpha, delta, level, seasons,
                                               seasonIndex[i], &p, &e);
    if (status != kEsmOk) return status;
    // Tested before the square is formed and added, so the sum never takes in an error that fails
    // the test.
    if (esmErrorOverflows(e, sse)) return kEsmDiverged;
    sse += e * e;
    ++valid;
  }
  // With every observation flagged, both loops skip all steps and the states are still the start
  // values.
  if (valid < 1) return kEsmNoData;
  *mse = esmMeanSquare(sse, valid);
  return kEsmOk;
}

int32_t esmSeasonalObjective(const double* y, const uint8_t* missing, double scale, int32_t n,
                             int32_t seasonLength, double alpha, double delta, double* level,
                             double* seasons, const int32_t* seasonIndex, double* mse) {
  return esmMultSeasonalObjective(y, missing, scale, n, seasonLength, 1, alpha, delta, level,
                                  seasons, seasonIndex, mse);
}

int32_t esmMultSeasonalDerivStep(double y, double alpha, double delta, double levelBefore,
                                 double levelAfter, double seasonBefore, int32_t additive,
                                 double* dLevel, double* dSeasonAlpha, double* dSeasonDelta,
                                 double* dPrediction) {
  // The old derivatives are copied first because dLevel and the season pair are overwritten below
  // while later formulas still need the old values.
  const double la = dLevel[0], ld = dLevel[1], sa = *dSeasonAlpha, sd = *dSeasonDelta;
  const double L = levelBefore, S = seasonBefore;
  auto failAll = [&] {
    dLevel[0] = dLevel[1] = *dSeasonAlpha = *dSeasonDelta = kRtMissing;
    dPrediction[0] = dPrediction[1] = kRtMissing;
    return kEsmDiverged;
  };
  if (esmDerivativeOutOfRange(la) || esmDerivativeOutOfRange(ld) || esmDerivativeOutOfRange(sa) ||
      esmDerivativeOutOfRange(sd)) {
    return failAll();
  }
  if (additive != 0) {
    dPrediction[0] = sa + la;
    dPrediction[1] = sd + ld;
    // Derivative of (1 - α)L + α(y - S): the bracket comes from α itself, the other terms from the
    // earlier states. δ does not appear in the level update, so newLd has only the carried terms.
    const double newLa = (y - L - S) - alpha * sa + (1.0 - alpha) * la;
    const double newLd = -alpha * sd + (1.0 - alpha) * ld;
    dLevel[0] = newLa;
    dLevel[1] = newLd;
    *dSeasonAlpha = (1.0 - delta) * sa - delta * newLa;
    *dSeasonDelta = (y - levelAfter - S) - delta * newLd + (1.0 - delta) * sd;
    return kEsmOk;
  }
  if (esmQuotientOverflows(y, S) || esmQuotientOverflows(alpha * y, S * S)) return failAll();
  dPrediction[0] = la * S + sa * L;
  dPrediction[1] = ld * S + sd * L;
  // r is the size of the derivative of α·y / S with respect to S. With y = 150, S = 1.25, L = 80,
  // α = 0.5 it is 48, and with zero old derivatives newLa = 120 - 80 = 40.
  const double q = y / S, r = alpha * y / (S * S);
  const double newLa = q - L - r * sa + (1.0 - alpha) * la;
  const double newLd = -r * sd + (1.0 - alpha) * ld;
  dLevel[0] = newLa;
  dLevel[1] = newLd;
  // The level and prediction derivatives are already stored and stay valid; only the season pair
  // is lost here.
  if (esmQuotientOverflows(y, levelAfter) ||
      esmQuotientOverflows(delta * y, levelAfter * levelAfter)) {
    *dSeasonAlpha = *dSeasonDelta = kRtMissing;
    return kEsmDiverged;
  }
  // The season update divides by the new level, so v multiplies newLa and newLd rather than the
  // old level derivatives.
  const double u = y / levelAfter, v = delta * y / (levelAfter * levelAfter);
  *dSeasonAlpha = (1.0 - delta) * sa - v * newLa;
  *dSeasonDelta = u - S - v * newLd + (1.0 - delta) * sd;
  return kEsmOk;
}

int32_t esmSeasonalDerivStep(double y, double alpha, double delta, double levelBefore,
                             double levelAfter, double seasonBefore, double* dLevel,
                             double* dSeasonAlpha, double* dSeasonDelta, double* dPrediction) {
  return esmMultSeasonalDerivStep(y, alpha, delta, levelBefore, levelAfter, seasonBefore, 1, dLevel,
                                  dSeasonAlpha, dSeasonDelta, dPrediction);
}

void esmStoreSeasonStart(int32_t g, int32_t additive, double lastValue, double regressionLevel,
                         const double* terms, int32_t seasonLength, int32_t firstSeason,
                         double* level, double* seasons) {
  const double neutral = additive != 0 ? 0.0 : 1.0;
  *level = lastValue;
  // Filling every season first leaves a complete state when the next line returns, in which case
  // terms is not read.
  for (int32_t j = 0; j < seasonLength; ++j) seasons[j] = neutral;
  if (g != 0 && g != 1) return;
  double factor = 1.0;  // multiplies the terms (g = 1 multiplicative)
  double missingTerm = neutral;
  if (g == 1 && additive != 0) {
    *level = regressionLevel;
  } else if (g == 1) {
    // The level stays at the last value, so the terms carry the correction. Regression level 100
    // and last value 80 give a factor of 1.25; a term 1.2 is stored as 1.5, and 80 · 1.5 equals
    // 100 · 1.2.
    factor = esmGuardedQuotient(regressionLevel, lastValue);
    missingTerm = factor;
  }
  // The index wraps around: with 4 seasons and firstSeason 3, term 0 goes to season 3 and term 1
  // to season 0.
  for (int32_t j = 0; j < seasonLength; ++j) {
    const double term = terms[j];
    seasons[(firstSeason + j) % seasonLength] =
        rtIsMissing(term) ? missingTerm : (factor == 1.0 ? term : term * factor);
  }
}

int32_t esmStartMultSeasonal(HostPool* pool, const double* y, const uint8_t* missing, int32_t n,
                             int32_t seasonLength, int32_t firstSeason, int32_t additive,
                             int32_t wantRegression, double* level, double* seasons) {
  return esmStartSeasonTerms(pool, y, missing, n, seasonLength, firstSeason, additive,
                             wantRegression, level, nullptr, seasons);
}

int32_t esmStartSeasonal(HostPool* pool, const double* y, const uint8_t* missing, int32_t n,
                         int32_t seasonLength, int32_t firstSeason, int32_t wantRegression,
                         double* level, double* seasons) {
  return esmStartMultSeasonal(pool, y, missing, n, seasonLength, firstSeason, 1, wantRegression,
                              level, seasons);
}

void esmCenterSeasons(int32_t seasonLength, int32_t additive, double* level, double* seasons,
                      double* dLevel, double* dSeasonAlpha, double* dSeasonDelta) {
  // The list order, α then δ, has to match dLevel[0] and dLevel[1].
  double* derivatives[2] = {dSeasonAlpha, dSeasonDelta};
  esmCenterSeasonArrays(seasonLength, additive, level, seasons, dLevel, derivatives, 2);
}

int32_t esmSeasonalAdmissible(int32_t seasonLength, double alpha, double delta) {
  const double m = delta * (1.0 - alpha);
  // For 12 seasons, α = 0.2 and δ = 0.5, m is 0.4 and the other two sums are 2.8 and 1.4, so the
  // result is 1. α = 1 makes m zero and is refused whatever δ is; a NaN weight fails the
  // comparisons and also gives 0.
  return m > kEsmEps && seasonLength * alpha + m > kEsmEps && 2.0 - alpha - m > kEsmEps ? 1 : 0;
}

void esmWeightTests2(const double* halfDiagonal, double variance, int32_t used,
                     const double* weights, double* stdErrors, double* tValues) {
  esmWeightTestsN(2, halfDiagonal, variance, used, weights, stdErrors, tValues);
}
