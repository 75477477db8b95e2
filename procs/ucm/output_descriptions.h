// The component description tables beyond the trend, season and cycle summaries: the block
// seasons, the spline seasons and the significance of each harmonic of the trigonometric
// seasons; and the filling of what they show from the statements and the computation's results.
#pragma once

#include "procs/ucm/output_model.h"
#include "procs/ucm/ucm_context.h"
#include "procs/ucm/ucm_results.h"

namespace ucm {

// The block and spline season descriptions, the seasons' harmonic tests and print requests and
// the cycles' amplitudes, after the season and cycle descriptions have been filled.
void ucpDescribeMoreComponents(const UcpContext& context, const UcpGroupResults& results,
                               UcpOutputGroup& g);

// "BlockSeasonDescription" and "SplineSeasonDescription", each when its component exists.
void ucpWriteBlockAndSplineSeasonDescriptions(void* manager, const UcpOutputGroup& g);
// "SeasonHarmonics": the harmonics of every trigonometric season whose statement asks for them.
void ucpWriteSeasonHarmonics(void* manager, const UcpOutputGroup& g);

}  // namespace ucm
