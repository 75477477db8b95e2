// The stored-model and scoring paths' views of the data and model summary tables: ModelSummary
// and, on request, StateSummary and DiffuseStateSummary once per run after the layout;
// IdInformation and ResponseInfo per BY group after its data are loaded.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/model/by_group_data.h"
#include "procs/statespace/output/data_tables.h"
#include "procs/statespace/output/model_summary_tables.h"
#include "procs/statespace/stored/run_layout.h"
#include "procs/statespace/model/run_model.h"
#include "procs/statespace/stored/run_response_stats.h"

namespace ssm {

// The views of ModelSummary and the state summaries (`layout` tells which irregulars are
// carried in the state), of IdInformation (from the run data, the ID information and the
// group's time layout) and of ResponseInfo (one row per response with `stats`, responseCount
// records, may be null without responses) from the run model, for the shared tables
// (output/model_summary_tables.h, output/data_tables.h).
SspSummaryView sspRunSummaryView(const SspRunModel& run, const SspLayoutInputs& layout);
SspIdInformationView sspRunIdInformation(const SspRunModel& run, const SspTimePattern& layout);
SspResponseInfoView sspRunResponseInfo(const SspRunModel& run, const SspRunResponseStats* stats,
                                       SspResponseValues values = SspResponseValues::Required);

}  // namespace ssm
