// The exact (unconditional) Gaussian prediction-error decomposition of a zero-mean stationary
// ARMA process: one-step predictions from the stationary start, standardized innovations, their
// variance ratios, the pieces of the concentrated likelihood and forecasts. The ULS and ML
// objective, the forecasting core and the model attributes run it on the noise series.
#pragma once

#include <cstdint>

// Both routines take theta(B) = 1 - sum theta_l B^l (maCount terms) and phi(B) = 1 - sum phi_l
// B^l (arCount terms), lags at least 1 (terms with a lag below 1 are ignored, repeated lags add
// up); p and q are the largest AR and MA lags and the state has r = max(p, q + 1) components.
// Variances are ratios to the innovation variance. out holds n + h values, variance n + h values
// (read only when varianceFlag is 1). Results: *sse = sum of the squared standardized
// innovations, *sumLogF = sum of ln F_t over the observed positions and
// *loglik = -(m ln(sse / m) + sumLogF) / 2, m the number of observed positions (the likelihood
// concentrated over sigma^2, without the constant -(m/2)(1 + ln 2 pi)); *loglik is the largest
// double when sse is 0. Callers treat |loglik| above 1.6179238213760842e308 as a failure.
// Nothing at all is done when out or a result pointer is null.

// Doubles of the work array of either routine for AR degree p and MA degree q.
int64_t armExactRecursionWorkDoubles(int32_t p, int32_t q);

// Where a routine leaves the filter it holds after the last position of the series (before the
// leads), so that a forecast made later continues from there. Null fields are not written;
// nothing is written without AR and MA terms or when the run fails.
struct ExactRecursionEndState {
  double* state = nullptr;       // r values
  double* covariance = nullptr;  // masked form: packed lower triangle, r (r + 1) / 2 values
  uint8_t* steady = nullptr;     // masked form: 1 when the covariance is frozen
};

// Series without missing values, by the fast (Chandrasekhar-type) Kalman filter that carries two
// gain vectors, switching to the steady-state recursion once F_t has fallen to 1.00001.
// out_t (t < n) = v_t / sqrt(F_t), out_(n+j) = forecast of w_(n+j); with varianceFlag 1,
// variance_t = sqrt(F_t) for t < n and variance_(n+j) = psi_j of theta(B)/phi(B), j < h.
// Failure (sse = DBL_MAX, loglik = -DBL_MAX, outputs untouched): no positive stationary variance
// (gamma_0 <= 0), a missing or non-finite value in w, n or h negative, or a null w, work or
// (with varianceFlag 1) variance. An overflow of the sum of squares raises the host's trap.
// The end state is the state of one-step-ahead parts: its first entry is the prediction of w_n,
// and each lead moves it on by x'_i = x_(i+1) + phi_(i+1) x_0.
void armFastRecursion(const double* w, int32_t n, const double* maCoefficients,
                      const int32_t* maLags, int32_t maCount, const double* arCoefficients,
                      const int32_t* arLags, int32_t arCount, int32_t varianceFlag, int32_t h,
                      double* work, double* out, double* variance, double* sse, double* loglik,
                      double* sumLogF, const ExactRecursionEndState& end = {});

// Series with a validity mask (1 = observed; null = every position observed), by the full Kalman
// filter with a packed state covariance that is frozen while F_t stays at or below 1.00001. A
// position whose mask is not 1 or whose value is missing is skipped: no update, nothing added to
// sse or sumLogF, and the covariance is propagated again from there. out_t = v_t / sqrt(F_t) at
// observed positions and x_t / sqrt(F_t) (the standardized prediction) at skipped ones;
// out_(n+j) = forecast / sqrt(U_j); with varianceFlag 1, variance_t = F_t and
// variance_(n+j) = U_j, the forecast variance ratio of lead j + 1.
// Failure sets sse and loglik to the missing value: gamma_0 <= 0 (outputs untouched), a
// predicted variance that is not positive or a sum of squares that is not finite (outputs
// partly written), n or h negative, or a null w, work or (with varianceFlag 1) variance.
// The end state is the filtered state of predictions after the last position (the predicted one
// when that position was skipped) with the covariance the filter holds then; while frozen, that
// covariance is already the one predicted for the next position.
void armCoreRecursion(const double* w, const uint8_t* mask, int32_t n, const double* maCoefficients,
                      const int32_t* maLags, int32_t maCount, const double* arCoefficients,
                      const int32_t* arLags, int32_t arCount, int32_t varianceFlag, int32_t h,
                      double* work, double* out, double* variance, double* sse, double* loglik,
                      double* sumLogF, const ExactRecursionEndState& end = {});
