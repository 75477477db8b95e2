// Numeric kernels of the ARIMA engine on plain caller arrays: theoretical ARMA autocovariances,
// the exact Gaussian ARMA likelihood by the innovations algorithm, the noise series of a
// transfer-function model, the stationary covariance of the ARMA state and a checked dot
// product. They own no memory, take no lock and keep nothing between calls.
#pragma once

#include <cstdint>

#include "engines/arima/arima_model.h"
#include "engines/arima/arima_status.h"
#include "engines/arima/series_preparation.h"

// Dense coefficient arrays of degree d hold d + 1 doubles a[0..d] of 1 + a[1]B + ... + a[d]B^d;
// a[0] is never read. A LagFactor 1 - sum c_j B^l_j becomes one by a[l_j] = -c_j. Every
// variance below is relative to the innovation variance.

// Doubles of the armArmaCovariances work area for AR degree p: the (p+1)^2 system, its
// right-hand side and the linear solver's workspace.
int64_t armArmaCovariancesWorkDoubles(int32_t p);

// Autocovariances of ar(B) x_t = ma(B) a_t, Var(a) = 1. Note the order: p is the degree of
// `ar` (the fourth argument), q that of `ma` (the third). Writes maCov[0..q] (autocovariances
// of the MA part alone) and cross[0..q] (Cov(ar(B)x_t, x_(t-k))); with p > 0 gamma[0..p] from
// the linear system of the autocovariance equations, or gamma[0] = -1 alone when that system is
// singular; with p <= 0 only gamma[0]. A non-stationary AR polynomial may still give a solvable
// system: callers test gamma[0] > 0 or check stationarity first.
void armArmaCovariances(int32_t p, int32_t q, const double* ma, const double* ar, double* gamma,
                        double* maCov, double* cross, double* work);

// Doubles of the armInnovationsLikelihood work area for AR degree p and MA degree q.
int64_t armInnovationsWorkDoubles(int32_t p, int32_t q);

// What the innovations likelihood reads, and the arrays it writes.
struct InnovationsLikelihoodRequest {
  const double* series = nullptr;  // w: length values, none missing
  int32_t length = 0;
  LagFactor ma{};          // the MA product polynomial 1 - sum c B^lag (lags at least 1)
  LagFactor ar{};          // the AR product polynomial, likewise
  double* work = nullptr;  // armInnovationsWorkDoubles(p, q) doubles
  double* standardizedInnovationOut = nullptr;  // length values
  double* standardDeviationOut = nullptr;       // optional, length values; null: not written
};

// The sums it hands back (each field is written only where the failures below say).
struct InnovationsLikelihoodResult {
  double sse;     // sum of the squared standardized innovations
  double loglik;  // -(logDet + n ln(sse / n)) / 2
  double logDet;  // ln det of the covariance
};

// Exact concentrated Gaussian log likelihood of a stationary ARMA series w[0..n) without missing
// values, by Ansley's transformation and the innovations algorithm (Cholesky factor of the
// transformed covariance, kept as a band of the last max(p, q) + 1 rows; once the factor has
// converged to the MA coefficients the steady recursion takes over). Writes the standardized
// innovations, their standard deviations when asked for, sse = sum of their squares,
// logDet = ln det of the covariance and loglik = -(logDet + n ln(sse / n)) / 2 (without the
// constant -(n/2)(1 + ln 2 pi)). Failures leave loglik at the most negative double: a
// non-stationary or singular AR side (nothing else written), a non-positive or undefined
// innovation variance (sse holds the sum so far), a series with non-finite values, or n <= 0.
// A vanishing sum of squares gives the largest double.
void armInnovationsLikelihood(const InnovationsLikelihoodRequest& request,
                              InnovationsLikelihoodResult& result);

// Noise series of a transfer-function model. Each input j is filtered from its first usable
// position c_j over span.end + span.leadAvailable - c_j positions into
// filtered[j * set.N + c_j ...] (numerator factors backwards, then denominator factors forwards,
// with the input taken to have stood at its first value before the span); an input with a
// validity mask is copied with its invalid positions missing. Then noise[t], t < length, is
// the dependent at span.first + offset + t, less the mean when subtractMean is set (a missing
// mean subtracts nothing), less every input's effect; positions not valid in the combined mask,
// or where an effect is missing, are missing. *status is 0 after each input and 2502 when a
// denominator has zero gain with a non-zero level or a filtered value passes the overflow
// guard 1.3407807929943e154 / count (the rows already written stay).
void armNoiseSeries(const ArimaDependentPart* dependent, const ArimaSeriesSet* set,
                    int32_t inputCount, const ArimaInputPart* inputs, UsableSpan span,
                    double* filtered, double* noise, int32_t length, int32_t offset,
                    int32_t subtractMean, int32_t* status);

// Start of the Kalman filter for the ARMA state (x_t, x_(t+1|t), ..., x_(t+n-1|t)): psi[0..n]
// the power series of ma(B) / ar(B), mean[0..n) zero and cov the packed lower triangle of order
// n: cov(r, 0) = gamma[r], cov(r, c) = gamma[r-c] - sum_(f<c) psi[f] psi[f+r-c]. ar and ma are
// dense arrays of degrees p and q; gamma holds the autocovariances at lags 0..n-1.
void armArmaStateCovariance(const double* ar, const double* ma, double* psi, double* mean,
                            double* cov, const double* gamma, int32_t n, int32_t p, int32_t q);

// Sum of x[i] y[i] through the BLAS; 0 for n < 1 without touching the floating-point state.
// An overflow, division by zero or invalid operation of the sum (in that priority) raises the
// matching host trap, as the trapping exponential does on overflow.
double armDotProduct(const double* x, const double* y, int32_t n);
