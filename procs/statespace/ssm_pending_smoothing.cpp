// The component values (filtered and smoothed TREND, COMP and EVAL items and the smoothed signal)
// and the maximal-shock statistic that the smoothing pass asks for are not computed yet: these
// stand-ins report that they did nothing (1, or a missing statistic) and write nothing, so the
// pass leaves those arrays as it allocated them and the tables that read them are not written.
#include "procs/statespace/ssm_pending_smoothing.h"

#include "runtime/missing.h"

namespace ssm {

// Not computed yet (see the top of the file).
int32_t sspCbComponentValues(SspContext&, int32_t, int32_t, const SmootherStoredState*,
                             const SmoothedStateRecord*, int32_t, int32_t, const double*,
                             const double*) {
  return 1;
}

// Not computed yet (see the top of the file).
int32_t sspItemValues(SspContext&, int32_t, int64_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                      const double*, const double*, const FilterStateRecord*,
                      const SmoothedStateRecord*, int32_t, int32_t, const double*, const double*) {
  return 1;
}

// Not computed yet (see the top of the file).
int32_t sspEvalItemValues(SspContext&, int32_t, int64_t, int32_t, int32_t, int32_t, int32_t,
                          const double*, const double*, const FilterStateRecord*,
                          const SmoothedStateRecord*, int32_t, int32_t, const double*,
                          const double*) {
  return 1;
}

// Not computed yet (see the top of the file).
double sspShockChiSquare(const SspShockEffect&, const double*, const double*, double, char*,
                         double*) {
  return kRtMissing;
}

}  // namespace ssm
