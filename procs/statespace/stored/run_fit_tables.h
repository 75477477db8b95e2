// The fit tables of the stored-model and scoring paths: FitSummary and InformationCriteria from
// the final filter pass's totals, PRESS from the additive-outlier estimates of the smoothing
// run, and ConvergenceStatus from the optimizer run's verdict. The tables are those of the main
// path, written by the same writers.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/stored/run_model.h"

namespace ssm {

// FitSummary and InformationCriteria with the run's parameter count. 0 (also under the no-print
// option and without filter totals); 1 without output when the quadratic form of the likelihood
// is negative below -1e-12, which the driver reports before it abandons the BY group.
int32_t sspTabFitStatisticsB(SspContext& context, const SspRunModel& run);

// PRESS, when the PRESS option is set and the no-print option is not, over the response values
// of every observation row (one value per response and row). Returns 0.
int32_t sspTabPressB(SspContext& context, const SspRunModel& run);

// ConvergenceStatus from the optimizer run's status and iteration count (a message under the
// no-print option); nothing when the run kept no optimizer results. Returns 0.
int32_t sspTabConvergenceStatusB(SspContext& context, const SspRunModel& run);

}  // namespace ssm
