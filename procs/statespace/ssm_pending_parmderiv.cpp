// Stand-ins for routines of the component-parameter derivatives and of the VARMA blocks, so that
// the PARMS-parameter derivatives link before those routines are merged.
#include "procs/statespace/ssm_pending_parmderiv.h"

namespace ssm {

// placeholder: replaced at merge
int32_t sspContTrendCovariance(double, double, int32_t, double, int32_t, int32_t, double, double*) {
  return 1;
}

// placeholder: replaced at merge
int32_t sspArmaElementBlock(const SspTrendArmaTerm&, int32_t, double, double*) { return 1; }

// placeholder: replaced at merge
int32_t sspVarmaBlockCovariance(const SspVarmaSpec&, int32_t, const double*, const double*, double*,
                                double*, double*) {
  return 1;
}

}  // namespace ssm
