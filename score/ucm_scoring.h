// UCM forecasts of a score: the inputs' regressor rows from their stored past and new future
// values, the engine's forecast from the stored final state, and the response's inverse
// transform.
#pragma once

#include <cstdint>
#include <vector>

#include "engines/ucm/state_forecast.h"
#include "engines/ucm/ucm_description.h"
#include "tidemark/host/abi.h"

// Results beside 0 and the statuses of the engine's model build.
enum : int32_t {
  kScUcmOk = 0,
  kScUcmNoMemory = 101,
  kScUcmRegressorMissing = 2105,      // a regressor a forecast needs is missing
  kScUcmInputTransformFailed = 2106,  // a future input value cannot be transformed
  kScUcmVarianceMissing = 2503,       // a variance is lost after the inverse transform
  kScUcmStateMismatch = kUcmStoredStateMismatch,
  kScUcmNotForecastable = kUcmNotForecastable,
};

struct UcmScore;

// The forecasts of a UCM score for n periods from the forecast origin: each input's regressor
// rows from its past and future values (transformed, differenced, delayed), the forecast from
// the stored state, and the response's inverse transform (its transformed-scale values go to
// the optional arrays first). inputs[i] holds n untransformed future values of input i.
int32_t scUcmKernel(HostPool* pool, const UcmScore& score, int32_t n,
                    const std::vector<std::vector<double>>& inputs, double* predicted,
                    double* variance, double* transformedPredicted = nullptr,
                    double* transformedVariance = nullptr);
