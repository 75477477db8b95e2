// Placeholders of the functions declared in ssm_pending_smoothing.h: each reports failure and
// writes nothing.
#include "procs/statespace/ssm_pending_smoothing.h"

#include "runtime/missing.h"

namespace ssm {

// placeholder: replaced at merge
int32_t sspCbComponentValues(SspContext&, int32_t, int32_t, const SmootherStoredState*,
                             const SmoothedStateRecord*, int32_t, int32_t, const double*,
                             const double*) {
  return 1;
}

// placeholder: replaced at merge
int32_t sspItemValues(SspContext&, int32_t, int64_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                      const double*, const double*, const FilterStateRecord*,
                      const SmoothedStateRecord*, int32_t, int32_t, const double*, const double*) {
  return 1;
}

// placeholder: replaced at merge
int32_t sspEvalItemValues(SspContext&, int32_t, int64_t, int32_t, int32_t, int32_t, int32_t,
                          const double*, const double*, const FilterStateRecord*,
                          const SmoothedStateRecord*, int32_t, int32_t, const double*,
                          const double*) {
  return 1;
}

// placeholder: replaced at merge
double sspShockChiSquare(const SspShockEffect&, const double*, const double*, double, char*,
                         double*) {
  return kRtMissing;
}

}  // namespace ssm
