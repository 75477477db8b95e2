// Start values of the non-seasonal smoothing models. They describe the end of the series: the
// last valid value is the level, and the trend (when wanted) is minus the least-squares slope,
// because every pass first smooths backwards in time from them.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

// *level = the value at the last valid position of y[0..count-1] (missing flags nonzero mark
// unusable values; null flags none). 0, or -2 when that position is the first of the span
// (a one-position span, only the first value valid, or nothing valid).
int32_t esmStartLevel(const double* y, const uint8_t* missing, int32_t count, double* level);

// The level as esmStartLevel and a trend of 0; with wantTrend set, the trend is minus the
// slope of the least-squares line of the valid values on their positions 1..count, and the
// status is the summary regression's: 0, or -2 when fewer than two positions or no valid value.
int32_t esmStartTrend(HostPool* pool, const double* y, const uint8_t* missing, int32_t count,
                      int32_t wantTrend, double* level, double* trend);
