// The records of the constant and the time-varying regression coefficients and of the
// generalized least squares residuals that the computation extension leaves for the procedure beside its other results
// (pelt_records.h): plain C layouts, arrays in the instance's pools.
#pragma once

#include <cstdint>

extern "C" {

// One constant regression coefficient at the estimates: its value in the final filtered state
// (the generalized least squares estimate given the estimated variances) and its variance.
// Sources: 0 a fixed input (term 0) or a fixed spline regressor's kept basis coefficient
// (term k), index the input among the model's inputs; 1 a numerator term of a
// transfer-function input, index the input's item and term its column.
enum : int32_t { kUvcCoefficientOfInput = 0, kUvcCoefficientOfTransfer = 1 };
struct UvcRegressionEstimate {
  int32_t source;
  int32_t index;
  int32_t term;
  int32_t reserved;
  double estimate;
  double variance;
};

// One regression term whose coefficients move over time: a random regressor (one coefficient
// following a random walk) or a spline regressor (one coefficient per kept basis column).
// Per coefficient four series over the forecast span and the lead: the filtered (one-step
// predicted) value and its variance, the smoothed value and its variance; missing where the
// coefficient is still diffuse. In the lead the smoothed series repeat the filtered ones.
struct UvcCoefficientTerm {
  int32_t input;  // the regressor's index among the model's inputs
  int32_t spline;
  int32_t coefficientCount;
  int32_t reserved;
  double** filtered;
  double** filteredVariance;
  double** smoothed;
  double** smoothedVariance;
  // Spline regressors: the smoothed effect on the series (the kept basis columns at the
  // regressor's value times the smoothed coefficients) and its variance from the coefficients'
  // joint covariance; missing where the regressor is. Null for a random regressor.
  double* smoothedEffect;
  double* smoothedEffectVariance;
};

// The generalized least squares residuals of the estimation span: the one-step predictions of
// the model at the estimates with the fixed regression coefficients known at their estimates.
// The first skipCount points (the diffuse part of that run) have no prediction.
struct UvcGlsResiduals {
  int32_t count;       // points of the estimation span
  int32_t skipCount;   // points before the first prediction
  int32_t knownCount;  // fixed regression coefficients taken as known
  int32_t reserved;
  double* predictions;
  double* residuals;
  double* variances;
};

}  // extern "C"
