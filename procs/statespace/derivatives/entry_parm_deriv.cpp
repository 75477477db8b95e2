// The single entries of the irregular variances carried in the state and of the DEPLAG
// coefficients.
#include "procs/statespace/derivatives/entry_parm_deriv.h"

#include "procs/statespace/model/system_assembly.h"

namespace ssm {

void sspCarriedIrregularDerivative(int32_t state, int32_t stateDim, double* packed) {
  if (state >= 0 && state < stateDim && packed != nullptr) sspPackedAt(packed, state, state) = 1.0;
}

void sspLagCoefficientDerivative(int32_t row, int32_t column, int32_t initial,
                                 SspDerivRowWriter& transition) {
  if (initial == 0) transition.setOne(row, column, 1.0);
}

}  // namespace ssm
