// Series helpers of the seasonality test: masked autocorrelations, trimming, the residual
// variance of an autoregression, removal of season values and the clamped quotient under the
// test's own name. Missing values are the host's; nothing allocates.
#pragma once

#include <cstdint>

// Statuses of esmAutocorrelations besides 0.
enum : int32_t {
  kEsmAcfNoVarianceAtZero = -10,  // the variance vanishes around a centre of about 0
  kEsmAcfNoVariance = -15,        // the variance vanishes around another centre
  kEsmAcfFirstMissing = -16,      // x[0] is missing (the caller trims first)
};

// r[0] = 1 and, for j = 1..p, r[j] = (S_j / c0)·(m - d_j) / v: c0 = Σ(x - μ)² over the v present
// values, S_j the lag-j cross products over the pairs with both members present and d_j the
// pairs with a missing member. Fails when c0 / v is no more than the rounding variance of the
// values (rtVarianceIsRounding of the largest |x|; -10 when |μ| < eps, else -15) or when x[0]
// is missing (-16).
int32_t esmAutocorrelations(const double* x, int32_t m, double centre, double* r, int32_t maxLag,
                            double eps);

// The count left after skipping leading and trailing missing values; *start = leading count.
int32_t esmTrimMissing(const double* x, int32_t m, int32_t* start);

// Residual variance of x_t - c[0] - Σ_{j=1..p} c[j]·x_{t-j} over t = p..m-1 with every value
// present: Σe²/(u - 1) for u >= 2 residuals, Σe² for u = 1, missing for none.
double esmArResidualVariance(const double* x, int32_t m, const double* c, int32_t p);

// x_i -= v[i mod s] for every present x_i (missing when v[i mod s] is); the count of present
// values left. -11 for m < 0, -14 for s <= 0.
int32_t esmRemoveSeasonal(double* x, int32_t m, int32_t s, const double* v);

// Doubles of work esmSeasonGls needs for season length s.
int64_t esmSeasonGlsWorkDoubles(int32_t s);

// Season means of x[0..N) (season of position t: t mod s, s >= 2) by generalised least squares
// under AR(1) errors with coefficient φ, into estimates[s]; a missing value stands in as its
// season's mean (seasonMeans). Returns Q = (Cb)ᵀ(C G⁻¹ Cᵀ)⁻¹(Cb) for the consecutive
// differences C of the estimates, G = DᵀTD with T the AR(1) precision matrix up to the factor
// 1/(1 - φ²); missing when a factorisation (tolerance eps) fails.
double esmSeasonGls(const double* x, int32_t N, int32_t s, double phi, double eps,
                    const double* seasonMeans, double* estimates, double* work);

// The clamped quotient (esmClampedQuotient) of the seasonality test's statistic.
double esmSafeDivide(double a, double b);
