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

// The refit of the statistics of fit: when the model has fixed regression coefficients, the
// same pass (reused when it already ran), whose predictions the statistics of fit then take
// (results.refitStatistics = 1), with the coefficients counted among the parameters. Without
// such coefficients the pass would repeat the estimation's own predictions: nothing is done.
int32_t uvcRefitStatistics(const UvcWorkArea& area, HostPool* pool, UvcGroupResults& results);
