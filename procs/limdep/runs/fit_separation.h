// The warnings after a discrete fit whose likelihood has no maximum or whose fitted
// probabilities reach 0 or 1: the data separated (every observation fitted with probability 1,
// or a direction of the coefficients and thresholds found along which no observation's
// probability falls), or some observations fitted with probabilities that are 0 or 1 to the
// precision of a double, the mark of quasi-separation.
#pragma once

#include "procs/limdep/likelihood/kernel_frame.h"
#include "procs/limdep/model/model_records.h"
#include "procs/limdep/estimation/fit_handoff.h"

namespace limdep {

struct ProcedureContext;

// For a fit whose first equation (`likelihood.mainEquation`, its parameters at their estimates)
// is discrete: warning (688, 3951) when every equation is discrete (the likelihood a probability)
// and the log likelihood is 0 to within 1e-6 per observation;
// otherwise, for a model of that one equation (`oneEquation`) without RESTRICT or BOUNDS
// statements, warning (688, 3968) when the linear program of fit_separation.cpp finds the data
// separated (completely or quasi-completely), whatever the link; else warning (688, 3962) with
// the count when the probability of an observation's observed level lies within 10 DBL_EPSILON
// of 0 or 1 (the rule of R's glm.fit).
void ldvWarnIfSeparated(ProcedureContext& context, LdvLikelihoodContext& likelihood,
                        const OptimizerFitResult& fit, double used, bool oneEquation);

}  // namespace limdep
