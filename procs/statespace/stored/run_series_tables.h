// The stored-model and scoring paths' view of the response, forecast, component and aggregate
// tables, which the shared walk (output/series_tables.h) writes.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/output/series_tables.h"
#include "procs/statespace/model/run_model.h"

namespace ssm {

// The item kinds of the run's components, in the order their subgroups are written.
enum SspRunComponentKind : int32_t {
  kSspRunCompTrend = 0,
  kSspRunCompComp = 1,
  kSspRunCompEval = 2,
  kSspRunCompIrreg = 3,
};

// The series tables' view of the BY group (series_tables.h) from the run's per-time results
// (`SspRunResults`), item values (`SspRunItemModel`) and observation copy
// (`SspRunObservations`); its series point into the run model.
SspSeriesView sspRunSeriesView(const SspContext& context, const SspRunModel& run);

// The first observation row of the forecast rows: the row of the time point after the diffuse
// phase (the row count when there is none).
int64_t sspRunForecastFirstRow(const SspRunModel& run);

}  // namespace ssm
