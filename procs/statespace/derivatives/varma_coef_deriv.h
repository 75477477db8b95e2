// Derivatives of a VARMA coefficient matrix (Phi or Theta) with respect to one of its
// parameters: a factor p_a, an angle of the first orthogonal factor U or one of the second V.
// They recompute the side's factors and orthogonal factors from the parameter values, so they
// hold for whatever values are given.
#pragma once

#include <cstdint>

#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/model/varma_coefficients.h"

namespace ssm {

// d v / d t_a of the unit vector of sspVarmaUnitVector (m angles, m + 1 values out).
void sspUnitVectorDerivative(int32_t a, const double* angles, int32_t m, double* out);

// The three kernels. `position` counts within the side's own parameters (the factor a, or the
// angle within U's or V's angles). Output k values for a diagonal side (factor kernel only:
// the unit vector e_a), else k x k. 0, or 1 with nothing written when the side's parameters
// do not give a matrix or the position is out of range. `work`: sspVarmaCoefWorkDoubles(k)
// doubles.
int32_t sspVarmaFactorDerivative(const SspVarmaSide& side, int32_t position, double* out,
                                 double* work);
int32_t sspVarmaUAngleDerivative(const SspVarmaSide& side, int32_t position, double* out,
                                 double* work);
int32_t sspVarmaVAngleDerivative(const SspVarmaSide& side, int32_t position, double* out,
                                 double* work);

// dPhi (side 1) or dTheta (side 0) for component parameter `parm`: j = parm minus the side's
// first parameter selects the factor (j < k), U angle (next k(k-1)/2) or V angle kernel. 1 with
// nothing written when the side is absent, the identity, given in the statement, or parm is
// not one of its parameters; otherwise the kernel's result.
int32_t sspVarmaCoefDerivative(const SspVarmaSpec& spec, int32_t parm, int32_t side,
                               const double* values, double* out, double* work);

}  // namespace ssm
