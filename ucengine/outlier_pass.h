// The additive-outlier pass of an estimation: one smoother pass over the estimation span at the
// estimates, whose smoothing errors u_t and their variances D_t give every time point's outlier
// estimate u/D, its variance 1/D and its chi-square u^2/D, and whose smoothed irregular at the
// last point gives the irregular's significance.
#pragma once

#include <cstdint>

#include "ucengine/instance_state.h"

// Fills the results' outlier arrays from `pool`. 0, kUvcNoMemory, or the engine's status.
int32_t uvcCheckAdditiveOutliers(const UvcWorkArea& area, HostPool* pool, UvcGroupResults& results);
