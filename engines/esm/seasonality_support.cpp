// Series helpers of the seasonality test. Missing values are skipped pair by pair, and the
// autocorrelations are scaled up by the share of the pairs that were present. The season means
// by generalised least squares solve DᵀTD b = DᵀTy, T the AR(1) precision matrix up to scale
// and D the season indicators; Q = (Cb)ᵀ(C G⁻¹ Cᵀ)⁻¹(Cb) for the consecutive differences C.
#include "engines/esm/seasonality_support.h"

#include <algorithm>
#include <cmath>

#include "engines/esm/esm_conventions.h"
#include "engines/esm/packed_ldlt.h"
#include "interval/packed_index.h"
#include "runtime/autocovariance.h"
#include "runtime/rounding_level.h"

// Supplies the numerical parts of a seasonality test: autocorrelations of a series with gaps,
// trimming, a residual variance, removal of season values in place, and season means with a
// quadratic form that measures how far they differ. Leading missing values have to be trimmed
// before the autocorrelations, which refuse a missing first value. The season means are built in
// stages within the caller's work array: normal matrix, inverse, differences of neighbouring
// means, then their covariance.
int32_t esmAutocorrelations(const double* x, int32_t m, double centre, double* r, int32_t maxLag,
                            double eps) {
  if (m < 1 || rtIsMissing(x[0])) return kEsmAcfFirstMissing;
  int64_t pairs = 0;
  const double c0 = rtLaggedProductSum(x, nullptr, m, 0, centre, &pairs);
  // Saved now because each lag in the loop overwrites pairs.
  const double present = static_cast<double>(pairs);
  // No variance: c0 / v no more than the rounding of the values (in the values' own units, so
  // that a series and its multiples get the same verdict).
  if (!(c0 / present > rtRoundingVariance(rtLargestMagnitude(x, m)))) {
    return std::fabs(centre) < eps ? kEsmAcfNoVarianceAtZero : kEsmAcfNoVariance;
  }
  r[0] = 1.0;
  for (int32_t j = 1; j <= maxLag; ++j) {
    const double s = rtLaggedProductSum(x, nullptr, m, j, centre, &pairs);
    // The maximum keeps the number of possible pairs at zero for lags beyond the end of the
    // series.
    const double broken = static_cast<double>(std::max(m - j, 0) - pairs);
    // One interior gap in 10 values leaves v = 9 and breaks 2 pairs at lag 1, so s / c0 is
    // multiplied by 8 / 9. A series without gaps gets the factor 1.
    r[j] = s / c0 * (m - broken) / present;
  }
  return 0;
}

int32_t esmTrimMissing(const double* x, int32_t m, int32_t* start) {
  int32_t first = 0;
  while (first < m && rtIsMissing(x[first])) ++first;
  int32_t last = m - 1;
  while (last >= first && rtIsMissing(x[last])) --last;
  *start = first;
  // Interior gaps stay in the count. When everything is missing, first is m and last is m - 1, so
  // the result is 0 and *start is m.
  return last - first + 1;
}

double esmArResidualVariance(const double* x, int32_t m, const double* c, int32_t p) {
  double sse = 0.0;
  int32_t used = 0;
  // Starting at p keeps x[t - j] inside the array.
  for (int32_t t = p; t < m; ++t) {
    if (rtIsMissing(x[t])) continue;
    double e = x[t] - c[0];
    bool complete = true;
    for (int32_t j = 1; j <= p && complete; ++j) {
      // A missing lag ends the loop; e already holds that value by then, but the incomplete
      // residual is dropped below.
      complete = !rtIsMissing(x[t - j]);
      e -= c[j] * x[t - j];
    }
    if (!complete) continue;
    sse += e * e;
    ++used;
  }
  if (used == 0) return kRtMissing;
  return used >= 2 ? sse / (used - 1) : sse;
}

int32_t esmRemoveSeasonal(double* x, int32_t m, int32_t s, const double* v) {
  if (m < 0) return -11;
  if (s <= 0) return -14;
  int32_t present = 0;
  for (int32_t i = 0; i < m; ++i) {
    if (rtIsMissing(x[i])) continue;
    const double term = v[i % s];
    // A missing season value wipes out the observation, which then no longer counts as present.
    x[i] = rtIsMissing(term) ? kRtMissing : x[i] - term;
    if (!rtIsMissing(x[i])) ++present;
  }
  return present;
}

double esmSafeDivide(double a, double b) { return esmClampedQuotient(a, b); }

int64_t esmSeasonGlsWorkDoubles(int32_t s) {
  // The cast comes before the product so that it is formed in 64 bits. For s = 12, packed is 78
  // and the total is 4 · 78 + 24 = 336.
  const int64_t packed = static_cast<int64_t>(s) * (s + 1) / 2;
  return 4 * packed + 2 * static_cast<int64_t>(s);
}

double esmSeasonGls(const double* x, int32_t N, int32_t s, double phi, double eps,
                    const double* seasonMeans, double* estimates, double* work) {
  const int32_t packed = s * (s + 1) / 2;
  // Slices the work array into four packed matrices and two vectors of s; the offsets have to
  // agree with esmSeasonGlsWorkDoubles.
  struct {
    double *gram, *inverse, *rhs, *contrasts, *contrastCov, *contrastInverse, *estimates;
  } w{work,
      work + packed,
      work + 2 * packed,
      work + 2 * packed + s,
      work + 2 * packed + 2 * s,
      work + 3 * packed + 2 * s,
      estimates};
  for (int32_t i = 0; i < packed; ++i) w.gram[i] = 0.0;
  for (int32_t j = 0; j < s; ++j) w.rhs[j] = 0.0;
  auto filled = [&](int32_t t) { return rtIsMissing(x[t]) ? seasonMeans[t % s] : x[t]; };
  for (int32_t t = 0; t < N; ++t) {
    const int32_t j = t % s;
    // T has 1 at both ends of its diagonal, 1 + φ² between them and -φ beside it, so each row
    // touches only its neighbours.
    const double diagonal = t == 0 || t == N - 1 ? 1.0 : 1.0 + phi * phi;
    w.gram[ivlPackedIndex(j, j)] += diagonal;
    double ty = diagonal * filled(t);
    if (t > 0) ty -= phi * filled(t - 1);
    if (t + 1 < N) {
      ty -= phi * filled(t + 1);
      // Packed storage keeps one copy of each symmetric pair, so two different seasons take off φ
      // once per neighbouring pair of positions.
      w.gram[ivlPackedIndex(j, (t + 1) % s)] -= j == (t + 1) % s ? 2.0 * phi : phi;
    }
    w.rhs[j] += ty;
  }
  if (s == 2) {
    // For N = 4 and φ = 0.5 the entries are 2.25, -1.5 and 2.25, the determinant is 2.8125 and a00
    // is 0.8. This branch uses neither eps nor the factorisation.
    const double g00 = w.gram[0], g01 = w.gram[1], g11 = w.gram[2];
    const double det = g00 * g11 - g01 * g01;
    const double a00 = esmSafeDivide(g11, det), a01 = esmSafeDivide(-g01, det);
    const double a11 = esmSafeDivide(g00, det);
    w.estimates[0] = a00 * w.rhs[0] + a01 * w.rhs[1];
    w.estimates[1] = a01 * w.rhs[0] + a11 * w.rhs[1];
    const double diff = w.estimates[0] - w.estimates[1];
    return esmSafeDivide(diff * diff, a00 - 2.0 * a01 + a11);
  }
  // A failure here leaves estimates unwritten, whereas a failure of the second factorisation
  // returns missing with the estimates already stored.
  if (esmPackedLdlt(w.gram, s, eps) != 0) return kRtMissing;
  esmPackedLdltInverse(w.gram, w.inverse, s);
  auto A = [&](int32_t i, int32_t k) { return w.inverse[ivlPackedIndex(i, k)]; };
  for (int32_t i = 0; i < s; ++i) {
    double b = 0.0;
    for (int32_t k = 0; k < s; ++k) b += A(i, k) * w.rhs[k];
    w.estimates[i] = b;
  }
  const int32_t c = s - 1;
  for (int32_t i = 0; i < c; ++i) {
    w.contrasts[i] = w.estimates[i] - w.estimates[i + 1];
    for (int32_t k = 0; k <= i; ++k) {
      // Covariance, up to scale, of b[i] - b[i+1] with b[k] - b[k+1], expanded into four entries
      // of the inverse; only the lower triangle is filled.
      w.contrastCov[ivlPackedIndex(i, k)] = A(i, k) - A(i, k + 1) - A(i + 1, k) + A(i + 1, k + 1);
    }
  }
  if (esmPackedLdlt(w.contrastCov, c, eps) != 0) return kRtMissing;
  esmPackedLdltInverse(w.contrastCov, w.contrastInverse, c);
  // Equal season means make every contrast zero, and q with them.
  double q = 0.0;
  for (int32_t i = 0; i < c; ++i) {
    for (int32_t k = 0; k < c; ++k) {
      q += w.contrasts[i] * w.contrastInverse[ivlPackedIndex(i, k)] * w.contrasts[k];
    }
  }
  return q;
}
