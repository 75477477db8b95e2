// The default starting periods of free cycles, spread over the span of the data.
#include "procs/statespace/model/cycle_default_periods.h"

#include "runtime/missing.h"

namespace ssm {

double sspTimeSpan(int32_t timePoints, const double* spacings, double commonSpacing) {
  if (spacings == nullptr) return timePoints * commonSpacing;
  double span = 0;
  for (int32_t t = 0; t < timePoints; ++t) span += spacings[t];
  return span;
}

bool sspCyclePeriodKept(bool fixed, bool programmed, double period) {
  // Missing is tested first, so even a fixed period takes a default when it is missing.
  if (rtIsMissing(period)) return false;
  return fixed || (programmed && period > 0);
}

SspCyclePeriodDefaults::SspCyclePeriodDefaults(double span, int32_t longestSeason, int32_t cycles)
    : span_(span) {
  const int32_t season = longestSeason > 1 ? longestSeason : 1;
  period_ = season > 1 && span / season > 1 ? season + 5.0 : span / (cycles + 2);
  if (period_ < 2) period_ = 5;
  step_ = 0.75 * period_;
}

double SspCyclePeriodDefaults::next() {
  const double period = period_;
  period_ += step_;
  step_ *= 0.75;
  // This prepares the following call, not the period returned now. With span 24 and season 12 the
  // first call gives 17 and the step is 12.75; 29.75 passes the span, so the second gives 24 / 29
  // * 24, about 19.9.
  if (span_ < period_) period_ = span_ / (span_ + 5) * span_;
  return period;
}

}  // namespace ssm
