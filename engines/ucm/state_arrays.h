// The observation loadings of a UCM for a run of T time points: 1 on the first state of most
// components, on every cosine state of a trigonometric season, and the inputs' values on the
// states of their coefficients. In the dependent-lag form the observation is the dependent
// state and the component loading z moves into the transition.
#pragma once

#include <cstdint>

#include "engines/ucm/ucm_description.h"
#include "engines/ucm/work_model.h"
#include "tidemark/host/abi.h"

// Builds the loadings for `runLength` time points (at most the rows they were sized for).
void ucmInitStateArrays(WorkModel& model, int32_t runLength);

// One output selector per component of the model (in the order irregular carried in the
// state, autoregression, level, slope, seasons, harmonic-list seasons, block seasons, cycles),
// each selecting the states of its component. Returns 0 or kUcmNoMemory.
int32_t ucmBuildOutputSelectors(HostPool* pool, const uv_ucm& description, WorkModel& model);
