// The warning after a fit of a truncated response whose fitted means all lie beyond its
// truncation limit, where the likelihood rises without end towards an exponential tail.
#pragma once

#include "procs/limdep/estimation/fit_handoff.h"
#include "procs/limdep/likelihood/kernel_frame.h"
#include "procs/limdep/model/model_records.h"

namespace limdep {

struct ProcedureContext;

// For a model of one truncated equation (`likelihood.mainEquation`, its parameters at their
// estimates) with one fixed limit c and a path to it (c = 0 or an intercept): when every fitted
// mean m_i lies beyond c, the log likelihood along the path m_i -> c + k (m_i - c),
// sigma_i -> sqrt(k) sigma_i tends, as k grows, to that of exponential distributions from c,
//   sum_i w_i (log r_i - r_i |y_i - c|),   r_i = |c - m_i| / sigma_i^2;
// when that limit exceeds the fit's log likelihood by more than rounding, the fit is not a
// maximum: warning (688, 3966).
void ldvWarnIfTruncationTail(ProcedureContext& context, LdvLikelihoodContext& likelihood,
                             const OptimizerFitResult& fit, double used, bool oneEquation);

}  // namespace limdep
