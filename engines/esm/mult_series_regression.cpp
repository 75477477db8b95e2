// The multiplicative summary regression: a least-squares line per season position, the global
// level and slope as averages over the positions, and factors as each position's line at t = 1
// over the global line there, a factor that is not positive replaced by the first alternative
// estimate closer to 1, then all normalised to mean 1.
#include "engines/esm/mult_series_regression.h"

#include <algorithm>
#include <cmath>

#include "engines/esm/esm_conventions.h"
#include "engines/esm/esm_state.h"
#include "engines/esm/pool_doubles.h"
#include "engines/esm/regression_sums.h"
#include "engines/esm/series_regression.h"

namespace {

constexpr double kNearZeroMean = kRtSmallestNormalRounded;  // ratio path: a mean taken as 0

// Selects which global terms the divisor of the factors is built from. The three wrappers at the
// end of the file choose it, and kSlopeOnly also serves the case where neither term is wanted.
enum class Terms { kLevelSlope, kLevelOnly, kSlopeOnly };

// The ratio path of a season at least as long as the series: each usable value over the mean of
// the usable values (with a level), or y/t over the mean of those ratios (without).
int32_t ratioPath(const double* y, const uint8_t* mask, int64_t n, int32_t seasonLength,
                  double* level, double* slope, double* factors) {
  // The season is at least as long as the series here, so position j holds observation j and
  // nothing else. Without a level the model is a slope through the origin, hence y/t with t = k +
  // 1, which also keeps the divisor at 1 or more.
  double sum = 0.0, count = 0.0;
  for (int64_t k = 0; k < n; ++k) {
    if (esmIsFlagged(mask, k)) continue;
    sum += level != nullptr ? y[k] : y[k] / (static_cast<double>(k) + 1.0);
    count += 1.0;
  }
  if (count == 0.0) return kEsmRegressionTooFew;
  const double mean = sum / count;
  if (level != nullptr) {
    *level = mean;
    if (slope != nullptr) *slope = 0.0;
  } else if (slope != nullptr) {
    *slope = mean;
  }
  // A mean too close to 0 makes every factor missing, as do positions past the end of the series.
  // Values 2, 4, 6 with a season of 4 and a level give mean 4 and factors 0.5, 1, 1.5 and missing.
  const bool usableMean = std::fabs(mean) > kNearZeroMean;
  for (int32_t j = 0; j < seasonLength; ++j) {
    const int64_t k = j;
    if (!usableMean || k >= n || esmIsFlagged(mask, k)) {
      factors[j] = kRtMissing;
      continue;
    }
    const double value = level != nullptr ? y[k] : y[k] / (static_cast<double>(k) + 1.0);
    factors[j] = value / mean;
  }
  return kEsmOk;
}

// The replacement for factors that stay below EPS after the alternatives: the largest factor,
// at most 1 (1 when even that is not positive).
double commonReplacement(const double* factors, const double* count, int32_t seasonLength) {
  // Starting far below zero lets negative factors compete, so the caller can tell nothing apart
  // but a usable maximum or 1. Factors 1.4 and -0.2 give 1 through the cap; 0.6 and -0.2 give 0.6.
  double largest = -kEsmHuge;
  for (int32_t j = 0; j < seasonLength; ++j) {
    if (count[j] > 0.0) largest = std::max(largest, factors[j]);
  }
  const double capped = std::min(largest, 1.0);
  return capped >= kEsmEps ? capped : 1.0;
}

// Expects non-null y and factors and a season length of at least 1; only esmMultSeriesRegression
// checks these. Level and slope are stored before the factors are cleaned and normalised, and keep
// those values.
int32_t lineFactorsFit(HostPool* pool, const double* y, const uint8_t* mask, int64_t n,
                       int32_t seasonLength, Terms terms, double* level, double* slope,
                       double* factors) {
  // One block is cut into seven arrays of seasonLength doubles: five for the position sums, two
  // for the line coefficients. Adding an array means raising the 7 as well.
  EsmPoolDoubles block(pool, 7 * static_cast<int64_t>(seasonLength));
  if (block.data() == nullptr) return kEsmRegressionNoMemory;
  double* base = block.data();
  const EsmPositionSums p{base, base + seasonLength, base + 2 * seasonLength,
                          base + 3 * seasonLength, base + 4 * seasonLength};
  double* a = base + 5 * seasonLength;  // the position lines a_j + b_j t
  double* b = base + 6 * seasonLength;
  const bool someEmpty = esmPositionSums(y, mask, n, seasonLength, p);
  double nonEmpty = 0.0, singles = 0.0, usable = 0.0;
  for (int32_t j = 0; j < seasonLength; ++j) {
    usable += p.count[j];
    if (p.count[j] > 0.0) nonEmpty += 1.0;
    if (p.count[j] == 1.0) singles += 1.0;
  }
  // Past this point at least one position is non-empty, so the divisions by nonEmpty below cannot
  // be by zero.
  if (usable == 0.0) return kEsmRegressionTooFew;
  const bool wantLevel = terms != Terms::kSlopeOnly;
  // A null slope switches the slope off in the arithmetic too, whereas a null level only
  // suppresses the store: the global level still enters the divisor.
  const bool wantSlope = terms != Terms::kLevelOnly && slope != nullptr;

  // Leaving here also guarantees that some position has two or more values, which the slope
  // average below relies on for a nonzero divisor.
  if (singles == nonEmpty) {  // exact fit: every position holds at most one value
    double sum = 0.0;
    for (int32_t j = 0; j < seasonLength; ++j) {
      factors[j] = p.count[j] > 0.0 ? p.y[j] : kRtMissing;
      if (p.count[j] > 0.0) sum += p.y[j];
    }
    const double mean = sum / nonEmpty;
    if (wantSlope) *slope = 0.0;
    if (wantLevel && level != nullptr) {
      *level = mean;
      for (int32_t j = 0; j < seasonLength; ++j) {
        if (p.count[j] > 0.0) factors[j] = std::fabs(mean) > kEsmTiny ? factors[j] / mean : 1.0;
      }
    }
    return kEsmRegressionWarning;
  }

  double sumA = 0.0, sumB = 0.0, sumMeans = 0.0;
  for (int32_t j = 0; j < seasonLength; ++j) {
    const double c = p.count[j];
    if (c == 0.0) continue;
    const double mean = p.y[j] / c;
    if (c == 1.0) {
      a[j] = mean;
      b[j] = 0.0;
    } else {
      // Least squares from sums. For a season of 2 and the series 1, 6, 3, 10, position 0 has t =
      // 1, 3: c = 2, sum of t 4, of squares 10, of t*y 10, mean 2. The spread is 20 - 16 = 4, so b
      // = 2 * (10 - 8) / 4 = 1 and a = (40 - 40) / 4 = 0. Position 1 gives a = 2, b = 2.
      const double spread = c * p.t2[j] - p.t1[j] * p.t1[j];
      b[j] = c * (p.ty[j] - p.t1[j] * mean) / spread;
      a[j] = (c * mean * p.t2[j] - p.ty[j] * p.t1[j]) / spread;
    }
    sumA += a[j];
    sumB += b[j];
    sumMeans += mean;
  }
  // Single-value positions added a slope of 0 that says nothing about the trend, so they are left
  // out of the count.
  const double globalSlope = wantSlope ? sumB / (nonEmpty - singles) : 0.0;
  double globalLevel = 0.0;
  if (terms == Terms::kLevelSlope) globalLevel = sumA / nonEmpty;
  if (terms == Terms::kLevelOnly) globalLevel = sumMeans / nonEmpty;
  if (wantLevel && level != nullptr) *level = globalLevel;
  if (wantSlope) *slope = globalSlope;

  // The global line at t = 1. In the example above, level 1 and slope 1.5 give 2.5, and the
  // factors are 1 / 2.5 = 0.4 and 4 / 2.5 = 1.6. When it is near 0 every position gets 1, even an
  // empty one.
  const double divisor = globalLevel + globalSlope;
  const bool usableDivisor = std::fabs(divisor) > kEsmTiny;
  for (int32_t j = 0; j < seasonLength; ++j) {
    if (!usableDivisor) {
      factors[j] = 1.0;
    } else {
      factors[j] = p.count[j] > 0.0 ? (a[j] + b[j]) / divisor : kRtMissing;
    }
  }

  // Factors below EPS: try the alternatives in turn, each only when strictly closer to 1.
  const bool levelUsable = std::fabs(globalLevel) > kEsmTiny;
  const bool slopeUsable = std::fabs(globalSlope) > kEsmTiny;
  bool replace = false;
  for (int32_t j = 0; j < seasonLength; ++j) {
    if (p.count[j] == 0.0 || !(factors[j] < kEsmEps)) continue;
    double& f = factors[j];
    auto consider = [&f](double alternative) {
      // Once f reaches EPS later alternatives are ignored, so their order matters. An alternative
      // still below EPS may be taken as a step: -0.5 can become -0.1 and then 0.7, after which 0.9
      // is not considered.
      if (f < kEsmEps && std::fabs(1.0 - alternative) < std::fabs(1.0 - f)) f = alternative;
    };
    const double mean = p.y[j] / p.count[j];
    if (levelUsable) consider((wantSlope ? a[j] : mean) / globalLevel);
    if (slopeUsable) consider(b[j] / globalSlope);
    if (slopeUsable && levelUsable) {
      // The global line summed over the position's own periods; the alternative is the sum of its
      // values over that. A denominator near 0 yields a huge candidate that loses on distance from
      // 1.
      const double denominator = globalSlope * p.t1[j] + p.count[j] * globalLevel;
      consider(std::fabs(denominator) > kEsmTiny ? p.count[j] * mean / denominator : kEsmHuge);
    }
    if (f < kEsmEps) replace = true;
  }
  if (replace) {
    // Computed once before the loop, so that replaced factors do not influence the replacement.
    const double common = commonReplacement(factors, p.count, seasonLength);
    for (int32_t j = 0; j < seasonLength; ++j) {
      if (p.count[j] > 0.0 && factors[j] < kEsmEps) factors[j] = common;
    }
  }

  double sum = 0.0;
  for (int32_t j = 0; j < seasonLength; ++j) {
    if (p.count[j] > 0.0) sum += factors[j];
  }
  // Averages over non-empty positions only; empty ones stay out of both the sum and the division.
  const double mean = sum / nonEmpty;
  if (std::fabs(mean) > kEsmCentreTolerance) {
    for (int32_t j = 0; j < seasonLength; ++j) {
      if (p.count[j] > 0.0) factors[j] /= mean;
    }
  }
  return someEmpty ? kEsmRegressionWarning : kEsmOk;
}

// Residuals of the fitted factors (and level and slope).
void multResiduals(const double* y, const uint8_t* mask, int64_t n, int32_t seasonLength,
                   const double* level, const double* slope, const double* factors,
                   double* residuals) {
  if (level == nullptr && slope == nullptr) return;
  for (int64_t k = 0; k < n; ++k) {
    const double f = factors[k % seasonLength];
    // A position without a factor has no fitted value, so its observations pass through unchanged.
    if (rtIsMissing(f)) {
      residuals[k] = y[k];
      continue;
    }
    const double t = static_cast<double>(k) + 1.0;
    if (esmIsFlagged(mask, k)) {
      residuals[k] = level != nullptr && slope != nullptr ? kRtMissing : y[k];
      continue;
    }
    // The fit is f * (level + slope * t), with an absent term counting as 0. With f = 0.4, level
    // 1, slope 1.5 and t = 3 it is 2.2, so a value of 3 leaves 0.8.
    double fitted = 0.0;
    if (level != nullptr) fitted += f * *level;
    if (slope != nullptr) fitted += t * *slope * f;
    residuals[k] = y[k] - fitted;
  }
}

}  // namespace

int32_t esmMultLevelSlopeFactors(HostPool* pool, const double* y, const uint8_t* mask, int64_t n,
                                 int32_t seasonLength, double* level, double* slope,
                                 double* factors) {
  return lineFactorsFit(pool, y, mask, n, seasonLength, Terms::kLevelSlope, level, slope, factors);
}

int32_t esmMultLevelFactors(HostPool* pool, const double* y, const uint8_t* mask, int64_t n,
                            int32_t seasonLength, double* level, double* factors) {
  return lineFactorsFit(pool, y, mask, n, seasonLength, Terms::kLevelOnly, level, nullptr, factors);
}

// With slope null as well, both global terms are 0 and, outside the exact fit, the near-zero
// divisor sets the factors to 1.
int32_t esmMultSlopeFactors(HostPool* pool, const double* y, const uint8_t* mask, int64_t n,
                            int32_t seasonLength, double* slope, double* factors) {
  return lineFactorsFit(pool, y, mask, n, seasonLength, Terms::kSlopeOnly, nullptr, slope, factors);
}

int32_t esmMultSeriesRegression(HostPool* pool, const double* y, const uint8_t* mask, int64_t n,
                                int32_t seasonLength, double* level, double* slope, double* factors,
                                double* residuals) {
  // A season length below 1 has no positions to divide the series into.
  if (y == nullptr || factors == nullptr || seasonLength < 1 || n < 1) {
    return kEsmRegressionTooFew;
  }
  if (n == 1) {
    if (level != nullptr) {
      *level = y[0];
      if (slope != nullptr) *slope = 0.0;
      for (int32_t j = 0; j < seasonLength; ++j) factors[j] = 1.0;
    } else if (slope != nullptr) {
      *slope = y[0];
    }
    return kEsmOk;
  }
  // Must precede the line fits: no position could hold two values, so there would be no line to
  // fit. Residuals are left untouched on this path.
  if (seasonLength >= n) return ratioPath(y, mask, n, seasonLength, level, slope, factors);
  int32_t status = 0;
  if (level != nullptr && slope != nullptr) {
    status = esmMultLevelSlopeFactors(pool, y, mask, n, seasonLength, level, slope, factors);
  } else if (level != nullptr) {
    status = esmMultLevelFactors(pool, y, mask, n, seasonLength, level, factors);
  } else {
    status = esmMultSlopeFactors(pool, y, mask, n, seasonLength, slope, factors);
  }
  // The warning status 1 still comes with fitted outputs, so residuals follow; after a negative
  // status the level, slope and factors may never have been set.
  if (residuals != nullptr && status >= 0) {
    multResiduals(y, mask, n, seasonLength, level, slope, factors, residuals);
  }
  return status;
}
