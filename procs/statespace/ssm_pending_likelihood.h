// Routines of other parts of the estimation that the filter binding and the objectives call and
// that are built alongside them: the system at a time point, the derivatives of the system
// matrices by the PARMS and component parameters, the adjoint objective and the ARMA chain rule.
#pragma once

#include <cstdint>

#include "procs/statespace/ssm_context.h"

namespace ssm {

// placeholder: replaced at merge
// The system matrices at time index t with time gap `gap` (initial 1: the driver's initial
// call; withTranspose 1: keep the transposed copy in step). 0 or a failure status.
int32_t sspSystemAtTime(SspContext& context, int32_t t, double gap, int32_t initial,
                        int32_t withTranspose);

// placeholder: replaced at merge
// dQ and dT (initial 0) or dP0 (initial 1) of component parameter `component` (0-based).
int32_t sspComponentParmDerivative(int32_t component, SspContext& context, int32_t initial,
                                   double gap, int32_t t);

// placeholder: replaced at merge
// dQ (initial 0) or dP0 (initial 1) and the dT entries of PARMS parameter `parm` (0-based).
int32_t sspParmDerivative(int32_t parm, SspContext& context, int32_t initial, double gap,
                          int32_t t);

// placeholder: replaced at merge
// The objective and its gradient by the adjoint pass; 0 or a failure status.
int32_t sspObjectiveAdjoint(SspContext& context, double* f, double* g);

// placeholder: replaced at merge
// The chain rule from ARMA polynomial coefficients to the estimated parameters, on g in place.
void sspArmaGradientChain(SspContext& context, double* g);

}  // namespace ssm
