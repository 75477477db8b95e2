// Fit drivers of the trend models SIMPLE, DOUBLE, LINEAR and DAMPTREND over the shared weight
// estimation: each model's evaluation at given weights, bounded step and driver. The drivers
// take a state with its start values set and store the weights in `estimates` (and `weights`),
// the error variance, the standard errors and t values, and the states after the backcast and
// turn in `initLevel` and `initTrend`. Statuses as esmFitWeights.
#pragma once

#include <cstdint>

#include "engines/esm/esm_state.h"
#include "engines/esm/weight_fit_records.h"

int32_t esmFitSimple(EsmState* state);
int32_t esmFitDouble(EsmState* state);
int32_t esmFitLinear(EsmState* state);
int32_t esmFitDampTrend(EsmState* state);

// Evaluations at the iterate's weights (work set up by esmInitFitWork for the model).
int32_t esmEvaluateSimple(EsmState* state, EsmFitWork* work, EsmWeightIterate* iterate);
int32_t esmEvaluateDouble(EsmState* state, EsmFitWork* work, EsmWeightIterate* iterate);
int32_t esmEvaluateLinear(EsmState* state, EsmFitWork* work, EsmWeightIterate* iterate);
int32_t esmEvaluateDampTrend(EsmState* state, EsmFitWork* work, EsmWeightIterate* iterate);

// Bounded steps; DAMPTREND's is the three-weight step.
int32_t esmStepSimple(EsmState* state, EsmFitWork* work, const EsmWeightIterate* current,
                      double fraction, EsmWeightIterate* candidate);
int32_t esmStepDouble(EsmState* state, EsmFitWork* work, const EsmWeightIterate* current,
                      double fraction, EsmWeightIterate* candidate);
int32_t esmStepLinear(EsmState* state, EsmFitWork* work, const EsmWeightIterate* current,
                      double fraction, EsmWeightIterate* candidate);
int32_t esmStepThreeWeights(EsmState* state, EsmFitWork* work, const EsmWeightIterate* current,
                            double fraction, EsmWeightIterate* candidate);

// The models' parts in the machinery.
extern const EsmWeightModel kEsmSimpleWeights;
extern const EsmWeightModel kEsmDoubleWeights;
extern const EsmWeightModel kEsmLinearWeights;
extern const EsmWeightModel kEsmDampTrendWeights;
