// The OUT= data set of the stored-model and scoring paths: the main path's data set
// (obs_columns.h) with its values taken from the run model. `sspCreateOutDataB` fixes
// the variables once per step before the BY groups (the BY variables, the ID, the program's
// own variables with OUTPUT PDV, then the observation columns of the responses, the shock
// statistic and the TREND, COMP and EVAL items); `sspRunOutRowsView` gives the shared writer
// (sspWriteOutRows) the rows of a BY group from its per-time results, item values and
// observation copy. The data set is
// committed or dropped with the step's other data sets (`sspCloseOutputDataSets`).
#pragma once

#include <cstdint>
#include <vector>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/output/obs_columns.h"
#include "procs/statespace/model/run_model.h"

namespace ssm {

// Creates the data set when the OUTPUT statement names OUT= and the host can make it; a data
// set the host refuses is left out and the step is marked to end failed.
void sspCreateOutDataB(SspContext& context, const SspRunModel& run);

// The executor's symbol of each compiler symbol, by name, in order into `out`: 0, or -1 at the
// first name the executor does not know (the symbols before it stay).
int32_t sspCollectExecutorSymbols(HostProgramSymbol* const* symbols, int32_t count,
                                  std::vector<SspExeSymbol*>& out, KinbexProgram* program);

// The rows of the current BY group for the shared writer (sspWriteOutRows), the program's
// variables from the executor; `run` must outlive the view.
SspOutRowsView sspRunOutRowsView(const SspContext& context, const SspRunModel& run);

}  // namespace ssm
