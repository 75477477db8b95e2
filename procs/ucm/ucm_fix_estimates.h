// A description copy fixed at a BY group's estimates: every parameter of every present
// component is held fixed at the value the estimation reached, so that what is built from the
// copy (a score, a filter pass, a simulation) is the fitted model and estimates nothing.
#pragma once

#include "engines/ucm/ucm_description.h"
#include "procs/ucm/ucm_results.h"

namespace ucm {

// Marks every parameter of `copy` fixed and given: the variances of the irregular, level,
// slope, autoregression, seasons, harmonic-list seasons, block and spline seasons, cycles and
// random regressors, the damping factors and cycle frequencies, and the coefficients of the
// irregular's ARMA factors and of the dependent lags. With `results` (after a successful
// estimation) each value is the fitted description's, which holds the estimates and, when the
// scale was profiled out, the fixed variances times the scale; without, only the flags are
// set. The fitted description must be the estimate of a description shaped as `copy` (the
// same component counts); parts it lacks keep their values.
void ucpFixDescriptionAtEstimates(const UcpGroupResults* results, uv_ucm& copy);

}  // namespace ucm
