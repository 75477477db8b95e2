// The fit summary's part of a random-parameters fit: the model summary (random effects,
// SUBJECT variable, integration method and its settings) and the covariance parameters of the
// random coefficients, Sigma = C'C, with delta-method standard errors.
#pragma once

#include <cstdint>
#include <vector>

#include "procs/limdep/likelihood/random_parameters.h"
#include "procs/limdep/output/printed_tables.h"

namespace limdep {

// Fills summary.random and summary.randomParameters from the fit's Cholesky parameters (their
// current values) and the packed covariance of the n active parameters (empty: no standard
// errors).
void ldvRandomParametersSummary(const RandomFitState& fit, const std::vector<double>& covariance,
                                int32_t n, FitSummaryInput& summary);

}  // namespace limdep
