// The outlier and break pass of an estimation: one smoother pass over the estimation span at
// the estimates. Its smoothing errors u_t and their variances D_t give every time point's
// additive-outlier estimate u/D, its variance 1/D and its chi-square u^2/D, and the smoothed
// irregular at the last point gives the irregular's significance; its cumulants of the
// predicted state give the break statistics of the state blocks the model marks
// (break_checks.h).
#pragma once

#include <cstdint>

#include "ucengine/instance_state.h"

// Fills the results' outlier arrays (when the model asks for additive outliers) and break
// records (one per marked block) from `pool`. 0, kUvcNoMemory, or the engine's status.
int32_t uvcCheckBreaks(const UvcWorkArea& area, HostPool* pool, UvcGroupResults& results);
