// The series summary regressions: an ordinary least-squares line on positions 1..n by the
// moment form of the normal equations, then per-season means of the deviations (or ratios)
// from the line, normalised so the terms carry no level of their own.
#include "engines/esm/series_regression.h"

#include <cmath>

#include "engines/esm/esm_conventions.h"
#include "engines/esm/esm_state.h"

namespace {

struct Line {
  double intercept;
  double slope;
};

// Least-squares line of the valid values on t = 1..n; false when nothing is valid.
bool fitLine(const double* y, const uint8_t* missing, int32_t n, Line* line) {
  double count = 0.0, st = 0.0, stt = 0.0, sy = 0.0, sty = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    if (esmIsFlagged(missing, i)) continue;
    const double t = static_cast<double>(i) + 1.0;
    count += 1.0;
    st += t;
    stt += t * t;
    sy += y[i];
    sty += t * y[i];
  }
  if (count == 0.0) return false;
  const double tMean = st / count;
  const double yMean = sy / count;
  const double spread = stt / count - tMean * tMean;
  line->slope =
      count == 1.0 || std::fabs(spread) < kEsmTiny ? 0.0 : (sty / count - tMean * yMean) / spread;
  line->intercept = yMean - line->slope * tMean;
  return true;
}

// Shared driver: ratio false gives differences y - line, true ratios y / line.
int32_t regression(const double* y, const uint8_t* missing, int32_t n, int32_t seasonLength,
                   bool ratio, double* level, double* slope, double* seasons) {
  if (level != nullptr) *level = kRtMissing;
  if (slope != nullptr) *slope = kRtMissing;
  if (seasons != nullptr && seasonLength > 0) {
    for (int32_t j = 0; j < seasonLength; ++j) seasons[j] = kRtMissing;
  }
  if (y == nullptr || n < 2 || seasonLength < 1) return kEsmNoData;
  Line line{};
  if (!fitLine(y, missing, n, &line)) return kEsmNoData;
  if (level != nullptr) *level = line.intercept;
  if (slope != nullptr) *slope = line.slope;
  if (seasons == nullptr) return kEsmOk;

  double termSum = 0.0;
  int32_t terms = 0;
  for (int32_t j = 0; j < seasonLength; ++j) {
    double sum = 0.0;
    int32_t count = 0;
    for (int32_t i = j; i < n; i += seasonLength) {
      if (esmIsFlagged(missing, i)) continue;
      const double fitted = line.intercept + line.slope * (static_cast<double>(i) + 1.0);
      if (ratio) {
        if (!(fitted > 0.0)) continue;
        const double q = esmGuardedQuotient(y[i], fitted);
        if (rtIsMissing(q)) continue;
        sum += q;
      } else {
        sum += y[i] - fitted;
      }
      ++count;
    }
    if (count == 0) continue;
    seasons[j] = sum / count;
    termSum += seasons[j];
    ++terms;
  }
  if (terms == 0) return kEsmOk;
  const double mean = termSum / terms;
  for (int32_t j = 0; j < seasonLength; ++j) {
    if (rtIsMissing(seasons[j])) continue;
    if (!ratio) {
      seasons[j] -= mean;
    } else if (mean > 0.0) {
      seasons[j] /= mean;
    }
  }
  return kEsmOk;
}

}  // namespace

int32_t esmSeriesRegression(HostPool* /*pool*/, const double* y, const uint8_t* missing, int32_t n,
                            int32_t seasonLength, double* level, double* slope, double* seasons) {
  return regression(y, missing, n, seasonLength, false, level, slope, seasons);
}

int32_t esmSeriesRatioRegression(HostPool* /*pool*/, const double* y, const uint8_t* missing,
                                 int32_t n, int32_t seasonLength, double* level, double* slope,
                                 double* seasons) {
  return regression(y, missing, n, seasonLength, true, level, slope, seasons);
}
