// A TREND's initial covariance at layout, for both run paths.
#include "procs/statespace/model/trend_initial_cov.h"

#include <cmath>

#include "procs/statespace/model/dependent_entries.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/model/trend_values.h"
#include "procs/statespace/statements/component_records.h"
#include "runtime/missing.h"

namespace ssm {
namespace {

double orElse(double v, double fallback) { return rtIsMissing(v) ? fallback : v; }

}  // namespace

// The shape checks come before any write. A pair kind with one state per series is refused for the
// first series already, and all series share that state count, so a return of -1 leaves the matrix
// as it was.
int32_t sspTrendLayoutInitialCov(const SspTrendInitialView& trend, double* initialCov, int32_t t) {
  if (trend.kind < kSspTrendRandomWalk || trend.kind > kSspTrendGrowthOu) return -1;
  const int32_t per = trend.statesPerSeries;
  if (per < 1) return -1;
  if (initialCov == nullptr) return 0;
  const int32_t n = trend.seriesCount >= 1 ? trend.seriesCount : 1;
  const auto set = [&](int32_t element, double v) {
    sspPackedAt(initialCov, element, element) = v;
  };
  const bool damped = trend.kind == kSspTrendDampedLocalLinear;
  const bool rate = sspTrendIsRateKind(trend.kind);
  for (int32_t j = 0; j < n; ++j) {
    const int32_t first = t + j * per;
    // Without a callback every value counts as missing, so the fallbacks below decide each entry.
    const SspTrendInitialValues v =
        trend.values != nullptr
            ? trend.values(trend.user, j)
            : SspTrendInitialValues{kRtMissing, kRtMissing, kRtMissing, kRtMissing, kRtMissing};
    const bool twoStates = per >= 2;
    if (!damped && !rate) {
      // RW, LL, PS: every state diffuse, or the given initial variances.
      for (int32_t e = 0; e < per; ++e) {
        if (!trend.initialVariancesGiven)
          set(first + e, 1.0);
        else if (e == 0)
          set(first, orElse(v.firstInitial, 1.0));
        else if (e == 1)
          set(first + 1, orElse(v.secondInitial, 1.0));
        else
          set(first + e, 0.0);
      }
      continue;
    }
    if (!twoStates) return -1;
    // For the damped and rate kinds this test precedes the given variances, so a trend with both
    // flags set gets 1 on both states.
    if (trend.allDiffuse) {
      set(first, 1.0);
      set(first + 1, 1.0);
      continue;
    }
    if (trend.initialVariancesGiven)
      set(first, orElse(v.firstInitial, 1.0));
    else if (damped)
      set(first, 1.0);
    if (damped) {
      const double phi = v.rate;
      // With phi 0.8 and slope variance 0.36 the entry is 0.36 / (1 - 0.64) = 1. For |phi| of 1 or
      // more nothing is written, so the damping cap inside sspTrendStationaryVariance does not act
      // here.
      if (!rtIsMissing(phi) && std::fabs(phi) < 1.0)
        set(first + 1, sspTrendStationaryVariance(trend.kind, orElse(v.slopeVariance, 0.0), phi));
      continue;
    }
    // When rate and variance are both missing, the integrated and the autoregressive forms give
    // the same 0.5.
    const double r = orElse(v.rate, -1.0);
    if (sspTrendRateHasStationaryStart(r))
      set(first + 1, sspTrendStationaryVariance(trend.kind, orElse(v.variance, 1.0), r));
  }
  return 0;
}

}  // namespace ssm
