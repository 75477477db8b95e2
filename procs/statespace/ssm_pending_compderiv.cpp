#include "procs/statespace/ssm_pending_compderiv.h"

namespace ssm {

// placeholder: replaced at merge
int32_t sspArmaElementBlock(const SspTrendArmaTerm&, int32_t, double, double*) { return 1; }
// placeholder: replaced at merge
int32_t sspArmaDerivativePlacement(const SspTrendArmaTerm&, int32_t, const SspElementParm&,
                                   double*) {
  return 1;
}
// placeholder: replaced at merge
int32_t sspArmaTransitionDerivative(const SspTrendArmaTerm&, const SspElementParm&, SparseRows*) {
  return 1;
}
// placeholder: replaced at merge
int32_t sspVarmaArDerivative(SspVarmaSpec&, int32_t, const double*, int32_t, const double*, double*,
                             double*, double*, double*) {
  return 1;
}
// placeholder: replaced at merge
int32_t sspVarmaMaDerivative(SspVarmaSpec&, int32_t, const double*, int32_t, const double*, double*,
                             double*, double*, double*) {
  return 1;
}
// placeholder: replaced at merge
int32_t sspVarmaBlockCovariance(SspVarmaSpec&, int32_t, const double*, const double*, double*,
                                double*, double*) {
  return 1;
}

}  // namespace ssm
