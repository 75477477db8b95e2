// The scoring run's view of the PRESS table (output/press_table.h), from the additive-outlier
// estimates of the smoothing run.
#pragma once

#include "procs/statespace/output/press_table.h"
#include "procs/statespace/model/run_model.h"

namespace ssm {

// PRESS over the response values of every observation row (one value per response and row);
// no names without the smoothing run's estimates.
SspPressView sspRunPressView(const SspRunModel& run);

}  // namespace ssm
