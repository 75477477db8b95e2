// Closed forms of the spacing- and rate-dependent TREND entries.
#include "procs/statespace/model/trend_values.h"

#include <cmath>

#include "procs/statespace/statements/component_records.h"
#include "runtime/trap_math.h"

namespace ssm {

bool sspTrendIntegratedRate(int32_t kind) {
  return kind == kSspTrendDecay || kind == kSspTrendGrowth;
}

bool sspTrendAutoregressiveRate(int32_t kind) {
  return kind == kSspTrendDecayOu || kind == kSspTrendGrowthOu;
}

// With an integrated kind, variance 1, rate -1 and h 1, x is about 0.368, so q00 = 1, q10 is about
// -0.632 and q11 about 0.432. The square of x stands for exp(2 r h), which the autoregressive form
// computes directly.
SspRateTrendEntries sspRateTrendEntries(int32_t kind, double variance, double rate, double h) {
  const double v = variance, r = rate;
  const double x = rtExp(r * h);
  if (sspTrendIntegratedRate(kind))
    return {x, v * h / (r * r), v * (1.0 - x) / (r * r * r), v * (x * x - 1.0) / (2.0 * r * r * r)};
  return {x, 0.0, 0.0, v * (rtExp(2.0 * r * h) - 1.0) / (2.0 * r)};
}

double sspTrendStationaryDamping(double phi) {
  constexpr double kDampingCap = 0.9999;
  // The negated comparison is true for NaN, which therefore passes through unchanged. A damping of
  // -1.2 becomes -0.9999.
  if (!(std::fabs(phi) >= 1.0) || !std::isfinite(phi)) return phi;
  return phi > 0 ? kDampingCap : -kDampingCap;
}

double sspTrendStationaryVariance(int32_t kind, double variance, double rate) {
  if (kind == kSspTrendDampedLocalLinear) {
    const double phi = sspTrendStationaryDamping(rate);
    return variance / (1.0 - phi * phi);
  }
  // This test comes before the divisions, so a rate of 0 does not reach them.
  if (!sspTrendRateHasStationaryStart(rate)) return 0.0;
  // Variance 2 and rate -0.5 give 8 here and 2 in the autoregressive form below.
  if (sspTrendIntegratedRate(kind)) return -variance / (2.0 * rate * rate * rate);
  return -variance / (2.0 * rate);
}

bool sspTrendRateHasStationaryStart(double rate) { return rate < 0.0; }

}  // namespace ssm
