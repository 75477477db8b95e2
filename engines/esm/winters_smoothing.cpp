// ADDWINTERS and WINTERS recursions (Holt-Winters smoothing with additive or multiplicative
// seasons). The objective backcasts from the start values at the end of the series, turns the
// trend round and smooths forward, so the forward pass starts from data-driven states.
#include "engines/esm/winters_smoothing.h"

#include <cmath>

#include "engines/esm/esm_conventions.h"
#include "engines/esm/esm_state.h"
#include "engines/esm/recursion_guards.h"
#include "engines/esm/season_support.h"
#include "engines/esm/seasonal_smoothing.h"

namespace {

// The missing-observation move L = L + T, refused (-9, states missing) for unusable states.
int32_t moveByTrend(double* level, double* trend) {
  // Both states are tested before the sum; the new level itself is left for the next move or step
  // to test.
  if (esmStateOutOfRange(*level) || esmStateOutOfRange(*trend)) {
    *level = kRtMissing;
    *trend = kRtMissing;
    return kEsmDiverged;
  }
  *level += *trend;
  return kEsmOk;
}

}  // namespace

// L, T and S refer straight into the caller's state, so an early return leaves whatever has been
// assigned by then. Additive example with all weights 0.5, L = 10, T = 1, S = 2 and y = 15: p =
// 13, e = -2, the new level is 0.5·11 + 0.5·13 = 12, S becomes 0.5·2 + 0.5·3 = 2.5 and T becomes
// 0.5·1 + 0.5·2 = 1.5.
int32_t esmWintersStep(double y, double scale, int32_t additive, double alpha, double gamma,
                       double delta, double* level, double* trend, double* seasons, int32_t k,
                       double* prediction, double* error) {
  double& L = *level;
  double& T = *trend;
  double& S = seasons[k];
  auto fail = [&](int32_t status) {
    L = kRtMissing;
    T = kRtMissing;
    S = kRtMissing;
    return status;
  };
  if (esmStateOutOfRange(L) || esmStateOutOfRange(T) || esmStateOutOfRange(S)) {
    return fail(kEsmDiverged);
  }
  const double p = additive != 0 ? (L + T) + S : (L + T) * S;
  *prediction = p;
  // By now the prediction is already written, but the error is not; a failure here or in the next
  // test leaves *error as the caller had it.
  if (additive == 0 && p < kEsmSmallFactor * scale) return fail(kEsmBelowScale);
  if (esmPredictionDiverges(p, scale)) return fail(kEsmDiverged);
  *error = p - y;
  if (additive == 0 && esmQuotientOverflows(y, S)) return fail(kEsmDiverged);
  const double deseasonalised = additive != 0 ? y - S : y / S;
  const double newLevel = (1.0 - alpha) * (L + T) + alpha * deseasonalised;
  // The new level is still only a local value here, which is why L and T keep their values from
  // before the step.
  if (additive == 0 && esmQuotientOverflows(y, newLevel)) {
    S = kRtMissing;
    return kEsmDiverged;
  }
  const double detrended = additive != 0 ? y - newLevel : y / newLevel;
  // The order matters: T needs the old L for the level change, so L is assigned last.
  S = (1.0 - delta) * S + delta * detrended;
  T = (1.0 - gamma) * T + gamma * (newLevel - L);
  L = newLevel;
  // This test follows the updates, so a -7 from here leaves the new states in place, unlike the
  // failures above, which mark them missing.
  if (additive == 0 && (L < kEsmSmallFactor * scale || S < kEsmSmallFactor * scale)) {
    return kEsmBelowScale;
  }
  return kEsmOk;
}

int32_t esmWintersObjective(const double* y, const uint8_t* missing, double scale, int32_t n,
                            int32_t seasonLength, int32_t additive, double alpha, double gamma,
                            double delta, double* level, double* trend, double* seasons,
                            const int32_t* seasonIndex, double* mse) {
  if (n <= 0) return kEsmNoData;
  // Weights are tested before the pointers, so an unusable weight gives -9 even when an array is
  // null as well.
  if (esmWeightUnusable(alpha) || esmWeightUnusable(gamma) || esmWeightUnusable(delta)) {
    return kEsmDiverged;
  }
  if (y == nullptr || level == nullptr || trend == nullptr || seasons == nullptr ||
      mse == nullptr || !esmSeasonIndexesValid(seasonIndex, n, seasonLength)) {
    return kEsmNoData;
  }
  double p = 0.0, e = 0.0;
  // The backcast only moves the states: its p and e are discarded and add nothing to the error
  // sum. The seasons it leaves behind are the ones the forward pass starts with.
  for (int32_t i = n - 1; i >= 0; --i) {
    const int32_t status = esmIsFlagged(missing, i)
                               ? moveByTrend(level, trend)
                               : esmWintersStep(y[i], scale, additive, alpha, gamma, delta, level,
                                                trend, seasons, seasonIndex[i], &p, &e);
    if (status != kEsmOk) return status;
  }
  // After position 0 the trend is the change per step backwards. One more move puts the level just
  // before the series, and the sign change makes the first forward prediction return to position
  // 0: L = 10, T = -2 becomes L = 8, T = 2, and L + T is 10 again.
  if (moveByTrend(level, trend) != kEsmOk) return kEsmDiverged;
  *trend = -*trend;

  double sse = 0.0;
  int32_t valid = 0;
  for (int32_t i = 0; i < n; ++i) {
    // A missing observation leaves its season untouched and is not counted in the divisor of the
    // mean square.
    if (esmIsFlagged(missing, i)) {
      if (moveByTrend(level, trend) != kEsmOk) return kEsmDiverged;
      continue;
    }
    const int32_t status = esmWintersStep(y[i], scale, additive, alpha, gamma, delta, level, trend,
                                          seasons, seasonIndex[i], &p, &e);
    if (status != kEsmOk) return status;
    // Tested before squaring, so the sum is only extended by an error that passed the test. On
    // this and the other failures *mse stays unwritten.
    if (esmErrorOverflows(e, sse)) return kEsmDiverged;
    sse += e * e;
    ++valid;
  }
  // With every observation flagged the loop ends with a zero count, which must not reach the
  // division.
  if (valid < 1) return kEsmNoData;
  *mse = esmMeanSquare(sse, valid);
  return kEsmOk;
}

// Differentiates the updates of esmWintersStep by the chain rule. The caller must keep the level,
// trend and season from before the step and pass the level from after it. Each weight adds one
// explicit term to the update where it appears: α in the level, γ in the trend and δ in the
// season.
int32_t esmWintersDerivStep(double y, double alpha, double gamma, double delta, double levelBefore,
                            double levelAfter, double trendBefore, double seasonBefore,
                            int32_t additive, double* dLevel, double* dTrend,
                            double* const* dSeason, double* dPrediction) {
  const double L = levelBefore, T = trendBefore, S = seasonBefore, L1 = levelAfter;
  double dl[3], dt[3], ds[3];
  // The old derivatives are copied first because the outputs overwrite them, and the trend and
  // season formulas still need the old values.
  for (int j = 0; j < 3; ++j) {
    dl[j] = dLevel[j];
    dt[j] = dTrend[j];
    ds[j] = *dSeason[j];
  }
  auto markSeasons = [&] {
    for (int j = 0; j < 3; ++j) *dSeason[j] = kRtMissing;
  };
  auto failAll = [&] {
    for (int j = 0; j < 3; ++j) dLevel[j] = dTrend[j] = dPrediction[j] = kRtMissing;
    markSeasons();
    return kEsmDiverged;
  };
  for (int j = 0; j < 3; ++j) {
    if (esmDerivativeOutOfRange(dl[j]) || esmDerivativeOutOfRange(dt[j]) ||
        esmDerivativeOutOfRange(ds[j])) {
      return failAll();
    }
  }
  double nl[3];
  if (additive != 0) {
    for (int j = 0; j < 3; ++j) dPrediction[j] = ds[j] + dl[j] + dt[j];
    // The first bracket is (y - S) - (L + T), the explicit derivative of the new level with
    // respect to α; γ and δ act on the level only through the earlier states, so the next two
    // lines have no such term.
    nl[0] = (y - L - T - S) - alpha * ds[0] + (1.0 - alpha) * (dl[0] + dt[0]);
    nl[1] = -alpha * ds[1] + (1.0 - alpha) * (dl[1] + dt[1]);
    nl[2] = -alpha * ds[2] + (1.0 - alpha) * (dl[2] + dt[2]);
  } else {
    if (esmQuotientOverflows(y, S) || esmQuotientOverflows(alpha * y, S * S)) return failAll();
    for (int j = 0; j < 3; ++j) dPrediction[j] = (dl[j] + dt[j]) * S + ds[j] * (L + T);
    // r is the factor that a change in S brings through α·y / S. With y = 12, S = 2 and α = 0.5, q
    // = 6 and r = 6 / 4 = 1.5.
    const double q = y / S, r = alpha * y / (S * S);
    nl[0] = (q - L - T) + (1.0 - alpha) * (dl[0] + dt[0]) - r * ds[0];
    nl[1] = (1.0 - alpha) * (dl[1] + dt[1]) - r * ds[1];
    nl[2] = (1.0 - alpha) * (dl[2] + dt[2]) - r * ds[2];
  }
  dTrend[0] = (1.0 - gamma) * dt[0] + gamma * (nl[0] - dl[0]);
  dTrend[1] = (L1 - L - T) + gamma * (nl[1] - dl[1]) + (1.0 - gamma) * dt[1];
  dTrend[2] = gamma * (nl[2] - dl[2]) + (1.0 - gamma) * dt[2];
  for (int j = 0; j < 3; ++j) dLevel[j] = nl[j];
  if (additive != 0) {
    *dSeason[0] = (1.0 - delta) * ds[0] - delta * nl[0];
    *dSeason[1] = -delta * nl[1] + (1.0 - delta) * ds[1];
    *dSeason[2] = (y - L1 - S) - delta * nl[2] + (1.0 - delta) * ds[2];
    return kEsmOk;
  }
  // The level and trend derivatives are already updated here, so only the season derivatives are
  // marked, just as the step itself marks only S[k] when y / L' overflows.
  if (esmQuotientOverflows(y, L1) || esmQuotientOverflows(delta * y, L1 * L1)) {
    markSeasons();
    return kEsmDiverged;
  }
  const double u = y / L1, v = delta * y / (L1 * L1);
  *dSeason[0] = (1.0 - delta) * ds[0] - v * nl[0];
  *dSeason[1] = (1.0 - delta) * ds[1] - v * nl[1];
  *dSeason[2] = (u - S) - v * nl[2] + (1.0 - delta) * ds[2];
  return kEsmOk;
}

int32_t esmStartWinters(HostPool* pool, const double* y, const uint8_t* missing, int32_t n,
                        int32_t seasonLength, int32_t firstSeason, int32_t additive,
                        int32_t wantRegression, double* level, double* trend, double* seasons) {
  if (trend == nullptr) return kEsmNoData;
  return esmStartSeasonTerms(pool, y, missing, n, seasonLength, firstSeason, additive,
                             wantRegression, level, trend, seasons);
}

void esmCenterWintersSeasons(int32_t seasonLength, int32_t additive, double* level,
                             const double* /*trend*/, double* seasons, double* dLevel,
                             double* dSeasonAlpha, double* dSeasonGamma, double* dSeasonDelta) {
  // The order α, γ, δ must match the level derivatives in dLevel.
  double* derivatives[3] = {dSeasonAlpha, dSeasonGamma, dSeasonDelta};
  esmCenterSeasonArrays(seasonLength, additive, level, seasons, dLevel, derivatives, 3);
}

// Example with season length 12, α = 0.2, γ = 0.1 and δ = 0.1: m = 0.08, room = 1.72 and αγ =
// 0.02, so the result is 1. With α = 1 or δ = 0, m is 0 and the first test refuses the weights. A
// NaN weight fails the comparisons and gives 0.
int32_t esmWintersAdmissible(int32_t seasonLength, double alpha, double gamma, double delta) {
  const double m = (1.0 - alpha) * delta;
  const double room = 2.0 - alpha - m;
  return m > kEsmEps && seasonLength * alpha + m > kEsmEps && room > kEsmEps &&
                 alpha * gamma > kEsmEps && alpha * gamma < room
             ? 1
             : 0;
}

void esmWeightTests3(const double* halfDiagonal, double variance, int32_t used,
                     const double* weights, double* stdErrors, double* tValues) {
  esmWeightTestsN(3, halfDiagonal, variance, used, weights, stdErrors, tValues);
}
