// The seasonality test. The non-seasonal model is an autoregression around the mean; the
// seasonal one takes season means estimated by generalised least squares under AR(1) errors
// (the normal equations DᵀTD b = DᵀTy, T the AR(1) precision matrix up to scale, D the season
// indicators) and an AR(1) of what they leave. The F statistic tests that consecutive season
// means are all equal: Q = (Cb)ᵀ(C G⁻¹ Cᵀ)⁻¹(Cb) over the residual mean square.
#include "engines/esm/seasonality_test.h"

#include <cfloat>
#include <cmath>
#include <initializer_list>

#include "engines/esm/esm_conventions.h"
#include "engines/esm/pool_doubles.h"
#include "engines/esm/seasonality_support.h"
#include "interval/ar_scaling.h"
#include "interval/probability.h"

namespace {

constexpr int32_t kLongSeason = 52;  // seasons this long use no autoregression
constexpr double kPValueNone = 0.9999999;
constexpr double kPValueCertain = 1e-7;

double criterion(double penalty, int32_t count, double variance) {
  return variance <= 0.0 ? -DBL_MAX : penalty + count * std::log(variance);
}

int32_t validate(int32_t n, const int32_t* lags, int32_t lagCount, int32_t order, int32_t p,
                 int32_t s) {
  if (n < 6) return kEsmSeasTestTooFew;
  int64_t lagSum = 0;
  for (int32_t i = 0; i < lagCount; ++i) {
    if (lags == nullptr || lags[i] < 1) return kEsmSeasTestBadLags;
    lagSum += lags[i];
  }
  if (lagCount < 0 || lagSum > n - 6) return kEsmSeasTestBadLags;
  if (order < 0 || lagSum + s + p > n - 7) return kEsmSeasTestBadOrder;
  if (s < 0 || lagSum + s > n - 6) return kEsmSeasTestBadSeason;
  return 0;
}

// The work memory of one test, carved from one pool block.
struct SeasTestWork {
  double* series;      // n: the differenced series
  double* second;      // n: series less season values
  double* acf;         // p + 1
  double* polynomial;  // 3p + 1: coefficients, then the scaling's scratch
  double* means;       // s
  double* estimates;   // s
  double* gls;         // esmSeasonGlsWorkDoubles(s)
};

int64_t carve(double* base, int32_t n, int32_t p, int32_t s, SeasTestWork* w) {
  int64_t used = 0;
  auto take = [&](double*& slot, int64_t count) {
    slot = base != nullptr ? base + used : nullptr;
    used += count;
  };
  take(w->series, n);
  take(w->second, n);
  take(w->acf, p + 1);
  take(w->polynomial, 3 * static_cast<int64_t>(p) + 1);
  take(w->means, s);
  take(w->estimates, s);
  take(w->gls, esmSeasonGlsWorkDoubles(s));
  return used;
}

// Lag-d differences in place; returns the new length and counts the missing differences.
int32_t difference(double* x, int32_t m, int32_t d, int32_t* missing) {
  for (int32_t t = 0; t + d < m; ++t) {
    if (rtIsMissing(x[t]) || rtIsMissing(x[t + d])) {
      x[t] = kRtMissing;
      ++*missing;
    } else {
      x[t] = x[t + d] - x[t];
    }
  }
  return m - d;
}

double presentMean(const double* x, int32_t m) {
  double sum = 0.0, count = 0.0;
  for (int32_t t = 0; t < m; ++t) {
    if (rtIsMissing(x[t])) continue;
    sum += x[t];
    count += 1.0;
  }
  return sum / count;
}

int32_t runTest(const double* y, int32_t n, const int32_t* lags, int32_t lagCount, int32_t p,
                int32_t s, double eps, double significance, const SeasTestWork& w,
                EsmSeasonalityResult* result) {
  for (int32_t t = 0; t < n; ++t) w.series[t] = y[t];
  int32_t m = n, differenced = 0;
  for (int32_t i = 0; i < lagCount; ++i) m = difference(w.series, m, lags[i], &differenced);
  int32_t start = 0;
  const int32_t N = esmTrimMissing(w.series, m, &start);
  const double* x = w.series + start;
  int32_t inside = 0;
  for (int32_t t = 0; t < N; ++t) inside += rtIsMissing(x[t]) ? 1 : 0;
  if (N < inside + 6) return kEsmSeasTestTooFew;
  const double mu = presentMean(x, N);

  // The autoregression around the mean.
  double* c = w.polynomial;
  for (int32_t j = 0; j <= p; ++j) c[j] = 0.0;
  c[0] = mu;
  if (p >= 1) {
    if (esmAutocorrelations(x, N, mu, w.acf, p, eps) != 0) return 0;
    if (p == 1) {
      c[0] = (1.0 - w.acf[1]) * mu;
      c[1] = w.acf[1];
    } else {
      const double g = ivlStationaryScale(w.acf, p, w.polynomial + p + 1);
      double power = 1.0, sum = 0.0;
      for (int32_t j = 1; j <= p; ++j) {
        power *= g;
        c[j] = w.acf[j] * power;
        sum += c[j];
      }
      c[0] = 1.0 - sum >= eps ? (1.0 - sum) * mu : 0.0;
    }
  }
  const double sigma0 = esmArResidualVariance(x, N, c, p);
  if (rtIsMissing(sigma0)) return kEsmSeasTestTooFew;
  result->criterionWithoutSeasons = criterion(2.0 * (p + 1), N, sigma0);

  // Season means from the first value of the trimmed series; empty seasons get the mean.
  int32_t empty = 0;
  for (int32_t j = 0; j < s; ++j) {
    double sum = 0.0, count = 0.0;
    for (int32_t t = j; t < N; t += s) {
      if (rtIsMissing(x[t])) continue;
      sum += x[t];
      count += 1.0;
    }
    w.means[j] = count > 0.0 ? sum / count : mu;
    if (count == 0.0) ++empty;
    w.estimates[j] = 0.0;
  }

  double q = kRtMissing;
  if (empty != s - 1) {
    for (int32_t t = 0; t < N; ++t) w.second[t] = x[t];
    esmRemoveSeasonal(w.second, N, s, w.means);
    int32_t zStart = 0;
    const int32_t zCount = esmTrimMissing(w.second, N, &zStart);
    double phi = 0.0;
    if (p >= 1) {
      const int32_t status = esmAutocorrelations(w.second + zStart, zCount, 0.0, w.acf, p, eps);
      if (status != 0) return status == kEsmAcfNoVarianceAtZero ? 1 : 0;
      phi = w.acf[1];
    }
    for (int32_t j = 0; j <= p; ++j) c[j] = 0.0;
    if (p >= 1) c[1] = phi;
    if (s > 1 && s < N) q = esmSeasonGls(x, N, s, phi, eps, w.means, w.estimates, w.gls);
  }

  // What the seasonal model leaves.
  for (int32_t t = 0; t < N; ++t) w.second[t] = x[t];
  const int32_t n1 = esmRemoveSeasonal(w.second, N, s, w.estimates);
  int32_t zStart = 0;
  const int32_t zCount = esmTrimMissing(w.second, N, &zStart);
  const double sigma1 = esmArResidualVariance(w.second + zStart, zCount, c, p);
  if (rtIsMissing(sigma1)) return 0;
  const int32_t df = n1 - (empty + s + p);
  if (df <= 0) return 0;
  result->criterionWithSeasons = criterion(2.0 * (s + p - empty), N, sigma1);

  const double meanSquare = sigma1 * (n1 - p - 1) / df;
  double pValue = kPValueNone;
  if (!rtIsMissing(q) && !(meanSquare <= kEsmTiny)) {
    if (std::fabs(q) > kEsmHuge) {
      pValue = q > 0.0 ? kPValueNone : kPValueCertain;
    } else {
      const int32_t numerator = s - 1 - empty;
      pValue = ivlFTailProb(q / (meanSquare * numerator), numerator, df);
    }
  }
  result->pValue = pValue;
  return result->criterionWithSeasons < result->criterionWithoutSeasons && pValue <= significance
             ? 1
             : 0;
}

}  // namespace

int32_t esmSeasonalityTest(HostPool* pool, const double* y, int32_t n, const int32_t* lags,
                           int32_t lagCount, int32_t order, int32_t seasonLength, double tolerance,
                           double significance, EsmSeasonalityResult* result) {
  if (y == nullptr || result == nullptr) return kEsmSeasTestTooFew;
  const int32_t p = seasonLength < kLongSeason ? order : 0;
  const int32_t invalid = validate(n, lags, lagCount, order, p, seasonLength);
  if (invalid != 0) return invalid;
  SeasTestWork layout{};
  EsmPoolDoubles block(pool, carve(nullptr, n, p, seasonLength, &layout));
  if (block.data() == nullptr) return kEsmSeasTestNoMemory;
  carve(block.data(), n, p, seasonLength, &layout);
  return runTest(y, n, lags, lagCount, p, seasonLength, tolerance, significance, layout, result);
}
