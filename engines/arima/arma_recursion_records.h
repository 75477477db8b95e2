// The records between the engine's ARMA recursions (the exact fast and masked forms and the
// conditional one) and their callers (the fit objective, the forecasting core and the component
// decomposition): what each recursion reads and writes, the sums the exact forms hand back, and
// the one status by which every recursion says whether it ran. Plain records over arrays that
// the caller owns.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engines/arima/lag_polynomial.h"

// Conventions: the series w has n = length positions and h = lead forecast positions follow it.
// The MA product theta(B) = 1 - sum theta_l B^l and the AR product phi(B) = 1 - sum phi_l B^l
// are sparse lag polynomials; a termCount of 0 or below means no terms, and terms need both
// arrays. Variances are ratios to the innovation variance sigma^2. Every field of a request
// starts empty (null, 0, no terms), so that a request names only what it uses.

// Whether a recursion ran. On a failure the sums of the result are the missing value, and the
// outputs hold what the status says.
enum class ArmaRecursionStatus : int32_t {
  kOk = 0,
  // A negative length or lead, a required array absent, or a polynomial with terms but without
  // its arrays. Nothing is written.
  kBadRequest = 1,
  // A missing or non-finite value in the series of the fast form. Nothing is written.
  kSeriesNotUsable = 2,
  // No positive stationary variance (gamma_0 <= 0): the exact forms cannot start. Nothing is
  // written.
  kNoStationaryStart = 3,
  // The masked form predicted a variance ratio that is not positive; the outputs are written up
  // to the position before it.
  kVarianceNotPositive = 4,
  // The masked form's sum of squares is not finite; the outputs of the series positions are
  // written, those of the leads are not.
  kSumNotFinite = 5,
};

// What the exact forms hand back.
struct ExactRecursionResult {
  ArmaRecursionStatus status;
  double sse;      // sum of the squared standardized innovations over the observed positions
  double sumLogF;  // sum of ln F_t over the observed positions
  // -(m ln(sse / m) + sumLogF) / 2 with m the observed positions: the log likelihood
  // concentrated over sigma^2, without its constant -(m / 2)(1 + ln 2 pi). The largest double
  // when sse is 0.
  double loglik;
};

// What both exact forms read: the series, the model, the lead and the workspace.
struct ExactRecursionInput {
  const double* series = nullptr;  // w: length values
  int32_t length = 0;
  LagFactor ma{};  // theta(B)
  LagFactor ar{};  // phi(B)
  int32_t lead = 0;
  double* work = nullptr;  // armExactRecursionWorkDoubles(p, q) doubles
};

// The fast exact form over a series without missing values.
struct FastRecursionRequest {
  ExactRecursionInput input;  // every value of the series present and finite
  // length values: the standardized innovations v_t / sqrt(F_t).
  double* standardizedInnovationOut = nullptr;
  // lead values (may be null without a lead): the forecasts of w_(n+j), future innovations 0.
  double* forecastOut = nullptr;
  // Optional, length values: sqrt(F_t), the standard deviation ratio of each prediction.
  double* predictionStdDevRatio = nullptr;
  // Optional, lead values: psi_0 .. psi_(h-1) of theta(B)/phi(B).
  double* psiWeightOut = nullptr;
  // Optional, r values: the state after the last position, before the leads, for a forecast
  // made later from there (not written without AR and MA terms). It is the state of
  // one-step-ahead parts: its first entry predicts w_n, and each lead moves it on by
  // x'_i = x_(i+1) + phi_(i+1) x_0.
  double* endStateOut = nullptr;
};

// The masked exact form: positions the mask does not mark 1, and missing values, are skipped.
struct CoreRecursionRequest {
  ExactRecursionInput input;
  const uint8_t* mask = nullptr;  // length bytes, 1 = observed; null: every position observed
  // length + lead values: v_t / sqrt(F_t) at observed positions, the prediction x_t / sqrt(F_t)
  // at skipped ones, then each forecast over sqrt(U_j), U_j the variance ratio of lead j + 1.
  double* standardizedOut = nullptr;
  // Optional, length + lead values: F_t, then U_j.
  double* predictionVarianceRatio = nullptr;
  // Optional: where the filter stands after the last position, before the leads (not written
  // without AR and MA terms or on a failure). The state of predictions (w_(n-1), w_(n|n-1),
  // ...), r values: filtered, or predicted when the last position was skipped; the covariance
  // the filter holds then, packed lower triangle of r (r + 1) / 2 values; and 1 when that
  // covariance is frozen, which makes it the covariance already predicted for position n.
  double* endStateOut = nullptr;
  double* endCovarianceOut = nullptr;
  uint8_t* endFrozenOut = nullptr;
};

// The conditional recursion, from zero pre-sample values and residuals. The AR and MA lags
// must ascend.
struct ConditionalRecursionRequest {
  // w: length values (may be null when length is 0). With a mask its masked positions hold
  // their predictions during the run and the ordinary missing value after it.
  double* series = nullptr;
  const uint8_t* mask = nullptr;  // length bytes, 1 = observed, anything else missing; or null
  int32_t length = 0;
  LagFactor ma{};  // theta(B)
  LagFactor ar{};  // phi(B)
  int32_t lead = 0;
  // length + lead values: the residual of each position (at masked positions the one-step
  // prediction instead), then the forecast of each lead.
  double* residualOut = nullptr;
  // length + lead values: the variance ratio of each prediction and forecast.
  double* predictionVarianceRatio = nullptr;
};

// Whether a recursion can read the polynomial: no terms, or both arrays for its terms.
inline bool armReadableLagPolynomial(const LagFactor& polynomial) {
  return polynomial.termCount <= 0 ||
         (polynomial.lags != nullptr && polynomial.coefficients != nullptr);
}

// The polynomial as the recursions read it: a negative term count is no terms.
inline LagFactor armRecursionTerms(const LagFactor& polynomial) {
  return {std::max(polynomial.termCount, 0), polynomial.lags, polynomial.coefficients};
}
