// Start values of SIMPLE, DOUBLE, LINEAR and DAMPTREND: the last valid value and minus the
// least-squares slope of the span from the summary regression.
#include "engines/esm/start_values.h"

#include <cmath>

#include "engines/esm/esm_conventions.h"
#include "engines/esm/esm_state.h"
#include "engines/esm/series_regression.h"

int32_t esmStartLevel(const double* y, const uint8_t* missing, int32_t count, double* level) {
  if (y == nullptr || level == nullptr || count < 1) return kEsmNoData;
  int32_t k = count - 1;
  while (k > 0 && esmIsFlagged(missing, k)) --k;
  if (k == 0) return kEsmNoData;
  *level = y[k];
  return kEsmOk;
}

int32_t esmStartTrend(HostPool* pool, const double* y, const uint8_t* missing, int32_t count,
                      int32_t wantTrend, double* level, double* trend) {
  if (trend == nullptr) return kEsmNoData;
  const int32_t status = esmStartLevel(y, missing, count, level);
  if (status != kEsmOk) return status;
  *trend = 0.0;
  if (wantTrend == 0) return kEsmOk;
  double intercept = kRtMissing, slope = kRtMissing;
  const int32_t fit = esmSeriesRegression(pool, y, missing, count, 0, &intercept, &slope, nullptr,
                                          nullptr, nullptr);
  if (fit < 0) return fit;
  *trend = -slope;
  return fit;
}
