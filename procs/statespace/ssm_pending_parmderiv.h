// Routines of the component-parameter derivatives and of the VARMA blocks that the PARMS-parameter
// derivatives call.
#pragma once

#include <cstdint>

#include "procs/statespace/ssm_decl_components.h"

namespace ssm {

// The two-state continuous-time trend covariance at states first, first + 1 of the packed
// matrix: the initial value or the value over the gap, times the multiplier, or with the
// derivative flag their derivatives by the rate (scaled by `scale`).
// placeholder: replaced at merge
int32_t sspContTrendCovariance(double rate, double scale, int32_t initial, double gap,
                               int32_t derivative, int32_t firstState, double multiplier,
                               double* packed);

// One ARMA trend element's unit-variance stationary (initial) or disturbance covariance block,
// times the scale, placed at the element's position in the packed matrix.
// placeholder: replaced at merge
int32_t sspArmaElementBlock(const SspTrendArmaTerm& spec, int32_t initial, double scale,
                            double* packed);

// A VARMA block's disturbance covariance and, when wanted, its stationary initial covariance
// from the packed k x k innovation covariance; `blockCov` is the block's current packed
// disturbance covariance. 0, or the stationary solver's status.
// placeholder: replaced at merge
int32_t sspVarmaBlockCovariance(const SspVarmaSpec& spec, int32_t wantInitial,
                                const double* innovation, const double* blockCov, double* outQ,
                                double* outP0, double* work);

}  // namespace ssm
