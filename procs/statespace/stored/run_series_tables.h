// The response, forecast, component and aggregate tables of the stored-model and scoring paths:
// the main path's tables (series_table_writer.h) on the per-time results of the final or scoring
// run (`SspRunResults`), the item values (`SspRunItemModel`) and the observation copy
// (`SspRunObservations`) of the run model. The run drivers call them after the filter and
// smoother runs of a BY group: `sspTabSmoothedResponseB`, then `sspTabComponentsB`, and later
// `sspTabAggregateResponseB` for every DISTRIBUTEd response.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/stored/run_model.h"

namespace ssm {

// The item kinds of `sspTabComponentB`.
enum SspRunComponentKind : int32_t {
  kSspRunCompTrend = 0,
  kSspRunCompComp = 1,
  kSspRunCompEval = 2,
  kSspRunCompIrreg = 3,
};

// Per response asking for them, in its own output group: Forecasts and SmoothedResponse (a
// note instead when the response has no missing values). 0; nothing under NOPRINT.
int32_t sspTabSmoothedResponseB(SspContext& context, const SspRunModel& run);
// The Forecasts table of response k. 0.
int32_t sspTabForecastsB(SspContext& context, int32_t k, const SspRunModel& run);
// Per TREND, COMP, EVAL and used IRREG item asking for them, in its own output group: its
// FilteredComponent and SmoothedComponent tables. 0; nothing under NOPRINT.
int32_t sspTabComponentsB(SspContext& context, const SspRunModel& run);
// One component table of item `index` of `kind` (SspRunComponentKind), filtered 1 or smoothed 0.
int32_t sspTabComponentB(SspContext& context, const SspRunModel& run, int32_t kind, int32_t index,
                         int32_t filtered);
// The AggregateResponse table of response k when it is DISTRIBUTEd; written also under NOPRINT.
void sspTabAggregateResponseB(SspContext& context, const SspRunModel& run, int32_t k);

// The first observation row of the forecast rows: the row of the time point after the diffuse
// phase (the row count when there is none).
int64_t sspRunForecastFirstRow(const SspRunModel& run);

}  // namespace ssm
