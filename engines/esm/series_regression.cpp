// The additive summary regression's entry, its trend-only fits and its residuals. The trend
// fits with a curvature solve their normal equations by sweeping the packed cross products of
// (t², t, 1, y); a pivot the sweep refuses is left out, so a near-singular system still gives
// coefficients.
#include "engines/esm/series_regression.h"

#include <cmath>

#include "engines/esm/esm_conventions.h"
#include "engines/esm/esm_state.h"
#include "engines/esm/regression_sums.h"
#include "interval/packed_index.h"
#include "statespace/vector_kernels.h"

namespace {

// Relative pivot tolerance of the quadratic trend sweeps (times the series length).
constexpr double kSweepTolerance = 1e-12;

// A null pointer stands for a term the caller did not ask for, so the entry can pass all its
// outputs through here unchecked.
void setMissing(double* out) {
  if (out != nullptr) *out = kRtMissing;
}

// Level and slope of the least-squares line on t (m = 3): the intercept at t = 0.
int32_t levelSlopeFit(const EsmTrendSums& s, double* level, double* slope) {
  if (s.count == 0.0) return kEsmRegressionTooFew;
  if (s.count == 1.0) {
    *slope = 0.0;
    *level = s.y;
    return kEsmOk;
  }
  const double tMean = s.t1 / s.count;
  const double spread = s.t2 / s.count - tMean * tMean;
  const double yMean = s.y / s.count;
  const double tyMean = s.ty / s.count;
  // Without variation in t the slope is undetermined and the division below would blow up, so the
  // line is flat at the mean.
  if (std::fabs(spread) < kEsmTiny) {
    *slope = 0.0;
    *level = yMean;
    return kEsmOk;
  }
  *slope = (tyMean - tMean * yMean) / spread;
  *level = (s.t2 / s.count * yMean - tMean * tyMean) / spread;
  return kEsmOk;
}

// Slope through the origin (m = 2).
int32_t originSlopeFit(const EsmTrendSums& s, double* slope) {
  // With t counted from 1, an empty series leaves this sum at zero, so the test also covers the
  // case of no usable value.
  if (s.t2 < kEsmTiny) return kEsmRegressionTooFew;
  *slope = s.ty / s.t2;
  return kEsmOk;
}

// The deviation path of a season at least as long as the series: the usable values are the
// season terms (less their mean when a level is asked for).
int32_t deviationPath(const double* y, const uint8_t* mask, int64_t n, double* level, double* slope,
                      double* curvature, double* seasonal) {
  double sum = 0.0, count = 0.0;
  // The season is at least as long as the series, so each position holds at most one value and k
  // itself is the position. Masked positions and those from n on are not written and stay missing
  // from the entry's reset.
  for (int64_t k = 0; k < n; ++k) {
    if (esmIsFlagged(mask, k)) continue;
    seasonal[k] = y[k];
    sum += y[k];
    count += 1.0;
  }
  if (count == 0.0) return kEsmRegressionTooFew;
  // Requested trend terms become zero, not missing, because the residuals add them into the fitted
  // value.
  if (slope != nullptr) *slope = 0.0;
  if (curvature != nullptr) *curvature = 0.0;
  if (level != nullptr) {
    *level = sum / count;
    // With a level, 4, 6, 8 becomes level 6 and terms -2, 0, 2; without one the terms stay 4, 6,
    // 8.
    for (int64_t k = 0; k < n; ++k) {
      if (!esmIsFlagged(mask, k)) seasonal[k] -= *level;
    }
  }
  // Positive, so the caller treats the result as usable and goes on to the residuals.
  return kEsmRegressionWarning;
}

// Adds up the bits of the requested terms: level, slope and a seasonal array with S = 12 give 1 +
// 2 + 8 = 11. A seasonal array with S below 3 contributes no bit.
int32_t requestCode(const double* level, const double* slope, const double* curvature,
                    const double* seasonal, int32_t seasonLength) {
  return (level != nullptr ? kEsmTermLevel : 0) | (slope != nullptr ? kEsmTermSlope : 0) |
         (curvature != nullptr ? kEsmTermCurvature : 0) |
         (seasonal != nullptr && seasonLength >= 3 ? kEsmTermSeasons : 0);
}

}  // namespace

int32_t esmQuadraticTrendFit(const double* y, const uint8_t* mask, int64_t n, double* level,
                             double* slope, double* curvature) {
  // Only level may be null here; slope and curvature are written without a check.
  if (level == nullptr) return esmSlopeCurvatureFit(y, mask, n, slope, curvature);
  const EsmTrendSums s = esmTrendSums(y, mask, n);
  if (s.count == 0.0) return kEsmRegressionTooFew;
  if (s.count == 1.0) {
    *level = s.y;
    *slope = *curvature = 0.0;
    return kEsmOk;
  }
  // Variables (t², t, 1, y).
  double a[10] = {s.t4, s.t3, s.t2, s.t2, s.t1, s.count, s.t2y, s.ty, s.y, s.yy};
  char flags[4] = {'0', '0', '0', '0'};
  double work[4];
  const double tolerance = static_cast<double>(n) * kSweepTolerance;
  // Only the three regressors are pivots. The y row is never swept, so afterwards its entries
  // against t², t and 1 hold the coefficients read below. With two usable values the three columns
  // have rank two, which leaves the last pivot near zero.
  for (int32_t pivot = 0; pivot < 3; ++pivot) ssnPackedSweep(a, pivot, 4, flags, work, tolerance);
  *curvature = a[ivlPackedIndex(0, 3)];
  *slope = a[ivlPackedIndex(1, 3)];
  *level = a[ivlPackedIndex(2, 3)];
  return kEsmOk;
}

int32_t esmSlopeCurvatureFit(const double* y, const uint8_t* mask, int64_t n, double* slope,
                             double* curvature) {
  const EsmTrendSums s = esmTrendSums(y, mask, n);
  if (s.count == 0.0) return kEsmRegressionTooFew;
  if (s.count == 1.0) {
    *slope = s.y;
    *curvature = 0.0;
    return kEsmOk;
  }
  // Variables (t², t, y).
  double a[6] = {s.t4, s.t3, s.t2, s.t2y, s.ty, s.yy};
  char flags[3] = {'0', '0', '0'};
  double work[3];
  const double tolerance = static_cast<double>(n) * kSweepTolerance;
  // The same scheme without the constant column: y is variable 2 here, so the coefficients sit in
  // its entries against variables 0 and 1.
  for (int32_t pivot = 0; pivot < 2; ++pivot) ssnPackedSweep(a, pivot, 3, flags, work, tolerance);
  *curvature = a[ivlPackedIndex(0, 2)];
  *slope = a[ivlPackedIndex(1, 2)];
  return kEsmOk;
}

int32_t esmSeriesRegression(HostPool* pool, const double* y, const uint8_t* mask, int64_t n,
                            int32_t seasonLength, double* level, double* slope, double* curvature,
                            double* seasonal, double* residuals) {
  // The reset comes before the checks so that the early returns below also leave missing values
  // behind.
  setMissing(level);
  setMissing(slope);
  setMissing(curvature);
  if (seasonal != nullptr) {
    for (int32_t j = 0; j < seasonLength; ++j) seasonal[j] = kRtMissing;
  }
  const int32_t m = requestCode(level, slope, curvature, seasonal, seasonLength);
  if (m == 0) return kEsmRegressionNoRequest;
  if (n < 2 || y == nullptr) return kEsmRegressionTooFew;

  // This value survives when the switch finds no fit, as for level and curvature without slope (1
  // + 4 = 5).
  int32_t status = kEsmRegressionNoRequest;
  // Tested before the request code is used, so the deviation path replaces whichever fit the code
  // would have chosen.
  if (seasonal != nullptr && seasonLength >= n) {
    status = deviationPath(y, mask, n, level, slope, curvature, seasonal);
  } else {
    // A bit is set only for a non-null output, so each routine called here can write its outputs
    // without checking them.
    switch (m) {
      case 1: {
        const EsmTrendSums s = esmTrendSums(y, mask, n);
        status = s.count == 0.0 ? kEsmRegressionTooFew : kEsmOk;
        if (status == kEsmOk) *level = s.y / s.count;
        break;
      }
      case 2:
        status = originSlopeFit(esmTrendSums(y, mask, n), slope);
        break;
      case 3:
        status = levelSlopeFit(esmTrendSums(y, mask, n), level, slope);
        break;
      case 6:
        status = esmSlopeCurvatureFit(y, mask, n, slope, curvature);
        break;
      case 7:
        status = esmQuadraticTrendFit(y, mask, n, level, slope, curvature);
        break;
      case 8:
        status = esmSeasonMeans(pool, y, mask, n, seasonLength, seasonal);
        break;
      case 9:
        status = esmLevelSeasonFit(pool, y, mask, n, seasonLength, level, seasonal);
        break;
      case 10:
        status = esmSlopeSeasonFit(pool, y, mask, n, seasonLength, slope, seasonal);
        break;
      case 11:
        status = esmLevelSlopeSeasonFit(pool, y, mask, n, seasonLength, level, slope, seasonal);
        break;
      case 14:
        status =
            esmSlopeCurvatureSeasonFit(pool, y, mask, n, seasonLength, slope, curvature, seasonal);
        break;
      case 15:
        status =
            esmFullSeasonFit(pool, y, mask, n, seasonLength, level, slope, curvature, seasonal);
        break;
      default:  // a curvature without a slope has no fit
        break;
    }
  }
  // Only negative statuses are failures; a warning of 1 keeps its results. Resetting again covers
  // a fit that wrote some outputs before it failed.
  if (status < 0) {
    // The outputs keep the missing values they were given at entry.
    setMissing(level);
    setMissing(slope);
    setMissing(curvature);
    if (seasonal != nullptr) {
      for (int32_t j = 0; j < seasonLength; ++j) seasonal[j] = kRtMissing;
    }
    return status;
  }
  if (residuals != nullptr) {
    esmRegressionResiduals(y, mask, n, seasonLength, level, slope, curvature, seasonal, m,
                           residuals);
  }
  return status;
}

int32_t esmScreenValue(double value, double bound, int32_t* counter) {
  if (rtIsMissing(value)) return 1;
  // The negated comparison lets a NaN through as 0, since comparing it is false; a value equal to
  // the bound passes too.
  if (!(std::fabs(value) > bound)) return 0;
  if (counter != nullptr) ++*counter;
  return -1;
}

int32_t esmRegressionResiduals(const double* y, const uint8_t* mask, int64_t n,
                               int32_t seasonLength, const double* level, const double* slope,
                               const double* curvature, const double* seasonal, int32_t request,
                               double* residuals) {
  if (request < 1 || request > 15) return -99;
  const bool seasons = (request & kEsmTermSeasons) != 0;
  if (n < 1 || (seasons && (seasonLength < 1 || seasonal == nullptr))) return kEsmOk;
  // A term that was not requested counts as 0 even when its pointer is given, so it drops out of
  // the fitted value.
  auto part = [](int32_t bit, int32_t m, const double* value) {
    return (m & bit) != 0 && value != nullptr ? *value : 0.0;
  };
  const double a = part(kEsmTermLevel, request, level);
  const double b = part(kEsmTermSlope, request, slope);
  const double c = part(kEsmTermCurvature, request, curvature);
  for (int64_t k = 0; k < n; ++k) {
    // Must match the time index of the sums behind the coefficients, which starts at 1. With level
    // 1 and slope 2, element k = 2 has t = 3 and the fitted value 7.
    const double t = static_cast<double>(k) + 1.0;
    double fitted = a + b * t + c * t * t;
    if (seasons) {
      // With S = 4, element k = 5 takes term 1.
      const double term = seasonal[k % seasonLength];
      // A position without a term has no fitted value, and adding the missing code would corrupt
      // the residual.
      if (rtIsMissing(term)) {
        residuals[k] = y[k];
        continue;
      }
      fitted += term;
    }
    // Each element reads only its own y[k], so residuals may be the same array as y.
    residuals[k] = esmIsFlagged(mask, k) ? y[k] : y[k] - fitted;
  }
  return kEsmOk;
}
