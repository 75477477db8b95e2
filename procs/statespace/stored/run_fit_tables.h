// The stored-model and scoring paths' views of the fit tables (output/fit_tables.h,
// output/press_table.h): FitSummary and InformationCriteria from the final filter pass's totals
// and the optimizer run, PRESS from the additive-outlier estimates of the smoothing run.
#pragma once

#include "procs/statespace/output/fit_tables.h"
#include "procs/statespace/output/press_table.h"
#include "procs/statespace/model/run_model.h"

namespace ssm {

// FitSummary's totals (null without a final filter pass), the run's parameter count and the
// optimizer detail rows (missing values for a BY group evaluated at fixed values).
SspFitView sspRunFitView(const SspRunModel& run);
// PRESS over the response values of every observation row (one value per response and row);
// no names without the smoothing run's estimates.
SspPressView sspRunPressView(const SspRunModel& run);

}  // namespace ssm
