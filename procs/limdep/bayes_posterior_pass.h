// The posterior analysis of one BY group's Bayesian run: the fit, prior and posterior summaries,
// intervals and convergence diagnostics written after the sampler delivered its sample.
#pragma once

#include <cstdint>

#include "procs/limdep/bayes_run_record.h"

namespace limdep {

// Writes the group's posterior tables. 0, a positive value when the run is to end after a
// message, or the procedure status to end the step with.
int32_t ldvRunPosteriorAnalysis(const LdvBayesRun& run);

}  // namespace limdep
