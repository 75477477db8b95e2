// The objective record of a stored-model BY group made ready for the estimation: its work
// arrays from the group's pool and the adjoint gradient's per-parameter terms from the run
// model's parameter records. The settings, hooks, derivative targets, fit data, dH arrays and
// smoother parameters are the driver's to fill.
#pragma once

#include <cstdint>

#include "procs/statespace/model/run_model.h"
#include "procs/statespace/stored/run_objective_state.h"

namespace ssm {

// Work arrays for state dimension m and n parameters (the smoother sums, the disturbance
// inverse and its work, the step area, scores, solution gradient and Hessian, the four gradient
// check stores), the observation-variance derivative rows of the run's observations when the
// driver gave none, and `terms` (n records) classified as sspRunParmTermsB does. 0, or -1 when an
// allocation fails (the record is then unusable).
int32_t sspPrepareRunObjectiveB(SspRunModel& run, SspRunObjective& objective, HostPool* pool,
                                int32_t m, SspAdjointParmTerms* terms);

// The estimation settings the run model carries from the procedure's options: the optimizer
// (the engine object unless its use is switched off), technique, iteration limit, multiple
// starts, gradient checks, the adjoint gradient (unless the run disabled it), the engine's
// stored options and the journal.
void sspRunObjectiveSettingsB(const SspRunModel& run, SspRunObjective& objective);

// The adjoint terms of every parameter, erring towards more work rather than a missed score:
// a parameter with a dH array enters the noise, one with loading derivative rows in the fit
// data the loadings; every parameter but an IRREG variance in the observation noise counts as
// entering both covariances (a covariance it does not move adds a zero trace); with spacings
// that vary, every covariance parameter is traced per step.
void sspRunParmTermsB(const SspRunModel& run, const SspRunObjective& objective,
                      SspAdjointParmTerms* terms);

}  // namespace ssm
