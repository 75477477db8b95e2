// Rounded tick values of a plot axis: a frame of round numbers around the data range and the
// step (1, 2, 2.5 or 5 times a power of ten) that gives at most the wanted number of ticks.
// Shared by the procedures' annual-season panels and the host's graph templates.
#pragma once

#include <cstdint>

// Ticks for values in [lo, hi]: `first`, `step` and `count` out. Returns 0 (ticks found), -1
// (no round step: the range divided evenly), 1 (maxTicks below 3), 2 (lo or hi not finite, or
// lo not below hi) or 3 (fewer than 3 ticks). includeZero widens the range to reach 0;
// dataCoverage (0.25 to 0.8, else 0.6) is the least share of the tick span the data must cover,
// frameCoverage (0.5 to 0.9, else 0.8) the least share of the frame.
int32_t rtAxisTicks(double lo, double hi, int32_t maxTicks, int32_t includeZero,
                    double dataCoverage, double frameCoverage, double* first, double* step,
                    int32_t* count);
