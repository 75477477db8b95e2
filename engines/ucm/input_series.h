// The inputs of a UCM as the model sees them (transformed, differenced and delayed) and the
// estimates of their regression coefficients after a fit: shared by the model object and by
// callers that fit the engine's descriptions directly.
#pragma once

#include <cstdint>

#include "engines/ucm/estimation_driver.h"
#include "engines/ucm/ucm_description.h"

// An input over n positions, in place: transformed as its transform entry says (null or code
// 0: as it is), differenced by its lags one after the other and delayed; positions the
// differencing or the delay reach before the series are missing. 0, or kUcmCodeTransformFailed
// (ucm_object.h) when the transform fails.
int32_t ucmModelInput(const SpecTransform* transform, const UcmXDif* dif, double* x, int64_t n);

// A regression coefficient of a fit: input is its index among the description's inputs,
// state its element in the final model's state.
struct UcmInputCoefficient {
  int32_t input;
  int32_t state;
};

// The coefficients of the fit's fixed inputs, then its random ones (into out when it is not
// null); returns their count. Inputs with several coefficients (splines) have none.
int32_t ucmInputCoefficients(const UcmEstimates& estimates, UcmInputCoefficient* out);

// A coefficient's estimate (the final filtered state at the estimates) and its standard error
// (the root of that state's variance; missing when the variance is not positive).
void ucmInputEstimate(const UcmEstimates& estimates, const UcmInputCoefficient& coefficient,
                      double* estimate, double* standardError);

// The final filtered state's element `state` at the estimates and its variance; both missing
// when the fit has no final state, the element is outside it, or it is the coefficient of a
// collinear input (the data do not identify it: the filter keeps it at its start, 0 with no
// variance).
void ucmStateEstimate(const UcmEstimates& estimates, int32_t state, double* estimate,
                      double* variance);

// A constant coefficient of a fixed input of the fit: the input's own (term 0) or a kept basis
// coefficient of a fixed spline regressor (term k; the last basis column is left out).
struct UcmFixedCoefficient {
  int32_t input;  // among the description's inputs
  int32_t term;
  int32_t state;  // its element in the final model's state
};

// The fixed inputs' coefficients, then the fixed spline regressors' (into out when it is not
// null); returns their count (0 without a final model). The transfer items' terms, which close
// the fixed design, are ucmTransferCoefficientStates'.
int32_t ucmFixedCoefficients(const UcmEstimates& estimates, UcmFixedCoefficient* out);
