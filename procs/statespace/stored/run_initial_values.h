// Starting values and default bounds of the parameters of a stored-model run: named parameters
// from their program variables (or from their bounds when the variable is missing), built-in
// parameters by the rule both paths share (estimation/parameter_start_values.h,
// sspBuiltinParmStarts) over the run's records of them, inside the region that keeps variances
// positive, dampings and ARMA coefficients stationary and discrete-time cycle periods above two.
// The parameter vector is then saved; every BY group starts from the saved copy.
#pragma once

#include <cstdint>

#include "procs/statespace/stored/run_layout.h"
#include "procs/statespace/model/run_model.h"

namespace ssm {

// Sets every parameter's start and the built-in parameters' default bounds (bounds not set here
// keep their values), binds irregular variance symbols to the program's values, and copies the
// parameter vector into the saved copy (the model part's starting values).
void sspInitialValues(SspRunModel& run, SspLayoutInputs& inputs);

}  // namespace ssm
