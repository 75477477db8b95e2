// An EsmState over vectors the test owns, laid out as the state creation lays it out: the fit
// span over the whole series, default weight bounds and snap gaps, the bounded and admissibility
// flags set, season indexes k mod R, and the scale and summary of the valid values.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engines/esm/esm_conventions.h"
#include "engines/esm/esm_state.h"
#include "tests/support/tracking_pool.h"

namespace esm_test {

struct OwnedState {
  EsmState state{};
  std::vector<double> series;
  std::vector<uint8_t> missing;
  std::vector<int32_t> seasonIndex;
  std::vector<double> seasons, startSeasons, initSeasons;
  std::vector<double> weights, estimates, stdErrors, tValues, pValues;
  test_support::TrackingPool pool;

  OwnedState(const OwnedState&) = delete;
  OwnedState& operator=(const OwnedState&) = delete;
  OwnedState(int32_t modelCode, std::vector<double> values, int32_t seasonLength = 0)
      : series(std::move(values)) {
    const int32_t n = static_cast<int32_t>(series.size());
    missing.assign(n, 0);
    const int32_t k = esmWeightCount(modelCode);
    weights.assign(k, kRtMissing);
    estimates = stdErrors = tValues = pValues = weights;
    EsmState& s = state;
    s.modelCode = modelCode;
    s.weightCount = k;
    s.weights = weights.data();
    s.estimates = estimates.data();
    s.stdErrors = stdErrors.data();
    s.tValues = tValues.data();
    s.pValues = pValues.data();
    s.dataSpan = s.workSpan = s.fitSpan = EsmSpan{0.0, n, 0, n - 1};
    for (double* b : {s.levelBounds, s.trendBounds, s.seasonBounds, s.dampingBounds}) {
      b[0] = kEsmDefaultWeightLower;
      b[1] = kEsmDefaultWeightUpper;
      b[2] = kEsmDefaultWeightTolerance;
    }
    s.boundsGiven = 1;
    s.checkAdmissible = 1;
    s.additive = modelCode == kEsmSeasonal || modelCode == kEsmAddWinters ? 1 : 0;
    s.pool = pool.pool();
    s.series = series.data();
    s.count = n;
    s.missing = missing.data();
    s.seasonLength = seasonLength;
    if (seasonLength > 1) {
      seasonIndex.resize(n);
      for (int32_t i = 0; i < n; ++i) seasonIndex[i] = i % seasonLength;
      const double neutral = s.additive != 0 ? 0.0 : 1.0;
      seasons.assign(seasonLength, neutral);
      startSeasons = initSeasons = seasons;
      s.seasonIndex = seasonIndex.data();
      s.seasons = seasons.data();
      s.startSeasons = startSeasons.data();
      s.initSeasons = initSeasons.data();
    }
    summarise();
  }

  // Missing flags, valid count, extremes and scale of the series as it stands.
  void summarise() {
    EsmState& s = state;
    s.validCount = 0;
    double lo = 0.0, hi = 0.0;
    for (size_t i = 0; i < series.size(); ++i) {
      missing[i] = rtIsMissing(series[i]) ? 1 : 0;
      if (missing[i] != 0) continue;
      lo = s.validCount == 0 ? series[i] : std::min(lo, series[i]);
      hi = s.validCount == 0 ? series[i] : std::max(hi, series[i]);
      ++s.validCount;
    }
    s.missingCount = static_cast<int32_t>(series.size()) - s.validCount;
    s.minValue = lo;
    s.maxValue = hi;
    s.scale = std::max(std::fabs(lo), std::fabs(hi));
  }
};

// Minus the least-squares slope of y on 1..n: the start trend of the reference scripts.
inline double minusSlope(const std::vector<double>& y) {
  const double n = static_cast<double>(y.size());
  double st = 0.0, sy = 0.0, stt = 0.0, sty = 0.0;
  for (size_t i = 0; i < y.size(); ++i) {
    const double t = static_cast<double>(i) + 1.0;
    st += t;
    sy += y[i];
    stt += t * t;
    sty += t * y[i];
  }
  return -(n * sty - st * sy) / (n * stt - st * st);
}

}  // namespace esm_test
