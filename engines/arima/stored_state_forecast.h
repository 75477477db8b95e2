// ARIMA(X) forecasts from a stored state (what a score document keeps of a fitted model): the
// inputs' transfer-function filters over their new future values, the noise forecast in the
// form the estimation method stored (conditional recursion, the fast Kalman recursion's state,
// or the Kalman state with its covariance), the forecast-error variances, the integration of
// the differencing, the mean and the inverse transform of the response.
#pragma once

#include <cstdint>
#include <vector>

#include "engines/arima/series_transform.h"
#include "tidemark/host/abi.h"

// Estimation methods of a stored state: the form its noise recursion was stored in.
enum ArimaStoredMethod : int32_t { kArmStoredCls = 0, kArmStoredMl = 1, kArmStoredUls = 2 };

// The dependent series' part of a stored state. Polynomials hold entry 0 .. degree of
// c(B) = 1 + c_1 B + ... (AR) and d(B) = 1 + d_1 B + ... (MA), with c(B) w(t) = d(B) e(t).
// Value arrays are right-aligned: their last entry is the period just before the forecasts.
struct ArimaStoredResponse {
  SeriesTransform transform{0, 0.0, 2};
  double center = 0.0;
  std::vector<int32_t> differences;
  std::vector<double> ar{1.0}, ma{1.0};
  double errorVariance = 0.0;
  double mu = 0.0;
  std::vector<double> response, noise, predict;
  int32_t order = 0;
  std::vector<double> lastState;
  // The state covariance, packed lower triangle row by row: order (order + 1) / 2 values.
  std::vector<double> lastStateV;
  std::vector<uint8_t> lastStateVSet;  // which entries the document gave
  bool steady = false, kalman = false;
  // Conditional recursion: how many of the last noise values were missing (each holds its
  // prediction). The forecasts are then (missingRun + k + 1)-step predictions, and their
  // variance ratios continue the sums of squared psi weights from psi_(missingRun + 1) on.
  int32_t missingRun = 0;
};

// One transfer-function input of a stored state.
struct ArimaStoredInput {
  SeriesTransform transform{0, 0.0, 2};
  double center = 0.0;
  int32_t backshift = 0;
  std::vector<int32_t> differences;
  std::vector<double> numerator, denominator{1.0};
  std::vector<double> pastTF;     // the last transfer-function outputs
  std::vector<double> origInput;  // the last transformed (not differenced) input values
};

// What a forecast from a stored state reads.
struct ArimaStoredModel {
  int32_t method = kArmStoredCls;
  ArimaStoredResponse response;
  std::vector<ArimaStoredInput> inputs;
};

// A variance that is missing or overflows after the inverse transform where its prediction is
// not (the pair is then missing).
inline constexpr int32_t kArmStatusForecastVarianceLost = 103;

// Fills n predicted values and n variances (on the response's own scale). inputs[j] holds the
// untransformed future values of input j at steps 0 .. n - 1 (missing values allowed: every
// prediction that reads one is missing). `pool` gives the inverse transform its weight table.
// The model is only read, so repeated calls give the same results.
// With a response transform, `transformedPredicted` and `transformedVariance` (when not null)
// receive the forecasts and variances on the transformed scale, before the inverse.
// 0, kArmStatusNoMemory, kArmStatusTransformFailed or kArmStatusForecastVarianceLost.
int32_t armForecastFromState(const ArimaStoredModel& model, int32_t n,
                             const std::vector<std::vector<double>>& inputs, HostPool* pool,
                             double* predicted, double* variance,
                             double* transformedPredicted = nullptr,
                             double* transformedVariance = nullptr);

// The inverse transform of forecasts and variances on a transformed response's scale (a
// response without a transform is left as it is), shared by the ARIMA(X) and UCM forecasts
// from a stored state: the transformed values go to the two optional arrays first. A prediction
// or variance that is missing makes the pair missing. Gives 0, kArmStatusNoMemory,
// kArmStatusTransformFailed, or kArmStatusForecastVarianceLost when a variance overflows or is
// lost where the prediction is not.
int32_t armInverseForecastPairs(const SeriesTransform& transform, int32_t n, HostPool* pool,
                                double* predicted, double* variance, double* transformedPredicted,
                                double* transformedVariance);
