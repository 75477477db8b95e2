// SEASONAL, MULTSEASONAL and Winters forecast passes over one shared body: the trend flag
// switches the Winters parts (trend state, the turn, the trend move at missing observations,
// the weight count of the error variance and the c_j of the variance factor); SEASONAL is the
// additive MULTSEASONAL pass with its own variance factor of the leads.
#include "engines/esm/seasonal_forecasts.h"

#include <cmath>

#include "engines/esm/esm_conventions.h"
#include "engines/esm/esm_state.h"
#include "engines/esm/recursion_guards.h"
#include "engines/esm/season_support.h"
#include "engines/esm/seasonal_smoothing.h"
#include "engines/esm/winters_smoothing.h"
#include "interval/probability.h"

namespace {

double plusOrMissing(double a, double b, double sign) {
  return rtIsMissing(a) || rtIsMissing(b) ? kRtMissing : a + sign * b;
}

// The sum of (a + b i)^2 over i = 0 .. m-1, written as m times the squared mean term plus
// b^2 times the spread of i about its mean, m (m^2 - 1) / 12: both parts are nonnegative, so
// nothing cancels however large m grows.
double squaredProgressionSum(double a, double b, int64_t m) {
  const double count = static_cast<double>(m);
  const double middle = a + b * (count - 1.0) / 2.0;
  return count * middle * middle + b * b * count * (count * count - 1.0) / 12.0;
}

// The pass itself; the names of the recursion's equations are taken from the request.
int32_t forecastPass(bool withTrend, bool seasonalFactor, const EsmSeasonalPassRequest& pass) {
  const double* y = pass.series;
  const uint8_t* missing = pass.missing;
  const double scale = pass.scale;
  const int32_t n = pass.count;
  const int32_t R = pass.seasonLength;
  const int32_t additive = pass.additive;
  double* level = pass.level;
  double* seasons = pass.seasons;
  const int32_t* seasonIndex = pass.seasonIndex;
  const int32_t firstRow = pass.firstRow;
  const int32_t lastFiltered = pass.lastFiltered;
  const double variance = pass.variance;
  double* rows = pass.rows;
  const EsmSeasonalPassRequest& w = pass;  // the weights
  if (n < 1) return kEsmNoData;
  if (esmWeightUnusable(w.alpha) || esmWeightUnusable(w.delta) ||
      (withTrend && esmWeightUnusable(w.gamma))) {
    return kEsmDiverged;
  }
  if (y == nullptr || level == nullptr || seasons == nullptr ||
      (withTrend && pass.trend == nullptr) || !esmSeasonIndexesValid(seasonIndex, n, R) ||
      lastFiltered < 0 || lastFiltered >= n || firstRow < 0 || pass.lead < 0) {
    return kEsmNoData;
  }
  const int32_t width = withTrend ? 9 : 8;
  const int32_t seasonColumn = withTrend ? 8 : 7;
  const bool haveVariance = !rtIsMissing(variance) && variance >= 0.0;
  const double z = esmNormalQuantile(1.0 - pass.significance / 2.0);
  const double sd = haveVariance && variance > kEsmTiny ? std::sqrt(variance) : 0.0;
  const double halfWidth = haveVariance && !rtIsMissing(z) ? z * std::sqrt(variance) : kRtMissing;
  double zero = 0.0;
  double* T = withTrend ? pass.trend : &zero;

  auto step = [&](int32_t i, double* p, double* e) {
    return withTrend ? esmWintersStep(y[i], scale, additive, w.alpha, w.gamma, w.delta, level, T,
                                      seasons, seasonIndex[i], p, e)
                     : esmMultSeasonalStep(y[i], scale, additive, w.alpha, w.delta, level, seasons,
                                           seasonIndex[i], p, e);
  };
  // A missing observation: Winters moves the level by the trend; nothing else changes.
  auto move = [&] {
    if (!withTrend) return kEsmOk;
    if (esmStateOutOfRange(*level) || esmStateOutOfRange(*T)) {
      *level = *T = kRtMissing;
      return kEsmDiverged;
    }
    *level += *T;
    return kEsmOk;
  };

  double p = 0.0, e = 0.0;
  if (pass.statesReady == 0) {
    for (int32_t i = n - 1; i >= 0; --i) {
      const int32_t status = esmIsFlagged(missing, i) ? move() : step(i, &p, &e);
      if (status != kEsmOk) return status;
    }
    if (withTrend) {
      if (move() != kEsmOk) return kEsmDiverged;
      *T = -*T;
    }
  }

  double sse = 0.0;
  int32_t valid = 0;
  for (int32_t i = 0; i <= lastFiltered; ++i) {
    const bool isMissing = esmIsFlagged(missing, i);
    const int32_t k = seasonIndex[i];
    if (isMissing) {
      if (move() != kEsmOk) return kEsmDiverged;
      p = additive != 0 ? *level + seasons[k] : *level * seasons[k];
    } else {
      const int32_t status = step(i, &p, &e);
      if (status != kEsmOk) return status;
      sse += e * e;
      ++valid;
    }
    if (i < firstRow || rows == nullptr) continue;
    double* r = rows + static_cast<int64_t>(i - firstRow) * width;
    r[kEsmColActual] = y[i];
    r[kEsmColPredicted] = p;
    r[kEsmColUpper] = plusOrMissing(p, halfWidth, 1.0);
    r[kEsmColLower] = plusOrMissing(p, halfWidth, -1.0);
    r[kEsmColError] = isMissing ? kRtMissing : e;
    r[kEsmColStdError] = sd;
    r[kEsmColLevel] = *level;
    if (withTrend) r[kEsmColTrend] = *T;
    r[seasonColumn] = seasons[k];
  }
  if (valid < 1) return kEsmNoData;
  const int32_t weights = withTrend ? 3 : 2;
  const double passVariance = valid > weights ? sse / (valid - weights) : sse;
  if (pass.passVariance != nullptr) *pass.passVariance = passVariance;
  const double sigma2 = haveVariance && variance > 0.0 ? variance : passVariance;

  const int64_t inSample = firstRow <= lastFiltered ? lastFiltered + 1 - firstRow : 0;
  const int32_t last = seasonIndex[lastFiltered];
  for (int32_t h = 1; h <= pass.lead; ++h) {
    const int32_t t = static_cast<int32_t>((static_cast<int64_t>(last) + h) % R);
    const double periodLevel = withTrend ? *level + h * *T : *level;
    const double f = additive != 0 ? periodLevel + seasons[t] : periodLevel * seasons[t];
    const double factor =
        seasonalFactor
            ? esmSeasonalLeadFactor(h, R, w.alpha, w.delta)
            : esmSeasonalVarianceFactor(h, R, additive, w.alpha, withTrend ? w.gamma : kRtMissing,
                                        w.delta, seasons, t);
    const double v = rtIsMissing(factor) ? factor : sigma2 * factor;
    const double se = rtIsMissing(v) ? v : std::sqrt(v);
    const double half = rtIsMissing(se) || rtIsMissing(z) ? kRtMissing : z * se;
    if (rows == nullptr) continue;
    double* r = rows + (inSample + h - 1) * width;
    r[kEsmColActual] = kRtMissing;
    r[kEsmColPredicted] = f;
    r[kEsmColUpper] = plusOrMissing(f, half, 1.0);
    r[kEsmColLower] = plusOrMissing(f, half, -1.0);
    r[kEsmColError] = kRtMissing;
    r[kEsmColStdError] = se;
    r[kEsmColLevel] = periodLevel;
    if (withTrend) r[kEsmColTrend] = *T;
    r[seasonColumn] = seasons[t];
  }
  return kEsmOk;
}

}  // namespace

double esmSeasonalVarianceFactor(int32_t h, int32_t seasonLength, int32_t additive, double alpha,
                                 double gamma, double delta, const double* seasons, int32_t t) {
  // c_j = alpha + j * slope, plus (1 - alpha) delta when R divides j. The terms j = 1 .. h-1 fall
  // into R classes by j mod R: within a class j = q + iR, so c_j is linear in i and the season
  // ratio S[t] / S[t - q] is one number. Each class then adds ratio^2 times a closed-form sum,
  // and the factor of any lead costs R steps, not h: the forecast rows stay linear in the lead.
  // Without a trend (gamma missing) the slope is 0: an error at t + j moves only the level,
  // by alpha, and the forecast at t + h by alpha times the season ratio, whatever j is.
  const double slope = rtIsMissing(gamma) ? 0.0 : alpha * gamma;
  const int64_t terms = int64_t{h} - 1;
  double factor = 1.0;
  for (int32_t q = 1; q <= seasonLength && q <= terms; ++q) {
    double first = alpha + q * slope;
    if (q == seasonLength) first += (1.0 - alpha) * delta;
    const int64_t count = (terms - q) / seasonLength + 1;
    double ratio = 1.0;
    if (additive == 0) {
      const int32_t back = ((t - q) % seasonLength + seasonLength) % seasonLength;
      ratio = esmGuardedQuotient(seasons[t], seasons[back]);
      if (rtIsMissing(ratio)) return ratio;
    }
    factor += ratio * ratio * squaredProgressionSum(first, seasonLength * slope, count);
  }
  return factor;
}

int32_t esmForecastMultSeasonal(const EsmSeasonalPassRequest& request) {
  return forecastPass(false, false, request);
}

int32_t esmForecastWinters(const EsmSeasonalPassRequest& request) {
  return forecastPass(true, false, request);
}

double esmSeasonalLeadFactor(int32_t h, int32_t seasonLength, double alpha, double delta) {
  const double steps = static_cast<double>(h - 1);
  const double factor = 1.0 + steps * alpha * alpha;
  if (h <= seasonLength) return factor;
  // The season term enters once for each whole cycle within the lead: an error at t + j moves
  // the season of t + h only when the season length divides j, so the count is (h - 1) div s
  // and the factor steps up at h = s + 1, 2s + 1, ... and stays level between.
  const double c = (1.0 - alpha) * delta;
  const double cycles = static_cast<double>((h - 1) / seasonLength);
  return factor + cycles * c * (2.0 * alpha + c);
}

int32_t esmForecastSeasonal(const EsmSeasonalPassRequest& request) {
  EsmSeasonalPassRequest additive = request;
  additive.additive = 1;
  return forecastPass(false, true, additive);
}
