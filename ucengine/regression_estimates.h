// The constant regression coefficients of an estimation as the procedure lists them: every
// fixed input, every kept basis coefficient of a fixed spline regressor and every numerator
// term of a transfer-function input, each with its value in the final filtered state at the
// estimates (its generalized least squares estimate) and that state's variance.
#pragma once

#include <cstdint>

#include "ucengine/instance_state.h"

// Fills results.regressionEstimates from `pool` after a successful estimation (none without
// such coefficients). 0 or kUvcNoMemory.
int32_t uvcRegressionEstimates(const UvcWorkArea& area, HostPool* pool, UvcGroupResults& results);
