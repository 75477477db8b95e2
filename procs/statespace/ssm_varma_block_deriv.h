// Derivatives of a VARMA block's transition, disturbance covariance and stationary initial
// covariance with respect to one AR-side or MA-side parameter, at the block's current
// matrices (those of the last sspArmaTransitionPart and, for the initial covariance, the
// operator of the last sspArmaCovariancePart with the initial flag).
#pragma once

#include <cstdint>

#include "procs/statespace/ssm_decl_components.h"

namespace ssm {

// The block derivatives of one parameter. blockQ is the block's current disturbance covariance
// (packed e; its upper-left k x k block is the innovation covariance). Outputs: dT in the
// form of the block's transition (e x e row-major, or the k diagonal values of a diagonal
// AR-only block), dQ and dP0 (packed e). dT and dQ are always written (zeros where the parameter
// does not act); dP0 only with `initial` (0 for a diffuse block). Returns 0, 1 with nothing
// written when parm is not a parameter of the side or its values give no matrix, or the status
// of the initial-covariance derivative (1 for a diagonal AR-only block with some
// 1 - phi_i phi_j not positive). `work`: sspVarmaWorkDoubles(spec) doubles.
int32_t sspVarmaArDerivative(const SspVarmaSpec& spec, int32_t parm, const double* values,
                             int32_t initial, const double* blockQ, double* dT, double* dQ,
                             double* dP0, double* work);
int32_t sspVarmaMaDerivative(const SspVarmaSpec& spec, int32_t parm, const double* values,
                             int32_t initial, const double* blockQ, double* dT, double* dQ,
                             double* dP0, double* work);

}  // namespace ssm
