// Derivatives of the system matrices by one PARMS parameter: the parameter reaches the system only
// through program variables, and after each run of the program the host compiler gives the
// derivative of every variable its derivative block lists. The transition entries, the cycle
// pairs, and the disturbance and initial covariances follow by the chain rule from the value
// formulas of the system at a time point.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/model/deriv_blocks.h"

namespace ssm {

// The derivative values of one vector of a derivative block after the current run of the
// program, by derivative place; a place without a value (negative, or past what the compiler
// gave) reads 0.
struct SspDerivValues {
  const double* values = nullptr;
  int32_t count = 0;
  bool has(int32_t place) const { return place >= 0 && place < count; }
  double at(int32_t place) const { return has(place) ? values[place] : 0.0; }
};

// The derivatives by PARMS parameter `parm` (0-based) at time index t over the time gap: clears
// the target (`elementDerivCov2` with initial 1, `elementDerivCov` with initial 0), rewrites the
// parameter's own dT (its block's `transMatrix`, by the rule of both run paths:
// parm_transition_deriv.h) and fills the target. Nothing without derivative blocks. 0, or the nonzero status of a VARMA
// block's covariance.
int32_t sspParmDerivative(int32_t parm, SspContext& context, int32_t initial, double gap,
                          int32_t t);

// The covariance part: with initial 0 the local linear slope lists, then the block's disturbance
// (initial 0) or initial (initial 1) covariance lists, into the cleared packed target of order
// `stateDim`. 0, or the nonzero status of a VARMA block's covariance.
int32_t sspParmCovDerivative(const SspBlock& block, int32_t t, double gap, int32_t initial,
                             double* target, SspContext& context);

// The derivative of a predefined STATE item's covariance option (white noise, random walk,
// local linear, cycle, season, VARMA innovation) from the list's derivative values, written on
// every copy of the item's block: the scalar form on the diagonal, the diagonal form at the
// listed places, the full form as the listed entries (or, for a factor, dL L' + L dL'). With
// `slope` set the option is a local linear item's slope covariance, one copy on the slope states.
// `work` holds 3 w^2 + w(w+1)/2 doubles for the item's series count w.
void sspItemCovFormDerivative(const SspCovarianceSpec& form, const SspDerivValues& values,
                              int32_t slope, const SspDerivElementList& record,
                              const SspStateDecl& item, double* target, double* work);

}  // namespace ssm
