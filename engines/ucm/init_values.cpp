// Start values by moment rules. Gaps are filled by a level that follows the observed values
// with a gain of 0.9; the trend is removed by least squares on a constant and time (or the mean
// without a slope), the regression effects by least squares on the inputs through a
// pseudo-inverse, so a rank-deficient design still gives residuals. Cycle frequencies come from
// the largest ordinates of the periodogram of the residuals' last N values, kept at least four
// Fourier indexes apart.
#include "engines/ucm/init_values.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engines/ucm/component_ops.h"
#include "engines/ucm/dep_lag_start.h"
#include "engines/ucm/lag_filter.h"
#include "engines/ucm/least_squares.h"
#include "engines/ucm/pattern_columns.h"
#include "engines/ucm/state_space_build.h"
#include "engines/ucm/ucm_status.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "runtime/rounding_level.h"
#include "statespace/dense_algebra.h"
#include "statespace/fft.h"
#include "statespace/pool_slices.h"

using ssn_detail::allocateZeroed;

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// The floors of the start variances in a series of ordinary size (times the unit of its
// variances, ucmVarianceUnit, in a series outside the ordinary band).
constexpr double kVarianceFloor = 1e-6;
// The band of the mean square of a series' first differences in which the filter's tolerances
// and the floors of the start variances stand as they are (in ordinary units, where every
// result is what it has been). Below it an absolute tolerance of 1e-12 stops being negligible
// beside the series' one-step variation (its prediction error variances would count as zero
// and its observations as uninformative); above it the diffuse rows of the filter, which carry
// no unit, are weighed against prediction error variances many orders larger. Outside the band
// the unit of the data's variances is the mean square over the band's nearer edge, so that the
// tolerances are the same share of the series' variation in every unit of such data.
constexpr double kSmallestUnitMeanSquare = 1e-4;
constexpr double kLargestUnitMeanSquare = 1e14;
constexpr double kSmallestSeasonalVariance = kRtSqrtHalfEpsilonRounded;
constexpr double kSmallestPeriod = 2.001;
constexpr double kSameFrequency = kRtHalfEpsilonRounded;

bool missing(double v) { return rtIsMissing(v); }

void fillIfMissing(double* value, double start) {
  if (missing(*value)) *value = start;
}

// (sum r^2 - (sum r)^2 / c) / c over the c non-missing values; false when c < 2.
bool varianceOf(const double* r, int32_t n, int32_t stride, double* out) {
  double sum = 0.0;
  double squares = 0.0;
  int32_t c = 0;
  for (int32_t t = 0; t < n; ++t) {
    const double v = r[int64_t{t} * stride];
    if (missing(v)) continue;
    sum += v;
    squares += v * v;
    ++c;
  }
  if (c < 2) return false;
  *out = (squares - sum * sum / c) / c;
  return true;
}

// True when the observed values of y vary no more than their rounding (or fewer than two are
// observed). The variance is taken about the mean in two passes: the one-pass form above loses
// the digits of a series of large values and can leave ε·max y² where the variation is nil.
bool roundingOnly(const double* y, int32_t n) {
  double sum = 0.0;
  int32_t c = 0;
  for (int32_t t = 0; t < n; ++t) {
    if (missing(y[t])) continue;
    sum += y[t];
    ++c;
  }
  if (c < 2) return true;
  const double mean = sum / c;
  double squares = 0.0;
  for (int32_t t = 0; t < n; ++t) {
    if (missing(y[t])) continue;
    squares += (y[t] - mean) * (y[t] - mean);
  }
  return rtVarianceIsRounding(squares / c, rtLargestMagnitude(y, n));
}

// Replaces x by its residuals from the least-squares fit on the n by p design D. `work` holds
// p (2p + 3) doubles.
int32_t regressOut(double* x, const double* D, int32_t n, int32_t p, double* work) {
  if (p <= 0) return 0;
  double* beta = work + int64_t{p} * (2 * p + 2);
  if (int32_t status = ucmLeastSquares(D, x, n, p, beta, work); status != 0) return status;
  for (int32_t t = 0; t < n; ++t) {
    double fit = 0.0;
    for (int32_t j = 0; j < p; ++j) fit += D[int64_t{t} * p + j] * beta[j];
    x[t] -= fit;
  }
  return 0;
}

// Gaps filled by a level that moves 0.9 of the way towards each observed value.
void fillGaps(const double* y, int32_t n, double* x) {
  int32_t gaps = 0;
  for (int32_t t = 0; t < n; ++t) gaps += missing(y[t]) ? 1 : 0;
  if (gaps == 0) {
    std::copy(y, y + n, x);
    return;
  }
  double sum = 0.0;
  int32_t count = 0;
  for (int32_t t = 0; t < std::min(n, gaps + 2); ++t) {
    if (missing(y[t])) continue;
    sum += y[t];
    ++count;
  }
  double level = count > 0 ? sum / count : 0.0;
  double deviation = 0.0;
  bool deviationKnown = true;
  for (int32_t t = 0; t < n; ++t) {
    if (deviationKnown) level += 0.9 * deviation;
    if (missing(y[t])) {
      x[t] = level;
      deviationKnown = false;
    } else {
      x[t] = y[t];
      deviation = y[t] - level;
      deviationKnown = true;
    }
  }
}

// 1 when the series lies, at every observed value, in the span of the columns of the model's
// diffuse elements that the level, the slope, the seasons, the block seasons, an undamped cycle
// and the regressors give (the pattern columns, the regression inputs) to within rounding; 0
// when not, -1 without memory. The GLS residual is then 0 for every choice of the variances,
// and the likelihood has no maximum: as the variances go to 0 together the log determinant of
// the residual covariance falls without bound while the quadratic form stays 0 (the line
// 10 + 2t of 40 values with an irregular, level and slope: log L 19.5 at variances 1e-2, 431.9
// at 1e-14). With dependent lags of degree L the model explains y_t - sum phi_l y_(t-l) from
// t = L on: with kept coefficients that filtered series is checked (`filtered`), with
// estimated ones the lagged values y_(t-l) of the factor `lags` join the columns (at their
// least-squares values, the other factors' coefficients 0, the rest lies on the patterns:
// y_t = 19 - 0.9 y_(t-1) with a level and an irregular). The least squares are over the
// observed values only, on the columns jointly; the mean square of the residuals (not their
// variance) is compared, so that a constant residual of a model without a level counts as
// variation.
int32_t fitsExactlyWith(const uv_ucm& u, const UcmSpan& span, const UcmRegressionDesign& design,
                        HostPool* pool, const UvFilter* lags, bool filtered) {
  const int32_t n = span.n;
  const int32_t lagColumns = lags != nullptr ? lags->termCount : 0;
  const int32_t patterns = ucmPatternColumnCount(u);
  const int32_t k = design.fixedColumns + design.randomColumns;
  const int32_t p = patterns + k + lagColumns;
  const int32_t first = u.deplagsPresent ? std::max(u.Deplags.maxdegree, 0) : 0;
  if (p == 0) return 0;
  // The series the components explain.
  double* z = allocateZeroed<double>(pool, n);
  if (z == nullptr) return -1;
  std::copy(span.y, span.y + n, z);
  if (filtered &&
      ucmLagFilterSeries(0.0, z, n, u.Deplags.nfactor, u.Deplags.filt, 0, nullptr, 0, 1.0, z) != 0)
    return 0;
  auto usable = [&](int32_t t) {
    if (t < first || missing(z[t]) || std::isnan(z[t])) return false;
    for (int32_t j = 0; j < lagColumns; ++j) {
      const int32_t s = t - lags->lags[j];
      if (s < 0 || missing(span.y[s])) return false;
    }
    return true;
  };
  int32_t c = 0;
  for (int32_t t = 0; t < n; ++t) c += usable(t) ? 1 : 0;
  if (c <= p) return 0;
  double* x = allocateZeroed<double>(pool, c);
  double* D = allocateZeroed<double>(pool, int64_t{c} * p);
  double* work = allocateZeroed<double>(pool, int64_t{p} * (2 * p + 3));
  if (x == nullptr || D == nullptr || work == nullptr) return -1;
  int32_t row = 0;
  for (int32_t t = 0; t < n; ++t) {
    if (!usable(t)) continue;
    x[row] = z[t];
    double* d = D + int64_t{row} * p;
    ucmPatternColumns(u, t, n, d);
    for (int32_t j = 0; j < design.fixedColumns; ++j)
      d[patterns + j] = design.fixedDesign[int64_t{t} * design.fixedColumns + j];
    for (int32_t j = 0; j < design.randomColumns; ++j)
      d[patterns + design.fixedColumns + j] =
          design.randomDesign[int64_t{t} * design.randomColumns + j];
    for (int32_t j = 0; j < lagColumns; ++j) d[patterns + k + j] = span.y[t - lags->lags[j]];
    ++row;
  }
  if (regressOut(x, D, c, p, work) != 0) return 0;
  double squares = 0.0;
  for (int32_t i = 0; i < c; ++i) squares += x[i] * x[i];
  return rtVarianceIsRounding(squares / c, rtLargestMagnitude(span.y, n)) ? 1 : 0;
}

// The exact-fit check of the model (fitsExactlyWith): with estimated dependent lags, of each
// factor with the others' coefficients 0, a sufficient condition for the product (whose
// coefficients are not linear, so that no one least-squares fit decides it).
int32_t fitsExactly(const uv_ucm& u, const UcmSpan& span, const UcmRegressionDesign& design,
                    HostPool* pool) {
  if (!u.deplagsPresent) return fitsExactlyWith(u, span, design, pool, nullptr, false);
  if (u.Deplags.noest != 0) return fitsExactlyWith(u, span, design, pool, nullptr, true);
  for (int32_t f = 0; f < u.Deplags.nfactor; ++f)
    if (int32_t st = fitsExactlyWith(u, span, design, pool, &u.Deplags.filt[f], false); st != 0)
      return st;
  return 0;
}

// Fourier sums a_j, b_j (j = 0..N/2) of the N values, by the real FFT or directly.
void fourierSums(const double* r, int32_t N, double* a, double* b, double* work) {
  double* data = work;
  double* scratch = work + N;
  std::copy(r, r + N, data);
  const int32_t half = N / 2;
  if (ssnFftReal(data, scratch, N, 1) == kSsnFftOk) {
    for (int32_t j = 0; j <= half; ++j) {
      a[j] = data[j];
      b[j] = j >= 1 && j < N - half ? data[half + j] : 0.0;
    }
    return;
  }
  for (int32_t j = 0; j <= half; ++j) {
    double c = 0.0;
    double s = 0.0;
    for (int32_t t = 0; t < N; ++t) {
      const double angle = kTwoPi * j * t / N;
      c += r[t] * std::cos(angle);
      s += r[t] * std::sin(angle);
    }
    a[j] = c;
    b[j] = s;
  }
}

}  // namespace

int32_t ucmPeriodogramLength(int32_t n) {
  int exponent = 0;
  std::frexp(static_cast<double>(n), &exponent);
  if (exponent < 9) return n % 2 == 0 ? n : n - 1;
  if (exponent < 12) return 1 << (exponent - 1);
  return 1 << (exponent - 3);
}

int32_t ucmPeriodogramFrequencies(const double* r, int32_t n, double* frequencies, int32_t count,
                                  double* work, int32_t* order) {
  const int32_t N = ucmPeriodogramLength(n);
  const int32_t half = N / 2;
  if (half < 2) return kUcmNoCycleFrequency;
  double* a = work;
  double* b = a + half + 1;
  double* I = b + half + 1;
  fourierSums(r + (n - N), N, a, b, I);
  for (int32_t j = 0; j <= half; ++j) I[j] = (a[j] * a[j] + b[j] * b[j]) / half;
  // Ordinates 1..N/2-1 by increasing I (Shell sort; equal values keep their order).
  const int32_t m = half - 1;
  for (int32_t i = 0; i < m; ++i) order[i] = i + 1;
  for (int32_t gap = m / 2; gap > 0; gap /= 2) {
    for (int32_t i = gap; i < m; ++i) {
      const int32_t value = order[i];
      int32_t j = i;
      for (; j >= gap && I[order[j - gap]] > I[value]; j -= gap) order[j] = order[j - gap];
      order[j] = value;
    }
  }
  int32_t missingCount = 0;
  for (int32_t c = 0; c < count; ++c) missingCount += missing(frequencies[c]) ? 1 : 0;
  const int32_t peak = order[m - 1];
  if (N / static_cast<double>(peak) <= N / 2.1) {
    int32_t previous = -100;
    int32_t next = m - 1;
    for (int32_t c = 0; c < count; ++c) {
      if (!missing(frequencies[c])) continue;
      while (next >= 0 && previous >= 0 && std::abs(order[next] - previous) <= 3) --next;
      if (next < 0) break;
      previous = order[next--];
      frequencies[c] = kTwoPi * previous / N;
    }
  } else {
    int32_t c = 0;
    for (int32_t i = 0; i < count; ++i) {
      if (!missing(frequencies[i])) continue;
      const double period = std::max((c + 1.0) * N / (missingCount + 2.0), kSmallestPeriod);
      frequencies[i] = kTwoPi / period;
      ++c;
    }
  }
  if (count > 0 && missing(frequencies[0])) return kUcmNoCycleFrequency;
  for (int32_t i = 0; i < count; ++i) {
    if (missing(frequencies[i])) return kUcmNoCycleFrequency;
    for (int32_t j = 0; j < i; ++j)
      if (std::fabs(frequencies[i] - frequencies[j]) <= kSameFrequency) return kUcmNoCycleFrequency;
  }
  return 0;
}

// The size of the fitted series, in the units of its variances: the mean square of the
// differences of successive usable values, else (a constant step) the mean square of the values,
// else 1.
double ucmSeriesSize(const UcmSpan& span) {
  double differences = 0.0;
  double values = 0.0;
  int32_t differenceCount = 0;
  int32_t valueCount = 0;
  double previous = kRtMissing;
  for (int32_t t = 0; t < span.n; ++t) {
    const double v = span.y[t];
    if (rtIsMissing(v) || !std::isfinite(v)) continue;
    if (!rtIsMissing(previous)) {
      differences += (v - previous) * (v - previous);
      ++differenceCount;
    }
    values += v * v;
    ++valueCount;
    previous = v;
  }
  const double size = differenceCount > 0 && differences > 0.0 ? differences / differenceCount
                      : valueCount > 0 && values > 0.0         ? values / valueCount
                                                               : 1.0;
  return std::isfinite(size) && size > 0.0 ? size : 1.0;
}

double ucmVarianceUnit(const double* y, int32_t n) {
  double squares = 0.0;
  int32_t c = 0;
  for (int32_t t = 1; t < n; ++t) {
    if (rtIsMissing(y[t]) || rtIsMissing(y[t - 1])) continue;
    const double d = y[t] - y[t - 1];
    squares += d * d;
    ++c;
  }
  const double meanSquare = c > 0 ? squares / c : 0.0;
  if (!std::isfinite(meanSquare) || !(meanSquare > 0.0)) return 1.0;
  if (meanSquare < kSmallestUnitMeanSquare) return meanSquare / kSmallestUnitMeanSquare;
  if (meanSquare > kLargestUnitMeanSquare) return meanSquare / kLargestUnitMeanSquare;
  return 1.0;
}

int32_t ucmInitValues(uv_ucm& u, const UcmSpan& span, const UcmRegressionDesign& design,
                      void* /*optimizer*/, HostPool* pool, UcmExactFitCheck exactFit) {
  int32_t n = span.n;
  const bool seasonal = u.nseason + u.ntrseason + u.nbseason + u.ncycle > 0;
  if (seasonal && n < 4) return kUcmTooFewObservations;
  const int32_t k = design.fixedColumns + design.randomColumns;
  double* x = allocateZeroed<double>(pool, 4 * int64_t{std::max(n, 1)} + 16);
  double* D = allocateZeroed<double>(pool, int64_t{std::max(n, 1)} * std::max(k, 2));
  double* work = allocateZeroed<double>(
      pool, int64_t{std::max(k, 2)} * (2 * std::max(k, 2) + 3) + 3 * int64_t{std::max(n, 1)} + 8);
  int32_t* order = allocateZeroed<int32_t>(pool, int64_t{std::max(n, 1)} + 4);
  if (x == nullptr || D == nullptr || work == nullptr || order == nullptr) return kUcmNoMemory;

  if (n < 2 || roundingOnly(span.y, n)) return kUcmUnusableSeries;
  const double unit = ucmVarianceUnit(span.y, n);
  fillGaps(span.y, n, x);

  if (u.levelPresent && u.slopePresent) {
    for (int32_t t = 0; t < n; ++t) {
      D[2 * int64_t{t}] = 1.0;
      D[2 * int64_t{t} + 1] = t;
    }
    if (int32_t st = regressOut(x, D, n, 2, work); st != 0) return st;
  } else if (u.levelPresent) {
    double mean = 0.0;
    for (int32_t t = 0; t < n; ++t) mean += x[t] / n;
    for (int32_t t = 0; t < n; ++t) x[t] -= mean;
  }
  // The regression inputs of the fit span, fixed columns then random ones.
  for (int32_t t = 0; t < n && k > 0; ++t) {
    for (int32_t j = 0; j < design.fixedColumns; ++j)
      D[int64_t{t} * k + j] = design.fixedDesign[int64_t{t} * design.fixedColumns + j];
    for (int32_t j = 0; j < design.randomColumns; ++j)
      D[int64_t{t} * k + design.fixedColumns + j] =
          design.randomDesign[int64_t{t} * design.randomColumns + j];
  }
  double* r = x;
  if (u.deplagsPresent) {
    const int32_t L = u.Deplags.maxdegree;
    if (n < L + 2) return kUcmTooFewObservations;
    if (u.estimation.depLagStart) {
      // The coefficients (and the inputs' effects) by least squares; the series comes back
      // filtered and regression-adjusted.
      const int32_t st = ucmDepLagStartValues(u.Deplags, x, k > 0 ? D : nullptr, k, n, x, pool);
      if (st == kUcmNoMemory) return st;
      if (st != 0) return kUcmDepLagStartFailed;
    } else {
      for (int32_t f = 0; f < u.Deplags.nfactor; ++f) {
        UvFilter& filter = u.Deplags.filt[f];
        for (int32_t j = 0; j < filter.termCount; ++j) fillIfMissing(&filter.coefficients[j], 0.0);
      }
      if (int32_t st = ucmLagFilterSeries(0.0, x, n, u.Deplags.nfactor, u.Deplags.filt, 0, nullptr,
                                          0, 1.0, x);
          st != 0)
        return st;
      if (k > 0) {
        if (int32_t st = regressOut(x, D, n, k, work); st != 0) return st;
      }
    }
    r = x + L;
    n -= L;
  } else if (k > 0) {
    if (int32_t st = regressOut(x, D, n, k, work); st != 0) return st;
  }
  // A variance kept at a nonzero value keeps the residual covariance away from 0, and with it
  // the likelihood of an exact fit bounded (unless the scale profiled out scales it too).
  const bool keptVariance =
      ucmKeepsNonzeroVariance(u) && !(u.estimation.noProfile != 0 && u.PROFILE != 0);
  if (exactFit == UcmExactFitCheck::kMake && !keptVariance &&
      (u.deplagsPresent || u.levelPresent || k > 0 || seasonal)) {
    const int32_t st = fitsExactly(u, span, design, pool);
    if (st < 0) return kUcmNoMemory;
    if (st == 1) return kUcmUnusableSeries;
  }

  double V = 0.0;
  if (!varianceOf(r, n, 1, &V)) return kUcmUnusableSeries;
  const double startFloor = kVarianceFloor * unit;
  const double irregularStart = std::max(0.8 * V, startFloor);
  const double walkStart = std::max(0.3 * V, startFloor);
  if (u.irregPresent) fillIfMissing(&u.Irregular.variance, irregularStart);
  if (u.levelPresent) fillIfMissing(&u.Level.variance, walkStart);
  if (u.levelPresent && u.slopePresent) fillIfMissing(&u.Slope.variance, walkStart);

  auto seasonalStart = [&](int32_t s) {
    double Z = 1.0;
    if (s + 2 < n) {
      double* d = work;
      for (int32_t t = 0; t + s < n; ++t) d[t] = r[t + s] - r[t];
      if (!varianceOf(d, n - s, 1, &Z)) return -1.0;
    }
    return std::max(0.5 * std::max(Z, kSmallestSeasonalVariance * unit), startFloor);
  };
  for (int32_t i = 0; i < u.nseason; ++i) {
    if (!missing(u.Season[i].variance)) continue;
    const double start = seasonalStart(u.Season[i].slength);
    if (start < 0.0) return kUcmUnusableSeries;
    u.Season[i].variance = start;
  }
  for (int32_t i = 0; i < u.ntrseason; ++i) {
    if (!missing(u.TrSeason[i].variance)) continue;
    const double start = seasonalStart(u.TrSeason[i].slength);
    if (start < 0.0) return kUcmUnusableSeries;
    u.TrSeason[i].variance = start;
  }
  if (u.ncycle > 0) {
    bool anyMissing = false;
    for (int32_t i = 0; i < u.ncycle; ++i) anyMissing = anyMissing || missing(u.Cycle[i].lambda);
    if (anyMissing) {
      double* frequencies = allocateZeroed<double>(pool, u.ncycle);
      if (frequencies == nullptr) return kUcmNoMemory;
      for (int32_t i = 0; i < u.ncycle; ++i) frequencies[i] = u.Cycle[i].lambda;
      if (int32_t st = ucmPeriodogramFrequencies(r, n, frequencies, u.ncycle, work, order); st != 0)
        return st;
      for (int32_t i = 0; i < u.ncycle; ++i) u.Cycle[i].lambda = frequencies[i];
    }
    for (int32_t i = 0; i < u.ncycle; ++i) {
      fillIfMissing(&u.Cycle[i].rho, 0.9);
      fillIfMissing(&u.Cycle[i].variance, std::max(0.5 * V, startFloor));
    }
  }
  if (u.autoregPresent) {
    fillIfMissing(&u.Autoreg.rho, 0.5);
    fillIfMissing(&u.Autoreg.variance, std::max(0.5 * V, startFloor));
  }
  for (int32_t i = 0; i < u.nbseason; ++i)
    fillIfMissing(&u.BlockSeason[i].variance, std::max(0.1 * V, startFloor));
  return 0;
}
