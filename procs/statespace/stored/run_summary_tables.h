// The data and model summary tables of the stored-model and scoring paths: ModelSummary and,
// on request, StateSummary and DiffuseStateSummary once per run after the layout; IdInformation
// and ResponseInfo per BY group after its data are loaded. Each reads the run model (and the
// record beside it that it names) and hands its rows to the writer the main path uses.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/model/by_group_data.h"
#include "procs/statespace/stored/run_layout.h"
#include "procs/statespace/stored/run_model.h"
#include "procs/statespace/stored/run_response_stats.h"

namespace ssm {

// ModelSummary: responses, states (less the responses accumulated in the state), diffuse
// elements and parameters. Called once per run before the BY-group loop; 0 (the drivers do not
// look at it). Nothing under the no-print option.
int32_t sspTabModelSummaryB(SspContext& context, const SspRunModel& run);

// StateSummary (state dimension not 0) and DiffuseStateSummary (diffuse dimension not 0), from
// the run model's items; `layout` tells which irregulars are carried in the state. Called right
// after the model summary when the state-summary request is set.
void sspTabStateSummaryB(SspContext& context, const SspRunModel& run,
                         const SspLayoutInputs& layout);

// IdInformation of the current BY group: the ID (or "OBS"), its first and last value, the
// distinct time points, the largest spacing and the kind of spacing, from the run data, the
// ID information and the group's time layout. Called right after the group's data and time
// IDs are set up; 0.
int32_t sspTabIdInformationB(SspContext& context, const SspRunModel& run,
                             const SspTimePattern& layout);

// ResponseInfo of the current BY group, one row per response with `stats` (responseCount
// records, may be null without responses). Called after IdInformation; 0, or -1 with message
// 258 when response values are required and no response has a non-missing value (the
// stored-model driver then skips the group). A scoring run needs none: a group of time points
// without response values is a forecast from the stored state.
enum class SspResponseValues { Required, Optional };
int32_t sspTabResponseInfoB(SspContext& context, const SspRunModel& run,
                            const SspRunResponseStats* stats,
                            SspResponseValues values = SspResponseValues::Required);

}  // namespace ssm
