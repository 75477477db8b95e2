// The derivatives of the irregular's ARMA part: laying out its derivative store in the work
// model, and filling it for a parameter vector from the model's factor records through the
// state-space library's block moments.
#pragma once

#include <cstdint>

#include "engines/ucm/ucm_status.h"
#include "engines/ucm/work_model.h"
#include "tidemark/host/abi.h"

// The ArmaBlock record that describes the irregular of `model` to ssnArmaBlockMoments: its
// state, order, factors, free parts with their first parameter indexes, and the tables of its
// derivative store (null until the store is allocated).
ArmaBlock ucmIrregularArmaBlock(WorkModel* model);

// Allocates and lays out the irregular's derivative store from `pool` (zero-filled): nothing
// when the irregular has no ARMA state or no free parameter. Returns 0, kUcmNoMemory, or
// kSsnArmaBadArguments for a factor layout the block moments would refuse.
int32_t ucmAllocArmaDerivativeStore(HostPool* pool, WorkModel* model);

// Fills the irregular's derivative store for the free parameter vector `parameters`: the
// derivative blocks of its disturbance covariance and of its stationary initial covariance,
// the derivatives of its companion coefficients, and per free part the derivatives of its
// coefficients with respect to its partial autocorrelations. The disturbance variance is the
// model's current Q at the irregular's first state. `work` holds
// model->irregular.derivatives.workDoubles doubles. Returns 0, the dense solver's status for a
// singular autocovariance system (the initial-covariance derivatives are then zero and not
// meaningful), or kSsnArmaBadArguments (no store, no covariance, a null vector or workspace).
int32_t ssnArmaBlockFromModel(WorkModel* model, const double* parameters, double* work);
