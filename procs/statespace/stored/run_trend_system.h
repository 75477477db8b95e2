// The trend step of a stored-model run's system build: for every active TREND component the
// values of its transition entries, its disturbance covariance block in Q and, in the initial
// build, its non-diffuse initial covariance in P*, over the spacing h of the build. The
// discrete kinds (101 to 103) ignore h; the polynomial kind (104) and the continuous-time
// kinds (105 to 108) integrate over it; an ARIMA-type trend (109) rewrites its whole block
// through the ARMA block routines of the main path. Only values in the layout's pattern change.
#pragma once

#include <cstdint>

#include "procs/statespace/stored/run_build_target.h"
#include "procs/statespace/model/run_model.h"

namespace ssm {

// The trend entries of every active trend, in array order, for one build. The system builder
// calls it after the STATE elements and before the irregulars and the response rows, in the
// initial build (step.initialBuild 1, P* included) and in every time-point build. A trend's
// refresh flags decide what a build may leave alone: a time-point build rewrites only what
// changes with time, an initial build also what depends on parameters. 0, or the nonzero
// status of an ARIMA-type trend whose stationary covariance cannot be formed (the build ends
// there; the trends before it are written).
int32_t sspRunTrendEntries(SspModelPart& model, const SspRunBuildTarget& target,
                           const SspRunBuildStep& step);

}  // namespace ssm
