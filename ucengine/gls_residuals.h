// The generalized least squares residuals of an estimation: the model at the estimates over
// the estimation span with its fixed regression coefficients taken as known at their
// estimates (the final filtered state, which is their GLS estimate), so that one filter pass
// gives one-step predictions that no longer carry the coefficients' uncertainty.
#pragma once

#include <cstdint>

#include "ucengine/instance_state.h"

// Fills results.gls from `pool` after a successful estimation. 0, kUvcNoMemory,
// kUvcNotInitialised or the engine's status.
int32_t uvcGlsResiduals(const UvcWorkArea& area, HostPool* pool, UvcGroupResults& results);
