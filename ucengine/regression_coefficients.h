// The time-varying regression coefficients of a BY group: random regressors and spline
// regressors carry their coefficients in the state as random walks, so one filter and smoother
// pass of the model at the estimates over the forecast span and the lead gives each
// coefficient's filtered (one-step predicted) and smoothed path with its variance, and each
// spline regressor's smoothed effect on the series with its variance.
#pragma once

#include <cstdint>

#include "ucengine/instance_state.h"

// Where the coefficients of one term sit in the state of a model built over `design`.
struct UvcCoefficientPlace {
  int32_t input;
  int32_t spline;
  int32_t firstState;
  int32_t count;
  // Spline regressors: the design's basis rows of the term (basisColumns per row, the kept
  // coefficients' columns first); null for a random regressor.
  const double* basis;
  int32_t basisColumns;
};

// The places of every random or spline regressor of `model` in input order (into `out` when
// it is not null, room for model.nindep entries); returns their number. A fixed regressor has
// no place; a spline regressor keeps its basis columns but the last one.
int32_t uvcCoefficientPlaces(const uv_ucm& model, const UcmRegressionDesign& design,
                             int32_t firstInputState, int32_t randomStates,
                             UvcCoefficientPlace* out);

// Fills the results' coefficient terms from `pool` after a successful forecast. 0 (also when
// the model has no such regressor), kUvcNoMemory, kUvcNotInitialised or the engine's status.
int32_t uvcRegressionCoefficients(const UvcWorkArea& area, HostPool* pool,
                                  UvcGroupResults& results);
