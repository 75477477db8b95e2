// One component of an intermittent demand model (intervals, sizes or rates) over the smoothing
// library: fitting its chosen trend model to its chosen series, forecasting by demand position,
// bringing transformed forecasts back to the series' scale and applying its forecast bounds.
// The Croston and ADEM fits and forecasts share these steps.
#pragma once

#include <cstdint>

#include "engines/idm/idm_state.h"

// Values of the chosen series the model fits with `heldOut` demands left out; the series starts
// at element 0 for sizes and element 1 for intervals and rates.
int32_t idmComponentCount(const IdmComponent& c, int64_t heldOut);
int32_t idmComponentOffset(const IdmComponent& c);

// Fits the chosen model to the chosen series (its first idmComponentCount values): 0, -40 (start
// values), -45 (too few values or the fit failed), -99 (no model or unknown code).
int32_t idmComponentSetup(IdmState* state, IdmComponent* c, int64_t heldOut);

// The forecast pass with the weights in use from the backcast states, `lead` positions beyond
// the fitted values, into the component's results by demand position. 0, -50 or -99.
int32_t idmComponentForecast(IdmComponent* c, double alpha, int32_t lead);

// Predictions and standard errors back on the untransformed scale (median or mean by the
// inverse option, the limits point by point) from position `from` on, and the errors against
// the untransformed values. 0 or -55.
int32_t idmComponentBackTransform(const IdmState& state, IdmComponent* c, int32_t from);

// The ESMSpec's forecast bounds applied at the last result position. 0, or -99 for a code the
// engine does not know.
int32_t idmComponentApplyBounds(IdmComponent* c);

// A series is constant when its range is at most 1e-12 times its standard deviation.
bool idmSeriesConstant(const ValueSummary& summary);

// The number of estimated weights of a model code (SIMPLE and DOUBLE 1, LINEAR 2, DAMPTREND 3).
int32_t idmModelWeights(int32_t model);
