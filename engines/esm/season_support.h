// Helpers shared by the seasonal and Winters recursions: the overflowing-quotient test, the
// weight and season-index checks, the start values over the series regressions (with or
// without a trend), the centring of a season array with any number of derivative arrays and
// the weight tests of k weights. Library-internal.
#pragma once

#include <cmath>
#include <cstdint>

#include "engines/esm/esm_conventions.h"
#include "runtime/guarded_ratio.h"
#include "tidemark/host/abi.h"

// a / b overflows: |b| < 1 and |a| >= |b|·HUGE, the quotient that esmGuardedQuotient does not
// form (a missing or not-a-number operand counts too).
inline bool esmQuotientOverflows(double a, double b) {
  if (rtIsMissing(a) || rtIsMissing(b) || std::isnan(a) || std::isnan(b)) return true;
  return !rtRatioFits(a, b);
}

// A weight that must refuse a pass: missing, not a number or beyond STATE LIMIT.
inline bool esmWeightUnusable(double w) {
  return rtIsMissing(w) || !(std::fabs(w) <= kEsmStateLimit);
}

// True when R >= 1 and every index of the n observations lies in 0..R-1.
bool esmSeasonIndexesValid(const int32_t* seasonIndex, int32_t n, int32_t seasonLength);

// Start values of the seasonal models: level = last valid value (after the first position),
// neutral seasons, trend 0 when a trend is asked for (trend not null). With wantRegression,
// runs the additive or ratio regression on all n values and stores its terms through
// esmStoreSeasonStart; the trend becomes minus the slope. 0; -2; -100; the regression's
// negative status.
int32_t esmStartSeasonTerms(HostPool* pool, const double* y, const uint8_t* missing, int32_t n,
                            int32_t seasonLength, int32_t firstSeason, int32_t additive,
                            int32_t wantRegression, double* level, double* trend, double* seasons);

// Centres the seasons on the neutral value, moving the mean into the level; dLevel (count
// entries, may be null) and the count derivative arrays (each may be null) follow so that
// every prediction and its derivatives stay as they were. Seasons with a missing value are
// left alone.
void esmCenterSeasonArrays(int32_t seasonLength, int32_t additive, double* level, double* seasons,
                           double* dLevel, double* const* dSeasons, int32_t count);

// Standard errors sqrt(|h_i|·s²) and guarded t values of `count` weights; every result missing
// when used <= count or an input is missing.
void esmWeightTestsN(int32_t count, const double* halfDiagonal, double variance, int32_t used,
                     const double* weights, double* stdErrors, double* tValues);
