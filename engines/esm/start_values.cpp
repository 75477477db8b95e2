// Start values of SIMPLE, DOUBLE, LINEAR and DAMPTREND: the last valid value and minus the
// least-squares slope of the span (intercept and slope by the moment form of the normal
// equations, with the fall-back to slope 0 for a degenerate spread of positions).
#include "engines/esm/start_values.h"

#include <cmath>

#include "engines/esm/esm_conventions.h"
#include "engines/esm/esm_state.h"

namespace {

// Least-squares slope of the valid values on their positions t = 1..count: 0 for a single
// valid value or positions without spread. -2 when count < 2 or nothing is valid.
int32_t lineSlope(const double* y, const uint8_t* missing, int32_t count, double* slope) {
  *slope = kRtMissing;
  if (count < 2) return kEsmNoData;
  double n = 0.0, st = 0.0, stt = 0.0, sy = 0.0, sty = 0.0;
  for (int32_t k = 0; k < count; ++k) {
    if (esmIsFlagged(missing, k)) continue;
    const double t = static_cast<double>(k) + 1.0;
    n += 1.0;
    st += t;
    stt += t * t;
    sy += y[k];
    sty += t * y[k];
  }
  if (n == 0.0) return kEsmNoData;
  if (n == 1.0) {
    *slope = 0.0;
    return kEsmOk;
  }
  const double tMean = st / n;
  const double spread = stt / n - tMean * tMean;
  *slope = std::fabs(spread) < kEsmTiny ? 0.0 : (sty / n - tMean * (sy / n)) / spread;
  return kEsmOk;
}

}  // namespace

int32_t esmStartLevel(const double* y, const uint8_t* missing, int32_t count, double* level) {
  if (y == nullptr || level == nullptr || count < 1) return kEsmNoData;
  int32_t k = count - 1;
  while (k > 0 && esmIsFlagged(missing, k)) --k;
  if (k == 0) return kEsmNoData;
  *level = y[k];
  return kEsmOk;
}

int32_t esmStartTrend(HostPool* /*pool*/, const double* y, const uint8_t* missing, int32_t count,
                      int32_t wantTrend, double* level, double* trend) {
  if (trend == nullptr) return kEsmNoData;
  const int32_t status = esmStartLevel(y, missing, count, level);
  if (status != kEsmOk) return status;
  *trend = 0.0;
  if (wantTrend == 0) return kEsmOk;
  double slope = 0.0;
  const int32_t fit = lineSlope(y, missing, count, &slope);
  if (fit < 0) return fit;
  *trend = -slope;
  return fit;
}
