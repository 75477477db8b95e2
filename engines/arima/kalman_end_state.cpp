// The Kalman end state of a noise series with missing values: the masked exact recursion (the
// filter the forecasts of ULS and ML models run) over the series, kept for its last state,
// covariance and steady flag instead of its innovations.
#include "engines/arima/kalman_end_state.h"

#include "engines/arima/arima_status.h"
#include "engines/arima/exact_recursion.h"
#include "engines/arima/lag_polynomial.h"
#include "runtime/pool_array.h"

int32_t armKalmanEndState(const double* noise, int32_t n, const double* ar, int32_t p,
                          const double* ma, int32_t q, double* state, double* covariance,
                          HostPool* workPool, uint8_t* steady) {
  if (n < 0 || p < 0 || q < 0 || noise == nullptr || (p > 0 && ar == nullptr) ||
      (q > 0 && ma == nullptr) || state == nullptr || covariance == nullptr || steady == nullptr) {
    return kArmStatusTooFewObservations;
  }
  if (p == 0 && q == 0) {  // white noise: nothing is carried from one position to the next
    state[0] = 0.0;
    covariance[0] = 1.0;
    return kArmStatusOk;
  }
  double* work = rtPoolArray<double>(workPool, armExactRecursionWorkDoubles(p, q));
  double* out = rtPoolArray<double>(workPool, n);  // the innovations, not kept
  int32_t* lags = rtPoolArray<int32_t>(workPool, int64_t{p} + q);
  double* coefficients = rtPoolArray<double>(workPool, int64_t{p} + q);
  if (work == nullptr || out == nullptr || lags == nullptr || coefficients == nullptr) {
    return kArmStatusNoMemory;
  }
  LagFactor arTerms{0, lags, coefficients};
  LagFactor maTerms{0, lags + p, coefficients + p};
  armSparseFromDense(ar, p, &arTerms);
  armSparseFromDense(ma, q, &maTerms);

  uint8_t frozen = 0;
  CoreRecursionRequest request;
  request.input = {noise, n, maTerms, arTerms, 0, work};
  request.standardizedOut = out;
  request.endStateOut = state;
  request.endCovarianceOut = covariance;
  request.endFrozenOut = &frozen;
  // No positive stationary variance, or a predicted variance that is not: the filter failed.
  if (armCoreRecursion(request).status != ArmaRecursionStatus::kOk) return kArmStatusFilterFailed;
  *steady = frozen;
  return kArmStatusOk;
}
