// UCM forecasts from a stored final state: the state-space system of the stored component
// description is rebuilt by the engine's own build, and the filtered state at the last
// observation with its covariance is carried forward through the transition T and the
// disturbance covariance Q: forecast Z(t) a(t), variance Z(t) P(t) Z(t)' + H. Regression inputs
// are states of the model, so their future values enter through the loadings Z(t).
#pragma once

#include <cstdint>

#include "engines/ucm/ucm_description.h"
#include "engines/ucm/work_model.h"
#include "tidemark/host/abi.h"

// Statuses beside 0, kUcmNoMemory and those of the model build.
inline constexpr int32_t kUcmStoredStateMismatch = 2107;  // the stored state does not fit the
                                                          // rebuilt model
inline constexpr int32_t kUcmNotForecastable = 2108;      // a model whose observation is not a
                                                          // loading of its state (dependent lags)

// The stored final state: the filtered state at the last observation and its covariance.
struct UcmStoredState {
  int32_t m;            // the state dimension the document declares
  const double* state;  // stateCount values
  int64_t stateCount;
  const double* covariance;  // lower triangle packed row by row, covarianceCount values
  int64_t covarianceCount;
  int32_t advanceFirst;       // 1: the state is that of the last observation (moved by T first)
  int32_t lastTimeIndex = 0;  // model time of the first lead: the season phase of the forecast
};

// Fills n predicted values and n prediction variances (transformed scale) from the stored
// state. `regressors` holds n rows of description.nindep future input values (row-major; null
// without inputs). The description is the model's, with its parameter values; the work model is
// built in `pool` over the last observation and the n leads.
int32_t ucmForecastFromState(HostPool* pool, uv_ucm& description, const UcmStoredState& stored,
                             int32_t n, const double* regressors, double* predicted,
                             double* variance);

// The forecast itself, over a work model already built: the state moved by the model's
// transition from model time stored.lastTimeIndex - 1 on, lead k read through loading row
// firstRow + k. The engine's own forecast runs it on the model of its whole span (the leads'
// rows follow the data's there); the forecast above on the model it builds. 0,
// kUcmStoredStateMismatch, or kUcmNotForecastable for a model with dependent lags.
int32_t ucmForecastOverModel(const WorkModel& model, const UcmStoredState& stored, int32_t firstRow,
                             int32_t n, double* predicted, double* variance);
