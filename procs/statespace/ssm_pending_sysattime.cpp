#include "procs/statespace/ssm_pending_sysattime.h"

namespace ssm {

// placeholder: replaced at merge
int32_t sspArmaTransitionPart(SspVarmaSpec&, const double*, double*) { return 1; }

// placeholder: replaced at merge
int32_t sspArmaCovariancePart(SspVarmaSpec&, const double*, double*, int32_t, double*, double*) {
  return 1;
}

// placeholder: replaced at merge
int32_t sspArmaBlockIndex(const SspTrendArmaTerm&, int32_t, double*, SparseRows*, int32_t,
                          SparseRows*, double*, double*, const double*, double*, double) {
  return 1;
}

}  // namespace ssm
