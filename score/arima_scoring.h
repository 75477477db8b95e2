// ARIMA(X) forecasts from a stored score: the inputs' transfer-function filters over their new
// future values, the noise forecast in the form the estimation method stored (conditional
// recursion, the fast Kalman recursion's state, or the Kalman state with its covariance), the
// forecast-error variances, the integration of the differencing, the mean and the inverse
// transform of the response.
#pragma once

#include <cstdint>
#include <vector>

#include "score/score_records.h"
#include "tidemark/host/abi.h"

// Kernel results.
enum : int32_t {
  kScArimaOk = 0,
  kScArimaVarianceMissing = 103,  // a variance is missing or overflows after the inverse transform
  kScArimaNoMemory = 1101,
  kScArimaTransformFailed = 2106,
};

// Fills n predicted values and n variances (on the response's own scale). inputs[j] holds the
// untransformed future values of input j at steps 0 .. n - 1 (missing values allowed: every
// prediction that reads one is missing). `pool` gives the inverse transform its weight table.
// The score is only read, so repeated calls give the same results.
// With a response transform, `transformedPredicted` and `transformedVariance` (when not null)
// receive the forecasts and variances on the transformed scale, before the inverse.
int32_t scArimaKernel(const ArimaScore& score, int32_t n,
                      const std::vector<std::vector<double>>& inputs, HostPool* pool,
                      double* predicted, double* variance, double* transformedPredicted = nullptr,
                      double* transformedVariance = nullptr);

// The inverse transform of forecasts and variances on a transformed response's scale (a
// response without a transform is left as it is), shared by the ARIMA(X) and UCM scoring: the
// transformed values go to the two optional arrays first. A prediction or variance that is
// missing makes the pair missing. Gives 0, kScArimaNoMemory, kScArimaTransformFailed, or
// kScArimaVarianceMissing when a variance overflows or is lost where the prediction is not.
int32_t scInverseResponse(const SeriesTransform& transform, int32_t n, HostPool* pool,
                          double* predicted, double* variance, double* transformedPredicted,
                          double* transformedVariance);
