// The program hooks of the stored-model path's coefficient rows, bound to the run's executor.
#include <algorithm>
#include <cstring>

#include "procs/statespace/stored/run_item_rows.h"
#include "procs/statespace/stored/run_load_data.h"
#include "procs/statespace/stored/run_pools.h"
#include "procs/statespace/stored/run_values.h"

namespace ssm {
namespace {

// The row's ID value and the gap before it come from the run's data (sspPlaceRunRow): the time
// value the hook is given is the same ID value.
int32_t runAt(void* user, int32_t observation, double /*timeValue*/, int32_t* problemCount) {
  SspRunModel& run = *static_cast<SspRunModel*>(user);
  *problemCount = 0;
  if (run.program == nullptr || run.inputBuffer == nullptr) return kSspRunEvalDataError;
  if (observation < 0 || observation >= run.data.rowCount) return kSspRunEvalDataError;
  sspPlaceRunRow(run, observation);
  double* parameters = run.model.namedParmCount > 0 ? run.parmBuffer : nullptr;
  SspRunOnceResult result;
  const int32_t status = sspProgramRunOnce(run.inputBuffer, parameters, run.program, 1,
                                           observation == 0 ? 1 : 0, result);
  *problemCount = result.stopped;
  return status;
}

double symbolValue(void* user, const SspExeSymbol* symbol) {
  return *SspProgramValues{static_cast<SspRunModel*>(user)->program}(symbol);
}

}  // namespace

SspItemProgramHooks sspRunProgramHooksB(SspRunModel& run) {
  SspItemProgramHooks hooks;
  hooks.user = &run;
  hooks.runAt = runAt;
  hooks.symbolValue = symbolValue;
  return hooks;
}

void sspBindItemProgramB(SspRunItemModel& items, SspRunModel& run) {
  items.program = sspRunProgramHooksB(run);
}

}  // namespace ssm
