// The warning after a fit whose log likelihood at the estimates leans on the tail guard: some
// observations' probabilities lie below LIMITLOG=, where -log P continues along its tangent
// instead of growing without bound, so the listed value is not the model's log likelihood and
// the point can be a false maximum (a correlation run onto its bound, where those probabilities
// vanish).
#pragma once

#include <cstdint>

#include "procs/limdep/estimation/fit_handoff.h"
#include "procs/limdep/likelihood/kernel_frame.h"

namespace limdep {

struct ProcedureContext;

// The objective of `kernel` (-log L) at the parameters' current values, with the guard as set
// and with it moved to the smallest normal double (every probability above that takes its
// logarithm); when the second exceeds the first by more than 1e-6 (1 + |log L|), warning
// (688, 3967) with the guard, the listed log likelihood and the bound that the model's log
// likelihood lies under. The guard is set back as it was.
void ldvWarnIfTailGuarded(ProcedureContext& context, LdvLikelihoodContext& likelihood,
                          int32_t (*kernel)(LdvKernelCall&));

}  // namespace limdep
