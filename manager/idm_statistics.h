// The statistics of fit of an intermittent-demand model over its demand records, measured
// against its post-adjusted predictions when the options ask for the statistics of the
// adjusted forecasts.
#pragma once

#include <cstdint>

#include "framework/fit_statistics.h"
#include "manager/session_state.h"

// Region 0: the fit records (the records after the first, through the holdout), with the
// model's parameter count; region 1: the records held back by BACK, no parameters, the last
// rate before them as the benchmark. Each record's predicted rate takes the post-adjustments at
// its demand's period. Fills *out and returns 0; -4 when the object holds no fitted state or an
// adjusting series is missing, -3 when the region is empty or its statistics fail (*out is then
// left as it was).
int32_t mgrIdmAdjustedStatistics(MgrSessionState& session, ModelObject* object, int32_t region,
                                 FitStatistics* out);
