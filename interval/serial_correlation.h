// Serial correlation of a series and the Durbin-Levinson recursion that ties autocorrelations,
// partial autocorrelations and autoregressive coefficients together: autocorrelations from the
// runtime's sample autocovariances, Bartlett's standard errors, Ljung-Box statistics, one order
// of the recursion, and the maps between partial autocorrelations and AR coefficients both ways.
// Missing values are the host's; nothing allocates.
#pragma once

#include <cstdint>

// Status of ivlArToPacf for a polynomial that is not stationary.
inline constexpr int32_t kIvlArNotStationary = -1;

// ---- Autocorrelations and their tests ----

// r[k - 1] = c[k] / c[0] for k = 1..m from the autocovariances c[0..m] (c[0] positive, the
// caller's test); a missing autocovariance gives a missing autocorrelation.
void ivlAutocorrelations(const double* c, int32_t m, double* r);

// Bartlett's standard errors of r_1..r_m (r[k - 1] = r_k) under a moving average of the lags
// before each: se[k - 1] = sqrt(1 + 2 sum_{j<k} r_j^2) / sqrt(n), a missing r_j left out of
// the sum; missing where r_k (k >= 2) is missing.
void ivlBartlettStandardErrors(const double* r, int32_t m, int64_t n, double* se);

// Ljung-Box statistics q[k - 1] = n (n + 2) sum_{j<=k} r_j^2 / (n - j) for k = 1..m and their
// upper chi-square probabilities p[k - 1] with k - parameters degrees of freedom (missing while
// that is not positive).
void ivlLjungBox(const double* r, int32_t m, int64_t n, int32_t parameters, double* q, double* p);

// ---- The Durbin-Levinson recursion ----

// The AR coefficients of order k from those of order k - 1 (phi[0..k-1)) and the reflection
// coefficient: phi_j <- phi_j - reflection * phi_(k-j) for j < k, then phi_k = reflection.
// phi holds k doubles, work k - 1.
void ivlLevinsonExtend(double reflection, int32_t k, double* phi, double* work);

// The AR coefficients of order k - 1 from those of order k (a[0..k)), the inverse of
// ivlLevinsonExtend: below[j - 1] = (a_j + reflection * a_(k-j)) / (1 - reflection^2) for
// j < k, where reflection is a_k.
void ivlLevinsonShrink(double reflection, int32_t k, const double* a, double* below);

// One order of the Durbin-Levinson recursion over the autocorrelations r[0..k) of lags 1..k.
// phi[0..k-1) holds the coefficients of order k - 1 and *variance their one-step error variance
// as a share of the lag-0 autocovariance (1 at order 0). Forms the reflection coefficient
// (r_k - sum_{j<k} phi_j r_(k-j)) / variance (0 when the variance is 0), extends phi to order k
// (work: k - 1 doubles) and multiplies *variance by 1 - reflection^2. Returns the reflection
// coefficient, the partial autocorrelation of lag k.
double ivlDurbinLevinsonStep(const double* r, int32_t k, double* phi, double* variance,
                             double* work);

// Partial autocorrelations pacf[k - 1] = phi_kk, k = 1..m, of the autocorrelations r[0..m)
// (lags 1..m). work holds 2m doubles.
void ivlPartialAutocorrelations(const double* r, int32_t m, double* pacf, double* work);

// AR coefficients phi_1..phi_n from partial autocorrelations r_1..r_n (the recursion forward);
// work holds n doubles. Values strictly inside (-1, 1) give a stationary polynomial.
void ivlPacfToAr(const double* pacf, int32_t n, double* out, double* work);

// Partial autocorrelations r_1..r_p of the AR coefficients phi_1..phi_p (the recursion
// backward); work holds 2p doubles. Returns 0, or kIvlArNotStationary when some |r_k| reaches 1
// (pacf is then not meaningful).
int32_t ivlArToPacf(const double* phi, int32_t p, double* pacf, double* work);
