// Shared pieces of the seasonal and Winters recursions: index checks, start values over the
// series regressions, season centring and weight tests.
#include "engines/esm/season_support.h"

#include "engines/esm/esm_state.h"
#include "engines/esm/mult_series_regression.h"
#include "engines/esm/seasonal_smoothing.h"
#include "engines/esm/series_regression.h"

// A season length below 1 is refused before the scan, since no index could then be in range. With
// n of 0 or less the loop does not run, so the pointer and the length alone decide.
bool esmSeasonIndexesValid(const int32_t* seasonIndex, int32_t n, int32_t seasonLength) {
  if (seasonIndex == nullptr || seasonLength < 1) return false;
  for (int32_t i = 0; i < n; ++i) {
    if (seasonIndex[i] < 0 || seasonIndex[i] >= seasonLength) return false;
  }
  return true;
}

int32_t esmStartSeasonTerms(HostPool* pool, const double* y, const uint8_t* missing, int32_t n,
                            int32_t seasonLength, int32_t firstSeason, int32_t additive,
                            int32_t wantRegression, double* level, double* trend, double* seasons) {
  if (y == nullptr || level == nullptr || seasons == nullptr || n < 1 || seasonLength < 1 ||
      firstSeason < 0 || firstSeason >= seasonLength) {
    return kEsmNoData;
  }
  // The scan goes back from the end and stops at position 0 without testing it. So c == 0 means no
  // usable value after the first position, as with n = 1, and nothing has been written yet.
  int32_t c = n - 1;
  while (c > 0 && esmIsFlagged(missing, c)) --c;
  if (c == 0) return kEsmNoData;
  // The neutral start is stored before the regression is tried, so the outputs already hold usable
  // values if the memory or the regression fails below.
  esmStoreSeasonStart(-1, additive, y[c], kRtMissing, nullptr, seasonLength, firstSeason, level,
                      seasons);
  if (trend != nullptr) *trend = 0.0;
  if (wantRegression == 0) return kEsmOk;

  if (pool == nullptr || pool->allocate == nullptr) return kEsmNoMemory;
  auto* terms = static_cast<double*>(
      pool->allocate(pool, static_cast<int64_t>(seasonLength) * 8, kPoolZeroFill));
  if (terms == nullptr) return kEsmNoMemory;
  double regressionLevel = kRtMissing, slope = kRtMissing;
  // A null slope pointer asks the regression for a fit without a trend.
  double* slopeOut = trend != nullptr ? &slope : nullptr;
  const int32_t g = additive != 0
                        ? esmSeriesRegression(pool, y, missing, n, seasonLength, &regressionLevel,
                                              slopeOut, nullptr, terms, nullptr)
                        : esmMultSeriesRegression(pool, y, missing, n, seasonLength,
                                                  &regressionLevel, slopeOut, terms, nullptr);
  if (g >= 0) {
    // The first smoothing pass runs from the last observation back to the first, so it sees the
    // trend reversed: a series rising by 2 per step starts with trend -2.
    if (trend != nullptr && !rtIsMissing(slope)) *trend = -slope;
    esmStoreSeasonStart(g, additive, y[c], regressionLevel, terms, seasonLength, firstSeason, level,
                        seasons);
  }
  if (pool->free != nullptr) pool->free(pool, terms);
  return g < 0 ? g : kEsmOk;
}

void esmCenterSeasonArrays(int32_t seasonLength, int32_t additive, double* level, double* seasons,
                           double* dLevel, double* const* dSeasons, int32_t count) {
  if (seasonLength < 1 || level == nullptr || seasons == nullptr || rtIsMissing(*level)) return;
  double m = 0.0;
  for (int32_t i = 0; i < seasonLength; ++i) {
    if (rtIsMissing(seasons[i])) return;
    m += seasons[i];
  }
  m /= seasonLength;
  // The derivative means are taken before a season or level is changed, and a null array keeps
  // mean 0.
  double means[3] = {0.0, 0.0, 0.0};
  for (int32_t d = 0; d < count && d < 3; ++d) {
    if (dSeasons[d] == nullptr) continue;
    for (int32_t i = 0; i < seasonLength; ++i) means[d] += dSeasons[d][i];
    means[d] /= seasonLength;
  }
  if (additive != 0) {
    // For example, level 10 with seasons 1 and 3 has m = 2 and becomes level 12 with seasons -1
    // and 1; the predictions stay 11 and 13.
    if (std::fabs(m) < kEsmCentreTolerance) return;
    for (int32_t i = 0; i < seasonLength; ++i) seasons[i] -= m;
    for (int32_t d = 0; d < count && d < 3; ++d) {
      if (dSeasons[d] != nullptr) {
        for (int32_t i = 0; i < seasonLength; ++i) dSeasons[d][i] -= means[d];
      }
      if (dLevel != nullptr) dLevel[d] += means[d];
    }
    *level += m;
    return;
  }
  if (std::fabs(1.0 - m) < kEsmCentreTolerance) return;
  for (int32_t i = 0; i < seasonLength; ++i) seasons[i] = esmGuardedQuotient(seasons[i], m);
  for (int32_t d = 0; d < count && d < 3; ++d) {
    if (dSeasons[d] != nullptr) {
      for (int32_t i = 0; i < seasonLength; ++i) {
        // Quotient rule for S / m: seasons[i] is already divided by m here, so this loop must
        // follow the one above.
        dSeasons[d][i] = esmGuardedQuotient(dSeasons[d][i] - seasons[i] * means[d], m);
      }
    }
    // Product rule for L·m, which needs the old level; *level is therefore scaled last.
    if (dLevel != nullptr) dLevel[d] = dLevel[d] * m + *level * means[d];
  }
  *level *= m;
}

void esmWeightTestsN(int32_t count, const double* halfDiagonal, double variance, int32_t used,
                     const double* weights, double* stdErrors, double* tValues) {
  for (int32_t k = 0; k < count; ++k) {
    stdErrors[k] = kRtMissing;
    tValues[k] = kRtMissing;
    // The form !(variance >= 0.0) also catches a variance that is not a number.
    if (used <= count || rtIsMissing(halfDiagonal[k]) || rtIsMissing(variance) ||
        rtIsMissing(weights[k]) || !(variance >= 0.0) || std::isnan(halfDiagonal[k])) {
      continue;
    }
    stdErrors[k] = std::sqrt(std::fabs(halfDiagonal[k]) * variance);
    tValues[k] = esmGuardedQuotient(weights[k], stdErrors[k]);
  }
}
