// The likelihood grid of an estimated BY group (DBCHECK's two-dimensional likelihood surface):
// the log likelihood along a line for every parameter and on a plane for every pair, around the
// estimates, each grid a table with its plot (the shared grids of procs/common).
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"

namespace ssm {

// How a grid evaluates the model at the context's current parameter values: minus twice the
// log likelihood into *value, 0 or the status of a pass that fails.
using SspGridEvaluation = int32_t (*)(SspContext& context, double* value);

// Every line, then every pair of parameters. After every grid the parameters are the estimates
// again and the model is evaluated once more there, so the system, the filter totals and the
// diffuse estimates that later stages read are those of the estimates. Returns the status of
// that last evaluation, 1 when there is no parameter or no output manager.
int32_t sspLikelihoodGrid(SspContext& context, SspGridEvaluation evaluate);

}  // namespace ssm
