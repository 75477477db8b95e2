// The outliers a diagnosed model carries as regressors, by name: "AO43OBS" an additive outlier
// at observation 43 (1 there, 0 elsewhere), "LS43OBS" a level shift from observation 43 on (1
// from there to the end), "TLS43_4OBS" a temporary level shift of 4 observations from
// observation 43. Observations count from 1 at the first row of the series. A model that names
// such a regressor can be fitted again from the series alone: whoever binds the model's inputs
// makes the column from the name when the data have no series of that name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum : int32_t {
  kRtOutlierAdditive = 1,
  kRtOutlierLevelShift = 2,
  kRtOutlierTemporaryShift = 3,
};

struct RtOutlierEvent {
  int32_t kind = kRtOutlierAdditive;
  int64_t observation = 1;  // 1-based
  int64_t duration = 0;     // of a temporary level shift
};

// The name of the outlier; empty for an unknown kind, an observation below 1 or a temporary
// shift without a positive duration.
std::u16string rtOutlierEventName(const RtOutlierEvent& outlier);

// The outlier a name stands for (letters in either case); false when the name is no outlier's.
bool rtParseOutlierEventName(std::u16string_view name, RtOutlierEvent* out);

// The outlier's regressor over n positions (0-based: position = observation - 1): for an
// additive outlier 1 at its position; for a level shift 1 from its position to the end; for a
// temporary shift 1 for `duration` positions from its position, cut at the end; 0 elsewhere
// (all 0 when the position is outside 0..n-1).
void rtOutlierColumn(int32_t kind, int64_t position, int64_t duration, int64_t n, double* column);
