// The rows of dT by one PARMS parameter.
#include "procs/statespace/derivatives/parm_transition_deriv.h"

#include "procs/statespace/derivatives/cycle_rotation_deriv.h"
#include "procs/statespace/derivatives/trend_value_deriv.h"

namespace ssm {

// Writes one parameter's rows of dT in three passes: programmed entries, rate-state entries of the
// trends, then rotation rows of the cycles. The passes fetch their records through the view's
// callbacks, and a null callback skips its pass. They share one lookup of derivative values, which
// gives 0 for a place out of range.
void sspParmTransitionRows(const SspParmTransitionView& v, SspDerivRowWriter& rows) {
  const auto at = [&v](int32_t place) {
    return v.values != nullptr && place >= 0 && place < v.valueCount ? v.values[place] : 0.0;
  };
  for (int32_t k = 0; k < v.entryCount && v.entry != nullptr; ++k) {
    const SspParmTransitionEntry e = v.entry(v.source, k);
    if (e.row < 0) continue;
    rows.begin(e.row);
    rows.add(e.column, at(e.place));
  }
  for (int32_t k = 0; k < v.trendCount && v.trend != nullptr; ++k) {
    const SspParmRateTrend t = v.trend(v.source, k);
    const double d = at(t.place);
    // With first 4, per 2 and two series, the calls get states 4 and 6 and set the diagonal
    // entries at 5 and 7.
    for (int32_t j = 0; j < t.seriesCount; ++j)
      sspTrendRateEntryRow(rows, t.kind, t.first + j * t.per, t.rate, d, v.gap);
  }
  for (int32_t k = 0; k < v.cycleCount && v.cycle != nullptr; ++k) {
    const SspParmCycle c = v.cycle(v.source, k);
    if (c.seriesCount <= 0 || c.period == 0.0) continue;
    sspCycleDerivRows(rows, c.first, c.seriesCount,
                      sspCycleRotationDerivative({c.rho, c.period, c.continuous, v.gap,
                                                  at(c.dampingPlace), at(c.periodPlace)}));
  }
}

}  // namespace ssm
