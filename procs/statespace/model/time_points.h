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
// The gap before time point `point` in ID intervals: its entry of the time pattern's gap table
// (one per time point, 0 at the first; none when the points are equally spaced), 1 without the
// table, at the first point and past the last. The system's passes build over this gap.
double sspGapBeforePoint(const double* pointGaps, int32_t pointCount, int32_t point);
// A BY group's gaps as both run paths hold them: the time pattern's gap table (null for equally
// spaced points) and the spacing of each row from the row before it (0 within a time point).
struct SspRowGaps {
  const double* pointGaps = nullptr;
  const double* rowSpacings = nullptr;
  int32_t rowCount = 0;
};
// The gap before the time point of row `row`: that point's first row's spacing, 1 at the first
// point and without a gap table (equally spaced points are one step apart, as the system's
// passes take them).
double sspGapBeforeRow(const SspRowGaps& gaps, int32_t row);
// What "_ID_DELTA_" holds while the program runs for row `observation` (`sspGapBeforeRow` of
// the context's group).
double sspGapBeforeRow(const SspContext& context, int32_t observation);
// Sets "_ID_DELTA_", when the program has it, to `sspGapBeforeRow` of the row.
void sspPlaceGapBeforeRow(SspContext& context, int32_t observation);

}  // namespace ssm
