// Set-up of the state-space work model from the component description: parameter counts, the
// irregular's ARMA storage, the components with their states, the system storage sized in
// advance so that builds, updates and filter runs allocate nothing, the parameter arrays, and
// the pair lists of the fast covariance products. Every step returns 0 or kUcmNoMemory.
#pragma once

#include <cstdint>

#include "engines/ucm/regression_design.h"
#include "engines/ucm/ucm_description.h"
#include "engines/ucm/work_model.h"

// The state dimension r of the irregular's ARMA part: 0 without an irregular or without ARMA
// orders, else max(p + s P, q + s Q + 1).
int32_t ucmArmaStateDim(const uv_ucm& description);

// 1 when the irregular is present and carried in the state (ARMA terms or dependent lags).
int32_t ucmIrregularInState(const uv_ucm& description);

// Counts the parameters of the description (and of the design's variance groups): the free
// ones become paramCount (the scale's slot included when it will be profiled), the free
// variances varianceParamCount, all of them totalParamCount. Returns paramCount.
int32_t ucmCountParameters(const uv_ucm& description, const UcmRegressionDesign& design,
                           WorkModel& model);

// Copies the irregular's ARMA factors into factor records of its own (the nonseasonal factor
// first, an empty one in front of a lone seasonal factor) with the scratch of its moments.
int32_t ucmSetupArmaIrregular(const uv_ucm& description, HostPool* pool, WorkModel& model);

// Copies the components with their free flags and values, lays out their states, computes
// the dimensions and allocates the system, the derivative matrices, the loadings for
// `runLength` time points and the filter records. With `observationLimit` at 0 or above, a
// model with more diffuse state elements than that many observations (each diffuse element uses
// one up) is refused with kUcmMoreDiffuseThanObservations before its m x m arrays are made.
int32_t ucmLoadComponents(const uv_ucm& description, const UcmRegressionDesign& design,
                          int32_t runLength, HostPool* pool, WorkModel& model,
                          int32_t observationLimit = -1);

// The parameter vectors, descriptors, transforms, bounds and, for a free irregular ARMA part,
// its derivative store (after the parameter layout has set its free parts).
int32_t ucmAllocParameterArrays(HostPool* pool, WorkModel& model);
int32_t ucmAllocIrregularDerivatives(HostPool* pool, WorkModel& model);

// The pair lists of T P T' and T' N T when the model has no block season (their patterns are
// then fixed). Returns 0, kUcmNoMemory, or 1 when a list does not come out at its count.
int32_t ucmPrepareFastProducts(HostPool* pool, WorkModel& model);
