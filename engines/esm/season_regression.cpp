// The seasonal fits of the additive summary regression: season means, and one intercept per
// season position with a common slope (and curvature) in t. The slope and curvature come from
// the normal equations with the position intercepts eliminated (the within-position sums of
// squares and products), the intercepts from each position's mean; a system too close to
// singular gives a zero season pattern and the trend fit without seasons.
#include <cmath>

#include "engines/esm/esm_conventions.h"
#include "engines/esm/esm_state.h"
#include "engines/esm/pool_doubles.h"
#include "engines/esm/regression_sums.h"
#include "engines/esm/series_regression.h"

namespace {

// The per-position sums in one pool block of 5S doubles.
class PositionWork {
 public:
  PositionWork(HostPool* pool, int32_t seasonLength)
      : block_(pool, 5 * static_cast<int64_t>(seasonLength)) {
    double* base = block_.data();
    if (base == nullptr) return;
    sums_ = {base, base + seasonLength, base + 2 * seasonLength, base + 3 * seasonLength,
             base + 4 * seasonLength};
  }
  bool ok() const { return block_.ok() && block_.data() != nullptr; }
  const EsmPositionSums& sums() const { return sums_; }

 private:
  EsmPoolDoubles block_;
  EsmPositionSums sums_{};
};

struct PositionSummary {
  bool someEmpty = false;
  bool atMostOneEach = true;  // no position holds two usable values
  double usable = 0.0;
  double nonEmpty = 0.0;  // K
};

PositionSummary summarise(const double* y, const uint8_t* mask, int64_t n, int32_t seasonLength,
                          const EsmPositionSums& p) {
  PositionSummary s;
  s.someEmpty = esmPositionSums(y, mask, n, seasonLength, p);
  for (int32_t j = 0; j < seasonLength; ++j) {
    s.usable += p.count[j];
    if (p.count[j] > 0.0) s.nonEmpty += 1.0;
    if (p.count[j] >= 2.0) s.atMostOneEach = false;
  }
  return s;
}

// Every position holds at most one value: the values are the terms, the trend is flat, and a
// level (the mean of the terms) is taken out of them.
void exactSeasonFit(const EsmPositionSums& p, int32_t seasonLength, const PositionSummary& s,
                    double* level, double* slope, double* curvature, double* seasonal) {
  double sum = 0.0;
  for (int32_t j = 0; j < seasonLength; ++j) {
    seasonal[j] = p.count[j] > 0.0 ? p.y[j] : kRtMissing;
    if (p.count[j] > 0.0) sum += p.y[j];
  }
  *slope = 0.0;
  if (curvature != nullptr) *curvature = 0.0;
  if (level == nullptr) return;
  *level = sum / s.nonEmpty;
  for (int32_t j = 0; j < seasonLength; ++j) {
    if (p.count[j] > 0.0) seasonal[j] -= *level;
  }
}

// The level of the intercepts: their sum over the non-empty positions divided by the season
// length, taken out of each.
void takeOutLevel(const EsmPositionSums& p, int32_t seasonLength, double* level, double* seasonal) {
  double sum = 0.0;
  for (int32_t j = 0; j < seasonLength; ++j) {
    if (p.count[j] > 0.0) sum += seasonal[j];
  }
  *level = sum / seasonLength;
  for (int32_t j = 0; j < seasonLength; ++j) {
    if (p.count[j] > 0.0) seasonal[j] -= *level;
  }
}

void zeroPattern(const EsmPositionSums& p, int32_t seasonLength, double* seasonal) {
  for (int32_t j = 0; j < seasonLength; ++j) seasonal[j] = p.count[j] > 0.0 ? 0.0 : kRtMissing;
}

int32_t seasonMeansFit(HostPool* pool, const double* y, const uint8_t* mask, int64_t n,
                       int32_t seasonLength, double* level, double* seasonal) {
  PositionWork work(pool, seasonLength);
  if (!work.ok()) return kEsmRegressionNoMemory;
  const EsmPositionSums& p = work.sums();
  const PositionSummary s = summarise(y, mask, n, seasonLength, p);
  if (s.usable == 0.0) return kEsmRegressionTooFew;
  double overall = 0.0;
  if (level != nullptr) {
    double total = 0.0;
    for (int32_t j = 0; j < seasonLength; ++j) total += p.y[j];
    overall = total / s.usable;
    *level = overall;
  }
  for (int32_t j = 0; j < seasonLength; ++j) {
    seasonal[j] = p.count[j] > 0.0 ? p.y[j] / p.count[j] - overall : kRtMissing;
  }
  return s.atMostOneEach ? kEsmRegressionWarning : kEsmOk;
}

// y = b·t + s_j (+ c·t²): shared body of the slope and slope-curvature seasonal fits.
int32_t slopeSeasonFit(HostPool* pool, const double* y, const uint8_t* mask, int64_t n,
                       int32_t seasonLength, double* level, double* slope, double* curvature,
                       double* seasonal) {
  PositionWork work(pool, seasonLength);
  if (!work.ok()) return kEsmRegressionNoMemory;
  const EsmPositionSums& p = work.sums();
  const PositionSummary s = summarise(y, mask, n, seasonLength, p);
  if (s.usable == 0.0) return kEsmRegressionTooFew;
  if (s.atMostOneEach) {
    exactSeasonFit(p, seasonLength, s, level, slope, curvature, seasonal);
    return kEsmRegressionWarning;
  }
  const EsmTrendSums t = esmTrendSums(y, mask, n);
  // Within-position sums: t, t² and y less their position means.
  double s11 = t.t2, s12 = t.t3, s22 = t.t4, sty = t.ty, st2y = t.t2y;
  for (int32_t j = 0; j < seasonLength; ++j) {
    if (p.count[j] == 0.0) continue;
    const double u = p.t1[j] / p.count[j];
    const double v = p.t2[j] / p.count[j];
    s11 -= p.t1[j] * u;
    s12 -= p.t2[j] * u;
    s22 -= p.t2[j] * v;
    sty -= u * p.y[j];
    st2y -= v * p.y[j];
  }

  if (curvature == nullptr) {
    if (std::fabs(s11) < kEsmTiny) {
      zeroPattern(p, seasonLength, seasonal);
      if (level != nullptr) {
        esmSeriesRegression(nullptr, y, mask, n, 0, level, slope, nullptr, nullptr, nullptr);
      } else if (t.t2 >= kEsmTiny) {
        *slope = t.ty / t.t2;
      }
      return kEsmOk;
    }
    *slope = sty / s11;
    for (int32_t j = 0; j < seasonLength; ++j) {
      seasonal[j] = p.count[j] > 0.0 ? (p.y[j] - *slope * p.t1[j]) / p.count[j] : kRtMissing;
    }
  } else {
    const double d = s11 * s22 - s12 * s12;
    if (std::fabs(d) < static_cast<double>(n) * kEsmTiny) {
      zeroPattern(p, seasonLength, seasonal);
      esmQuadraticTrendFit(y, mask, n, level, slope, curvature);
      return kEsmOk;
    }
    *slope = (s22 * sty - s12 * st2y) / d;
    *curvature = (s11 * st2y - s12 * sty) / d;
    for (int32_t j = 0; j < seasonLength; ++j) {
      seasonal[j] = p.count[j] > 0.0
                        ? (p.y[j] - *slope * p.t1[j] - *curvature * p.t2[j]) / p.count[j]
                        : kRtMissing;
    }
  }
  if (level != nullptr) takeOutLevel(p, seasonLength, level, seasonal);
  return s.someEmpty ? kEsmRegressionWarning : kEsmOk;
}

}  // namespace

int32_t esmSeasonMeans(HostPool* pool, const double* y, const uint8_t* mask, int64_t n,
                       int32_t seasonLength, double* seasonal) {
  return seasonMeansFit(pool, y, mask, n, seasonLength, nullptr, seasonal);
}

int32_t esmLevelSeasonFit(HostPool* pool, const double* y, const uint8_t* mask, int64_t n,
                          int32_t seasonLength, double* level, double* seasonal) {
  return seasonMeansFit(pool, y, mask, n, seasonLength, level, seasonal);
}

int32_t esmSlopeSeasonFit(HostPool* pool, const double* y, const uint8_t* mask, int64_t n,
                          int32_t seasonLength, double* slope, double* seasonal) {
  return slopeSeasonFit(pool, y, mask, n, seasonLength, nullptr, slope, nullptr, seasonal);
}

int32_t esmLevelSlopeSeasonFit(HostPool* pool, const double* y, const uint8_t* mask, int64_t n,
                               int32_t seasonLength, double* level, double* slope,
                               double* seasonal) {
  return slopeSeasonFit(pool, y, mask, n, seasonLength, level, slope, nullptr, seasonal);
}

int32_t esmSlopeCurvatureSeasonFit(HostPool* pool, const double* y, const uint8_t* mask, int64_t n,
                                   int32_t seasonLength, double* slope, double* curvature,
                                   double* seasonal) {
  return slopeSeasonFit(pool, y, mask, n, seasonLength, nullptr, slope, curvature, seasonal);
}

int32_t esmFullSeasonFit(HostPool* pool, const double* y, const uint8_t* mask, int64_t n,
                         int32_t seasonLength, double* level, double* slope, double* curvature,
                         double* seasonal) {
  return slopeSeasonFit(pool, y, mask, n, seasonLength, level, slope, curvature, seasonal);
}
