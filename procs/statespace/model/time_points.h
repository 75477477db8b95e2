// The rows of a BY group's time points: with ID values the time-point table of the data
// loading, else one row per time point.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"

namespace ssm {

// Whether the BY group has ID values.
bool sspHasIdValues(const SspContext& context);
// The first row of time point t: from the time-point table with ID values, else t.
int64_t sspFirstRowOfTime(const SspContext& context, int32_t t);
// What "_ID_DELTA_" holds while the program runs for row `observation`: the gap before the
// row's time point in ID intervals, 1 at the first point and where the points are equally
// spaced (the spacing the system's passes give the gap before a time point).
double sspGapBeforeRow(const SspContext& context, int32_t observation);
// Sets "_ID_DELTA_", when the program has it, to `sspGapBeforeRow` of the row.
void sspPlaceGapBeforeRow(SspContext& context, int32_t observation);

}  // namespace ssm
